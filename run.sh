#!/usr/bin/env bash
# Builds AgeList and runs it with the arguments given. A build that has work
# to do shows its progress on standard error (standard output stays the
# program's own, for `./run.sh --print ... | xargs`); one that is up to date
# says nothing. Its build folder, build-run/, is its own: ./test.sh builds
# with the tests in build/, so neither undoes the other's configuration.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/build-run
"$here/scripts/setup.sh" >&2
mapfile -t generator < <("$here/scripts/cmake-generator.sh" "$build")
if [[ ! -f $build/CMakeCache.txt ]]; then
  echo "Configuring the build in $build ..." >&2
fi
cmake -S "$here" -B "$build" "${generator[@]}" -DAGELIST_TESTS=OFF -DAGELIST_BENCH=OFF >/dev/null
# The build tool's lines, one per step, without those it writes when all is
# up to date (Make names every target it checks; Ninja re-checks the globbed
# source folders), so that an up-to-date build says nothing.
set +e
cmake --build "$build" --target agelist -j"$(nproc)" 2>&1 |
  grep --line-buffered -v -E '^\[ *[0-9]+%\] Built target |^Consolidate compiler generated|^\[[0-9]+/[0-9]+\] Re-checking globbed directories|^ninja: no work to do' >&2
status=${PIPESTATUS[0]}
set -e
[[ $status -eq 0 ]] || exit "$status"
exec "$build/agelist" "$@"
