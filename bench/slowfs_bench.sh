#!/usr/bin/env bash
# Runs slowfs_bench: installs the FUSE packages it needs when absent (fuse3
# for mounting, libfuse3-dev to build the benchmark's file system), builds
# it with them and runs it on the release build ($AGELIST_BENCH_BUILD, made
# here when unset). Where there is no /dev/fuse the benchmark says so and is
# skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${AGELIST_BENCH_BUILD:-$here/build-bench}
missing=()
for p in fuse3 libfuse3-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
    "${missing[@]}" >/dev/null || echo "could not install ${missing[*]}: the benchmark may be skipped"
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DAGELIST_TESTS=OFF >/dev/null
cmake --build "$build" -j"${AGELIST_JOBS:-6}" --target agelist slowfs_bench >/dev/null
AGELIST_BENCH_BUILD=$build exec "$build/bench/slowfs_bench" "$@"
