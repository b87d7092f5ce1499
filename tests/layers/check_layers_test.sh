#!/usr/bin/env bash
# The layer checker passes the real tree and refuses each planted breach in a
# copy of it.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
check=$here/scripts/check-layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$check" "$here/src" || { echo "FAIL: the real tree is refused"; exit 1; }

passed=0
failed=0
# file to plant into | line planted | what the report must name
cases=(
  'core/List.cpp|#include "screen/ListDisplay.hpp"|core/ may not include screen/ListDisplay.hpp'
  'scan/Sort.cpp|#include "ops/Marking.hpp"|scan/ may not include ops/Marking.hpp'
  'ops/Delete.cpp|#include "viewer/Viewer.hpp"|ops/ may not include viewer/Viewer.hpp'
  'viewer/Viewer.cpp|#include "loop/CommandLoop.hpp"|viewer/ may not include loop/CommandLoop.hpp'
  'screen/LineEditor.cpp|#include "platform/dos/Names.hpp"|platform/dos/Names.hpp is private'
  'ops/Delete.cpp|#include "platform/Headless.hpp"|platform/Headless.hpp is private'
  'core/List.cpp|#include "DosHost.hpp"|"DosHost.hpp" is no header of core/'
  'screen/LineEditor.cpp|#include <unistd.h>|host header <unistd.h>'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line expect <<<"$c"
  rm -rf "$work/src"
  cp -r "$here/src" "$work/src"
  printf '%s\n' "$line" >>"$work/src/$file"
  if out=$("$check" "$work/src" 2>&1); then
    echo "FAIL: $file with $line passed"
    failed=$((failed + 1))
  elif [[ $out != *"$expect"* ]]; then
    echo "FAIL: $file with $line: report lacks '$expect': $out"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
echo "$passed passed, $failed failed"
((failed == 0))
