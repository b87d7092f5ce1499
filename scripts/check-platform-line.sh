#!/usr/bin/env bash
# Only src/platform/ may speak to the host: no curses, termios, ioctl,
# dirent, stat or unistd header above it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
pattern='#include *<(n?curses[^>]*|termios\.h|sys/ioctl\.h|dirent\.h|sys/stat\.h|unistd\.h|fcntl\.h|termkey\.h|sys/mman\.h)>'
if grep -rEn "$pattern" "$here/src" --include='*.cpp' --include='*.hpp' | grep -v "^$here/src/platform/"; then
  echo "host headers included above src/platform/" >&2
  exit 1
fi
