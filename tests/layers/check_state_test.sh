#!/usr/bin/env bash
# The state check passes the real tree with the real architecture page, and
# in a copy of the tree with a write of each shape planted, each outside its
# member's writers, it reports every one at its file; a member of another
# struct that shares a state name, and a comparison, are not taken for writes.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
check=$here/scripts/check-state.sh
page=$here/docs/ARCHITECTURE.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$check" "$here/src" "$page" || { echo "FAIL: the real tree is refused"; exit 1; }

passed=0
failed=0
# file to plant into | line planted | what the report must name
cases=(
  'ops/Delete.cpp|void PlantedA() { ListTail = nullptr; }|writes ListTail'
  'ops/Delete.cpp|void PlantedB() { CurDir.clear(); }|writes CurDir'
  'ops/Delete.cpp|void PlantedC() { SortOrder ^= 1; }|writes SortOrder'
  'ops/Rename.cpp|void PlantedD() { ++LastRow; }|writes LastRow'
  'ops/Rename.cpp|void PlantedE() { InitList(DirHead, DirTail); }|writes DirHead'
  'ops/Delete.cpp|void PlantedF() { CursorShapes.End = 7; }|writes CursorShapes'
  'ops/Delete.cpp|void PlantedG() { Settings.SortKey = 'E'; }|writes SortKey'
)
# Lines that write no state member, planted beside them.
innocent=(
  'struct PlantedLocal { int ListCount; }; void PlantedG(PlantedLocal& l) { l.ListCount = 1; }'
  'bool PlantedH() { return ListCount == 0 || LastRow != 1; }'
)
cp -r "$here/src" "$work/src"
for c in "${cases[@]}"; do
  IFS='|' read -r file line _ <<<"$c"
  printf '%s\n' "$line" >>"$work/src/$file"
done
printf '%s\n' "${innocent[@]}" >>"$work/src/ops/Search.cpp"
if out=$("$check" "$work/src" "$page" 2>&1); then
  echo "FAIL: the tree with the planted writes passed"
  exit 1
fi
for c in "${cases[@]}"; do
  IFS='|' read -r file line expect <<<"$c"
  if grep -qF -- "$expect," <<<"$(grep -F -- "$file:" <<<"$out")"; then
    passed=$((passed + 1))
  else
    echo "FAIL: $file with $line: no report '$expect' at $file: $out"
    failed=$((failed + 1))
  fi
done
if grep -qE 'ops/Search.cpp:[0-9]+: writes (ListCount|LastRow)' <<<"$out"; then
  echo "FAIL: a line that writes no state member was reported: $out"
  failed=$((failed + 1))
else
  passed=$((passed + 1))
fi
# A page without the table is refused rather than passed.
printf '# no table\n' >"$work/page.md"
if "$check" "$here/src" "$work/page.md" >/dev/null 2>&1; then
  echo "FAIL: a page without the state table passed"
  failed=$((failed + 1))
else
  passed=$((passed + 1))
fi
echo "$passed passed, $failed failed"
((failed == 0))
