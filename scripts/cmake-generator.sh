#!/usr/bin/env bash
# Prints the CMake generator option for the build folder $1, one word per
# line: nothing when the folder already has a cache (CMake keeps the
# generator it was made with and refuses another) or CMAKE_GENERATOR is set,
# otherwise -GNinja when Ninja is installed (scripts/setup.sh installs it):
# a clean build then takes a fraction of what Make needs.
set -euo pipefail
build=$1
if [[ -f $build/CMakeCache.txt || -n ${CMAKE_GENERATOR:-} ]]; then
  exit 0
fi
if command -v ninja >/dev/null; then
  echo "-GNinja"
fi
