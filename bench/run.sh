#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them all (or those named).
# Each prints its figures (medians of five runs with their spread, CPU time
# beside wall time) and the ratio against the baseline measured in the same
# run, and exits non-zero when it misses a goal; the run goes on and ends by
# naming the benchmarks that missed, or "every goal met". Fixtures are made
# under /tmp and removed afterwards. The build uses AGELIST_JOBS jobs (6).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench
"$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DAGELIST_TESTS=OFF >/dev/null
cmake --build "$build" -j"${AGELIST_JOBS:-6}" >/dev/null
export AGELIST_BENCH_BUILD=$build
names=("$@")
if ((${#names[@]} == 0)); then
  for src in "$here"/bench/*.cpp; do names+=("$(basename "$src" .cpp)"); done
fi
missed=()
for name in "${names[@]}"; do
  echo "== $name"
  if [[ -x $here/bench/$name.sh ]]; then
    "$here/bench/$name.sh" || missed+=("$name")
  elif [[ -x $build/bench/$name ]]; then
    "$build/bench/$name" || missed+=("$name")
  else
    echo "no benchmark called $name"
    missed+=("$name")
  fi
done
if ((${#missed[@]})); then
  echo "goals missed by: ${missed[*]}"
  exit 1
fi
echo "every goal met"
