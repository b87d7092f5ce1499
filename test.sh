#!/usr/bin/env bash
# Builds AgeList with its tests and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${AGELIST_BUILD_DIR:-$here/build}
"$here/scripts/setup.sh"
"$here/scripts/check-platform-line.sh"
cmake -S "$here" -B "$build" ${AGELIST_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300
