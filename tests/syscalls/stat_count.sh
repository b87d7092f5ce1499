#!/usr/bin/env bash
# Counts the stat-family system calls of a directory listing with strace and
# checks that they equal the number of entries listed: one stat per listed
# entry, none for the entries the pattern or the mask leaves out.
#   stat_count.sh probe PROBE     the find first / next probe program
#   stat_count.sh agelist AGELIST the whole program, listing '*.TXT'
# Two fixtures list different numbers of matches out of different numbers of
# files; the difference in stat calls must equal the difference in entries
# listed (the program's fixed start-up cost, such as the loader's and the
# time zone's stats, cancels out). Fixture a has 270 more entries that are
# not listed: any stat spent on them would show in the difference.
set -euo pipefail
mode=$1
prog=$(realpath "$2" 2>/dev/null || echo "$2")
[[ -x $prog ]] || { echo "SKIP: $prog not built"; exit 77; }
command -v strace >/dev/null || { echo "SKIP: strace not installed"; exit 77; }
strace -f -o /dev/null true 2>/dev/null || { echo "SKIP: strace cannot trace here"; exit 77; }

# LeakSanitizer cannot run under ptrace.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
work=$(mktemp -d /tmp/agelist-syscalls-XXXXXX)
trap 'rm -rf "$work"' EXIT
calls='stat,lstat,fstat,newfstatat,statx'

# make_fixture DIR MATCHES OTHERS: MATCHES *.txt files among OTHERS others
# (plain files, long names, subdirectories, a FIFO and a link).
make_fixture() {
  local dir=$1 matches=$2 others=$3 i
  mkdir -p "$dir"
  for ((i = 0; i < matches; i++)); do : >"$dir/match $i.txt"; done
  for ((i = 0; i < others; i++)); do : >"$dir/other file $i.dat"; done
  for ((i = 0; i < others / 10; i++)); do mkdir "$dir/sub$i"; done
  mkfifo "$dir/pipe.dat"
  ln -s "match 0.txt" "$dir/link.dat"
}

# stat_calls DIR: prints "<stat calls> <entries listed>" for one listing.
stat_calls() {
  local dir=$1 out=$work/strace.out listed
  if [[ $mode == probe ]]; then
    listed=$(AGELIST_DRIVES="D=$dir" strace -f -c -o "$out" -e trace=$calls \
      "$prog" 'D:\*.TXT' 0x2F)
  else
    (cd "$dir" && strace -f -c -o "$out" -e trace=$calls "$prog" '*.TXT' \
      </dev/null >/dev/null 2>&1) || true
    listed=$(find "$dir" -maxdepth 1 -name '*.txt' | wc -l)
  fi
  local total
  total=$(awk '$NF ~ /^(stat|lstat|fstat|newfstatat|statx)$/ { n += $(NF-1) == "" ? 0 : $4 }
               END { print n + 0 }' "$out")
  echo "$total $listed"
}

make_fixture "$work/a" 5 300
make_fixture "$work/b" 40 30
read -r sa la < <(stat_calls "$work/a")
read -r sb lb < <(stat_calls "$work/b")
echo "fixture a: $la listed, $sa stat calls; fixture b: $lb listed, $sb stat calls"
if [[ $mode == probe && ( $la != 5 || $lb != 40 ) ]]; then
  echo "FAIL: wrong number of entries listed"; exit 1
fi
if (( sb - sa != lb - la )); then
  echo "FAIL: stat calls differ by $((sb - sa)), entries listed by $((lb - la))"; exit 1
fi
echo "PASS"
