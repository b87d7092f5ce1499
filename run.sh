#!/usr/bin/env bash
# Builds AgeList and runs it with the arguments given.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh"
cmake -S "$here" -B "$here/build" -DAGELIST_TESTS=OFF -DAGELIST_BENCH=OFF >/dev/null
cmake --build "$here/build" --target agelist -j"$(nproc)" >/dev/null
exec "$here/build/agelist" "$@"
