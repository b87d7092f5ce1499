#!/usr/bin/env bash
# Builds AgeList with its tests and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${AGELIST_BUILD_DIR:-$here/build}
"$here/scripts/setup.sh"
"$here/scripts/check-layers.sh"
"$here/scripts/check-state.sh"
mapfile -t generator < <("$here/scripts/cmake-generator.sh" "$build")
cmake -S "$here" -B "$build" "${generator[@]}" -DAGELIST_TESTS=ON -DAGELIST_BENCH=ON \
  ${AGELIST_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --no-tests=error --output-on-failure -j"$(nproc)" --timeout 300
