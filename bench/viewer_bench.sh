#!/usr/bin/env bash
# Makes UTF-8 text files of 1 and 4 GiB in /tmp (VIEWER_BENCH_GIB="1 4") with one
# unusual word near the end, runs the viewer benchmark of the release build
# on each (browser against wc -l and grep on the same cached file) and
# removes them. The build is $AGELIST_BENCH_BUILD (bench/run.sh's release
# build), made here when unset.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${AGELIST_BENCH_BUILD:-}
if [[ -z $build ]]; then
  build=$here/build-bench
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DAGELIST_TESTS=OFF >/dev/null
  cmake --build "$build" -j6 --target viewer_bench >/dev/null
fi
dir=$(mktemp -d /tmp/agelist-viewer-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT
file=$dir/bench.txt
# UTF-8 text: accented letters, wide characters and a dash among the ASCII.
line='The quick brown fox jumps over the lazy dog; Grüße aus Köln — 日本語のテキスト; pack my box 1234.'
status=0
for gib in ${VIEWER_BENCH_GIB:-1 4}; do
  size=$((gib << 30))
  set +o pipefail  # yes ends on a broken pipe
  {
    yes "$line" | head -c $((size - 4096))
    printf 'Grüße — 日本語: and here, near the end, a ZebraCorn grazes\n'
    yes "$line" | head -c 4000
  } >"$file"
  set -o pipefail
  cat "$file" >/dev/null  # both sides read from the cache
  "$build/bench/viewer_bench" "$dir" bench.txt zebracorn || status=1
  rm -f "$file"
done
exit $status
