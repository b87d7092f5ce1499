#!/usr/bin/env bash
# Makes a 20 GB sparse file holding 1 MB of text (sixteen 64 KiB pieces
# spread over it) and a 100 MB text file in /tmp, runs the sparse-file
# benchmark of the release build on them and removes both; its exit code is
# the benchmark's. The build is $AGELIST_BENCH_BUILD (bench/run.sh's release
# build), made here when unset.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${AGELIST_BENCH_BUILD:-}
if [[ -z $build ]]; then
  build=$here/build-bench
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DAGELIST_TESTS=OFF >/dev/null
  cmake --build "$build" -j6 --target sparse_bench >/dev/null
fi
dir=$(mktemp -d /tmp/agelist-sparse-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT
line='The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs 1234.'
set +o pipefail  # yes ends on a broken pipe
yes "$line" | head -c 65536 >"$dir/piece"
yes "$line" | head -c 100000000 >"$dir/text.txt"
set -o pipefail
size=20000000000
truncate -s "$size" "$dir/sparse.dat"
for k in $(seq 0 15); do
  dd if="$dir/piece" of="$dir/sparse.dat" bs=65536 seek=$((k * (size / 16 / 65536))) \
    conv=notrunc status=none
done
rm "$dir/piece"
cat "$dir/text.txt" >/dev/null  # the sparse data is cached from the writing
du -h --apparent-size "$dir/sparse.dat" | cut -f1 | sed 's/^/sparse file size: /'
du -h "$dir/sparse.dat" | cut -f1 | sed 's/^/sparse file on disk: /'
"$build/bench/sparse_bench" "$dir" sparse.dat text.txt
