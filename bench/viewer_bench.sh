#!/usr/bin/env bash
# Builds the viewer benchmark, makes a 1 GiB text file in /tmp with one
# unusual word near its end, runs the benchmark (browser against wc -l and
# grep on the same cached file) and removes the file.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${AGELIST_BUILD_DIR:-$here/build}
size=${VIEWER_BENCH_BYTES:-1073741824}
cmake -S "$here" -B "$build" -DAGELIST_BENCH=ON >/dev/null
cmake --build "$build" -j8 --target viewer_bench >/dev/null
dir=$(mktemp -d /tmp/agelist-viewer-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT
file=$dir/bench.txt
line='The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs 1234.'
set +o pipefail  # yes ends on a broken pipe
{
  yes "$line" | head -c $((size - 4096))
  printf 'and here, near the end, a ZebraCorn grazes\n'
  yes "$line" | head -c 4000
} >"$file"
set -o pipefail
cat "$file" >/dev/null  # both sides read from the cache
"$build/bench/viewer_bench" "$dir" bench.txt zebracorn
