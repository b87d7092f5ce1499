#!/usr/bin/env bash
# Keeps the layer line of docs/ARCHITECTURE.md: each folder of src/ includes
# only its own headers and those of the layers below it, only the platform's
# public headers (Dos.hpp, Screen.hpp, Keys.hpp) are included above
# src/platform/, and only src/platform/ includes host headers (curses,
# termios, ioctl, dirent, stat, unistd, fcntl, termkey, mman).
# Usage: check-layers.sh [SOURCE_ROOT]   (default: this project's src/)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}

# folder -> the folders it may include from, besides itself.
declare -A may=(
  [platform]=""
  [core]="platform"
  [scan]="core platform"
  [screen]="scan core platform"
  [ops]="screen scan core platform"
  [picker]="screen scan core platform"
  [viewer]="screen scan core platform"
  [shell]="screen scan core platform"
  [loop]="ops picker viewer shell screen scan core platform"
  [app]="loop ops picker viewer shell screen scan core platform"
  [main.cpp]="app"
)
public_platform='^platform/(Dos|Screen|Keys)\.hpp$'
host='^<(n?curses[^>]*|termios\.h|sys/ioctl\.h|dirent\.h|sys/stat\.h|unistd\.h|fcntl\.h|termkey\.h|sys/mman\.h)>$'

failed=0
fail() {
  echo "$1" >&2
  failed=1
}

# Every source file must lie in a folder of the table.
while IFS= read -r -d '' file; do
  rel=${file#"$root"/}
  folder=${rel%%/*}
  [[ -n ${may[$folder]+set} ]] || fail "$rel: folder '$folder' is not in the layer table"
done < <(find "$root" -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0 | sort -z)

# Then each include line of the tree, found by one grep: FILE:LINE:TEXT.
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  lineno=${rest%%:*}
  line=${rest#*:}
  rel=${file#"$root"/}
  folder=${rel%%/*}
  [[ -n ${may[$folder]+set} ]] || continue
  allowed=" $folder ${may[$folder]} "
  [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([<\"][^>\"]+[>\"]) ]] || continue
  target=${BASH_REMATCH[1]}
  if [[ $target == \<* ]]; then
    if [[ $folder != platform && $target =~ $host ]]; then
      fail "$rel:$lineno: host header $target above src/platform/"
    fi
    continue
  fi
  path=${target:1:${#target}-2}
  if [[ $path != */* ]]; then
    # A bare name is a private header of the file's own folder.
    if [[ $folder != platform && ! -e $(dirname "$file")/$path ]]; then
      fail "$rel:$lineno: \"$path\" is no header of $folder/"
    fi
    continue
  fi
  top=${path%%/*}
  if [[ $allowed != *" $top "* ]]; then
    fail "$rel:$lineno: $folder/ may not include $path"
  elif [[ $top == platform && $folder != platform && ! $path =~ $public_platform ]]; then
    fail "$rel:$lineno: $path is private to src/platform/"
  fi
done < <(grep -rnE --include='*.cpp' --include='*.hpp' '^[[:space:]]*#[[:space:]]*include' "$root" | sort -t: -k1,1 -k2,2n)

if ((failed)); then
  echo "the layer line is broken (see docs/ARCHITECTURE.md)" >&2
  exit 1
fi
