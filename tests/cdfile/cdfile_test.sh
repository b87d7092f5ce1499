#!/usr/bin/env bash
# Runs the README's shell functions for bash, zsh and fish around the real
# program in a tmux pseudo-terminal: the program lists a directory whose
# only entry is a subdirectory with a hostile name, the keys enter it and
# leave with Alt-F10 (or F10), and the shell's directory afterwards must be
# exactly that subdirectory (or unchanged). Nothing the names spell may run.
# Usage: cdfile_test.sh AGELIST README.md
set -u
agelist=$(realpath "$1")
readme=$(realpath "$2")
for tool in tmux bash zsh fish; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/agelist-cdfile.XXXXXX)
sock="agelist-cdfile-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null
  chmod -R u+rwx "$work" 2>/dev/null
  rm -rf -- "$work"
}
trap cleanup EXIT

# The two function definitions, exactly as the README gives them.
section() { awk '/^## Leaving AgeList in the listed directory/{on=1; next} on && /^## /{on=0} on' "$readme"; }
section | awk '/^```bash$/{on=1; next} /^```$/{on=0} on' > "$work/functions.sh"
section | awk '/^```fish$/{on=1; next} /^```$/{on=0} on' > "$work/functions.fish"
[ -s "$work/functions.sh" ] && [ -s "$work/functions.fish" ] || { echo "FAIL: no functions in $readme"; exit 1; }

mkdir -p "$work/bin" "$work/home"
ln -s "$agelist" "$work/bin/agelist"

names=(
  '$(touch PWNED)'
  "it's \"quoted\""
  'back\slash\'
  '-rf'
  '  blank  name  '
  $'\xff\xfe not utf-8'
  $'trailing newline\n'
  '`touch PWNED`;|&<>*?'
)

# Keys as the terminal sends them (xterm forms, decoded whatever TERM says).
keys_down=$'\e[B'
keys_enter=$'\r'
keys_altf10=$'\e[21;3~'
keys_f10=$'\e[21~'

# Waits up to 10 s for text on the pane; false if it never shows.
wait_for() {
  local i
  for ((i = 0; i < 500; i++)); do
    tmux -L "$sock" capture-pane -p -t run 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.02
  done
  return 1
}

wait_gone() {
  local i
  for ((i = 0; i < 500; i++)); do
    tmux -L "$sock" has-session -t run 2>/dev/null || return 0
    sleep 0.02
  done
  return 1
}

send() { tmux -L "$sock" send-keys -t run -l -- "$1"; }

failures=0
runs=0
# run SHELL INDEX EXITKEYS EXPECT: the subdirectory is names[INDEX]; EXPECT is
# "sub" (the shell ends in it) or "parent" (unchanged).
run() {
  local shell=$1 idx=$2 exitkey=$3 expect=$4
  local case="$work/case$runs" name=${names[$2]}
  runs=$((runs + 1))
  mkdir -p "$case/parent/$name"
  : > "$case/parent/$name/file.txt"
  local script
  if [ "$shell" = fish ]; then
    script="source '$work/functions.fish'; cd '$case/parent'; agelist /S; printf '%s' \$PWD > '$case/pwd'"
  else
    script=". '$work/functions.sh'; cd '$case/parent' && agelist /S; printf '%s' \"\$PWD\" > '$case/pwd'"
  fi
  local cmd
  case $shell in
    bash) cmd=(bash --norc --noprofile -c "$script") ;;
    zsh) cmd=(zsh -f -c "$script") ;;
    fish) cmd=(fish --no-config -c "$script") ;;
  esac
  tmux -L "$sock" -f /dev/null new-session -d -s run -x 80 -y 25 \
    env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" TERM=xterm-256color LANG=C.UTF-8 \
    TZ=UTC TMPDIR="$case" "${cmd[@]}"
  local what="$shell, name #$idx, $( [ "$exitkey" = "$keys_f10" ] && echo F10 || echo Alt-F10)"
  if ! wait_for "File Age Scanner"; then
    echo "FAIL ($what): the list screen did not appear"
    tmux -L "$sock" capture-pane -p -t run
    tmux -L "$sock" kill-session -t run 2>/dev/null
    failures=$((failures + 1))
    return
  fi
  send "$keys_down$keys_down$keys_enter"
  wait_for "FILE     TXT" || true
  send "$exitkey"
  if ! wait_gone; then
    echo "FAIL ($what): the shell did not end"
    tmux -L "$sock" capture-pane -p -t run
    tmux -L "$sock" kill-session -t run 2>/dev/null
    failures=$((failures + 1))
    return
  fi
  local want="$case/parent"
  [ "$expect" = sub ] && want="$case/parent/$name"
  if [ ! -e "$case/pwd" ] || [ "$(cat "$case/pwd"; printf x)" != "${want}x" ]; then
    echo "FAIL ($what): the shell ended in '$(cat "$case/pwd" 2>/dev/null)', expected '$want'"
    failures=$((failures + 1))
  fi
  if ls "$case"/agelist-cd.* >/dev/null 2>&1; then
    echo "FAIL ($what): the directory file was left behind"
    failures=$((failures + 1))
  fi
}

for shell in bash zsh fish; do
  for idx in "${!names[@]}"; do
    run "$shell" "$idx" "$keys_altf10" sub
  done
  run "$shell" 0 "$keys_f10" parent
done

if find "$work" -name PWNED | grep -q .; then
  echo "FAIL: a directory name ran a command"
  failures=$((failures + 1))
fi
echo "$runs runs, $failures failures"
[ "$failures" -eq 0 ]
