#!/usr/bin/env bash
# Keeps the state table of docs/ARCHITECTURE.md true: every name in its
# "Members" column may be written only by the files in that row's "Written
# by" column (paths below src/; "any" lets every file write it). A write is an
# assignment or compound assignment, ++ or --, a mutating call on it (.clear(),
# .assign(), .Set(), ...), an assignment to one of its fields or elements, or
# passing it where the list operations change it (InitList, AppendNode,
# DeleteNode, ReadDirectory, ...). A name written through a pointer or a
# reference taken elsewhere is not seen.
# Usage: check-state.sh [SOURCE_ROOT [ARCHITECTURE_PAGE]]
#        check-state.sh --writers NAME...   (the files that write each name)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mode=check
if [[ ${1:-} == --writers ]]; then
  mode=writers
  shift
  names=("$@")
  set --
fi
root=${1:-$here/src}
page=${2:-$here/docs/ARCHITECTURE.md}

# The pattern of a write to NAME, for grep -P. A name right after "." or
# "->" is someone else's member, unless it follows its owner's object
# (OWNER.NAME).
write_pattern() {
  local n=$1 owner=${2:-} arg='[\w.>-]+\s*,\s*'
  local at="(?:(?<![\w.>])|(?<=\b${owner:-\$never}\.))${n}\b"
  local p="${at}\s*(\[[^]]*\]\s*)?((\.|->)\s*\w+\s*)?(=(?!=)|\+=|-=|\*=|/=|\|=|&=|\^=|<<=|>>=|\+\+|--)"
  p+="|(\+\+|--)\s*${at}"
  p+="|${at}\s*\.\s*(clear|assign|append|erase|insert|push_back|pop_back|resize|Set|swap|replace|reset|fill)\s*\("
  p+="|\b(SortList|FreeForward|FreeBackward)\s*\(\s*${at}"
  p+="|\b(InitList|FreeEntryList|AddDotEntries|AppendNode|InsertFirst|InsertAfter|ReadSubdirs)\s*\(\s*(${arg})?${at}"
  p+="|\b(DeleteNode|ReadDirectory|ReadDirectoryFresh)\s*\(\s*(${arg}){0,3}${at}"
  printf '%s' "$p"
}

hits() {  # NAME OWNER [FILE...]: FILE:LINE:TEXT of each write, below the root or in the files
  local n=$1 owner=$2
  shift 2
  if (($#)); then
    grep -nHP "$(write_pattern "$n" "$owner")" "$@" || true
  else
    grep -rnP --include='*.cpp' --include='*.hpp' "$(write_pattern "$n" "$owner")" "$root" || true
  fi
}

# The files that include HEADER (a path below src/), directly or through
# other headers, and the header itself: only they can name what it declares.
# Every quoted include below the root, FILE:HEADER, read once.
includes=$(grep -rHoP --include='*.cpp' --include='*.hpp' '^\s*#\s*include\s*"\K[^"]+' "$root" || true)
readers_of() {
  awk -F: -v root="$root/" -v want="$1" '
    { f = substr($1, length(root) + 1); i = $2
        if (i !~ /\//) { d = f; sub(/[^\/]*$/, "", d); i = d i }
        from[++n] = f; to[n] = i }
      END { seen[want] = 1; grew = 1
            while (grew) { grew = 0
              for (k = 1; k <= n; k++) if ((to[k] in seen) && !(from[k] in seen)) { seen[from[k]] = 1; grew = 1 } }
            for (f in seen) print root f }' <<<"$includes" | sort
}

if [[ $mode == writers ]]; then
  for n in "${names[@]}"; do
    echo "$n: $(hits "$n" "" | cut -d: -f1 | sed "s|^$root/||" | sort -u | tr '\n' ' ')"
  done
  exit 0
fi

# The table's rows: | `Owner` (file) | `Member`, ... | `file`, ... |
rows=$(awk '/^<!-- state table -->/{on=1; next} /^<!-- end of state table -->/{on=0} on && /^\|/' "$page")
if [[ -z $rows ]]; then
  echo "no state table in $page" >&2
  exit 1
fi
failed=0
while IFS= read -r row; do
  IFS='|' read -r _ owner members writers _ <<<"$row"
  [[ $members == *'`'* ]] || continue  # the header and its rule
  header=$(grep -oP '`\K[\w/]+\.hpp(?=`)' <<<"$owner" | head -1 || true)
  object=$(grep -oP '`\K\w+(?=`)' <<<"$owner" | head -1 || true)
  mapfile -t readers < <(readers_of "$header")
  allowed=" $(grep -oP '`\K[\w/.]+(?=`)' <<<"$writers" | tr '\n' ' ' || true)"
  [[ $allowed == *" any "* ]] && continue
  # Only the readers that are neither writers nor the row's header (which
  # declares the members and their starting values) are searched.
  candidates=()
  for file in "${readers[@]}"; do
    rel=${file#"$root"/}
    [[ $rel == "$header" || $allowed == *" $rel "* ]] || candidates+=("$file")
  done
  ((${#candidates[@]})) || continue
  mapfile -t names < <(grep -oP '`\K\w+(?=`)' <<<"$members" || true)
  any="(?:$(
    IFS='|'
    echo "${names[*]}"
  ))"
  while IFS= read -r hit; do
    [[ -n $hit ]] || continue
    file=${hit%%:*}
    rest=${hit#*:}
    for n in "${names[@]}"; do
      if grep -qP "$(write_pattern "$n" "$object")" <<<"${rest#*:}"; then
        echo "${file#"$root"/}:${rest%%:*}: writes $n, whose writers are:$allowed" >&2
        failed=1
      fi
    done
  done <<<"$(hits "$any" "$object" "${candidates[@]}")"
done <<<"$rows"
if ((failed)); then
  echo "a state member is written outside its writers (see docs/ARCHITECTURE.md, global state)" >&2
  exit 1
fi
