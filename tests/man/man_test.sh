#!/usr/bin/env bash
# The manual page: groff formats it without a single warning, and every
# parameter, key and environment variable of the README's tables and every
# option of the README's command-line forms appears in it. Both are read from
# the README each run, so the page must keep up with it.
# Usage: man_test.sh AGELIST.1 README.md
set -u
page=$1
readme=$2
command -v groff >/dev/null || { echo "SKIP: groff is not installed"; exit 77; }

status=0
warnings=$(groff -man -ww -z "$page" 2>&1)
if [[ $? -ne 0 || -n $warnings ]]; then
  echo "FAIL: groff -man -ww -z $page:"
  echo "$warnings"
  status=1
fi

# The page's text as a reader sees it: "\-" as "-", "\e" as "\", no font changes.
text=$(sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/\\f[BIRP]//g' -e 's/\\(aq/'"'"'/g' "$page")

# First cells of the tables whose first column is Parameter, Key or Variable;
# "F10 or D" and "PgDn, PgUp" name two keys each, "/O + N, ..." names /O.
names=$(awk -F'|' '
  /^\| *(Parameter|Key|Variable) *\|/ { on = 1; next }
  on && /^\|---/ { next }
  on && /^\|/ { print $2; next }
  { on = 0 }' "$readme" |
  sed -e 's/`//g' -e 's/ + .*//' -e 's/^ *//' -e 's/ *$//' -e 's/, /\n/g' -e 's/ or /\n/g')
count=0
while IFS= read -r name; do
  [[ -z $name ]] && continue
  count=$((count + 1))
  if ! grep -qwF -- "$name" <<<"$text"; then
    echo "FAIL: \"$name\" from the README's tables is not in $page"
    status=1
  fi
done <<<"$names"
# The options and switches of the forms in the first code block under
# "## Command line" ("agelist [...] [/O<key>] ...", "agelist --help | ...").
forms=$(awk '/^## Command line/ { on = 1; next }
  on && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }' "$readme")
[[ -n $forms ]] || { echo "FAIL: no command-line forms found in the README"; status=1; }
options=$(tr -s '[]()|' ' ' <<<"$forms" | tr ' ' '\n' | sed -e 's/<.*//' | grep -E '^(-.|/.)')
while IFS= read -r option; do
  [[ -z $option ]] && continue
  count=$((count + 1))
  if ! grep -qwF -- "$option" <<<"$text"; then
    echo "FAIL: the README's command-line form \"$option\" is not in $page"
    status=1
  fi
done <<<"$options"
if [[ $count -lt 30 ]]; then
  echo "FAIL: only $count names found in the README's tables"
  status=1
fi
exit $status
