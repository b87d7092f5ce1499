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

while IFS= read -r -d '' file; do
  rel=${file#"$root"/}
  folder=${rel%%/*}
  if [[ -z ${may[$folder]+set} ]]; then
    fail "$rel: folder '$folder' is not in the layer table"
    continue
  fi
  allowed=" $folder ${may[$folder]} "
  lineno=0
  while IFS= read -r line; do
    lineno=$((lineno + 1))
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
  done <"$file"
done < <(find "$root" -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0 | sort -z)

if ((failed)); then
  echo "the layer line is broken (see docs/ARCHITECTURE.md)" >&2
  exit 1
fi
