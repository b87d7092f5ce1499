#!/usr/bin/env bash
# The layer checker passes the real tree, and in a copy of it with every
# breach below planted at once it reports each one at its file.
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
cp -r "$here/src" "$work/src"
for c in "${cases[@]}"; do
  IFS='|' read -r file line _ <<<"$c"
  printf '%s\n' "$line" >>"$work/src/$file"
done
if out=$("$check" "$work/src" 2>&1); then
  echo "FAIL: the tree with every breach planted passed"
  exit 1
fi
for c in "${cases[@]}"; do
  IFS='|' read -r file line expect <<<"$c"
  if grep -qF -- "$expect" <<<"$(grep -F -- "$file:" <<<"$out")"; then
    passed=$((passed + 1))
  else
    echo "FAIL: $file with $line: no report '$expect' at $file: $out"
    failed=$((failed + 1))
  fi
done
# A folder missing from the layer table is refused too.
mkdir "$work/src/extra"
printf '%s\n' '// nothing' >"$work/src/extra/Stray.cpp"
if out=$("$check" "$work/src" 2>&1) || [[ $out != *"extra/Stray.cpp: folder 'extra' is not in the layer table"* ]]; then
  echo "FAIL: a folder outside the table was not reported: $out"
  failed=$((failed + 1))
else
  passed=$((passed + 1))
fi
echo "$passed passed, $failed failed"
((failed == 0))
