#!/usr/bin/env bash
# One console case of the real program: console_test.sh CASE AGELIST.
# Runs AGELIST in a fresh fixture directory mapped as drive D: with no
# terminal, and compares its standard output and exit code.
set -uo pipefail
case_name=$1
agelist=$2
fixture=$(mktemp -d)
errors=$(mktemp)  # standard error, kept outside the listed fixture
trap 'rm -rf "$fixture" "$errors"' EXIT
cd "$fixture" || exit 1
export AGELIST_DRIVES="D=$fixture"

mkfile() {  # NAME DATE: a one-byte file dated DATE (UTC)
  printf x >"$1"
  touch -d "$2" "$1"
}

expected=$(mktemp -p "$fixture")
expect() { printf '%s\n' "$@" >"$expected"; }
expect_nul() {  # standard output as NUL-ended paths (none: empty)
  : >"$expected"
  [[ $# -eq 0 ]] || printf '%s\0' "$@" >"$expected"
}
want_code=0
head_lines=0  # >0: only the first N lines of standard output are compared
no_ctty=0     # 1: run in a session of its own, with no controlling terminal
pipe_to=()    # a command standard output goes through (its output is compared)
tty=0  # 1: standard output is a pseudo-terminal (the bell is only sent to one)
args=()
envs=()
run_in=$fixture  # the working directory the program starts in
as_nobody=0      # 1: run as an unprivileged user (skipped when that is impossible)
banner="AgeList - Version 2.26"
usage=(  # the usage screen of /? and --help, after the banner
  "  Syntax - Agelist [Search Pattern] [Date] [-][/S][/O[N,E,S,T,D]][/V]"
  "    Search Pattern.  Default is *.*."
  "    Date Pattern.    Default is Current Date.  "
  "    -                Searches for files that are after or on the Date Pattern."
  "    S                Include Subdirectories in list."
  "    F (Used With S)  Find Directory in List upon return."
  "    O                Sort Directory by [N]ame."
  "                                       [E]xtension"
  "                                       [S]ize"
  "                                       [T]ime"
  "                                       [D]ate"
  "    V                Verify Sub-dirs Have Search Path."
)

# A small tree for the list written for scripts: D:\W holds an old file,
# names that need aliases (a blank, a newline, a backslash), a file dated
# in the future and a subdirectory.
print_tree() {
  mkdir -p w/sub
  mkfile w/a.txt "2020-01-01 10:00"
  mkfile "w/my long name.txt" "2021-01-01 10:00"
  mkfile $'w/new\nline.txt' "2022-01-01 10:00"
  mkfile 'w/back\slash.txt' "2023-01-01 10:00"
  mkfile w/future.txt "2099-01-01 10:00"
}

case $case_name in
  usage)
    args=(/?)
    expect "$banner" "${usage[@]}"
    ;;
  invalid_switch)
    args=(/S/x)
    expect "$banner" "  Invalid Switch - /X"
    ;;
  two_dirs)
    mkdir a b
    args=(a b)
    want_code=1
    expect "$banner" "" 'Multiple Subdirectories passed - D:\A\<>D:\B\' ""
    ;;
  no_match)
    mkfile a.txt "2020-01-01 10:00"
    args=('*.XYZ')
    expect "$banner" "" 'No Files Matching Pattern D:\*.XYZ'
    ;;
  nothing_prior)
    mkfile a.txt "2024-05-01 10:00"
    args=(01-01-24)
    expect "$banner" $'\aThere are no Entries Prior to or On 01-01-24'
    ;;
  nothing_after)
    mkfile a.txt "2024-05-01 10:00"
    args=(12-31-30 -)
    expect "$banner" $'\aThere are no Entries On or After 12-31-30'
    ;;
  verify_quiet)
    # The tree check's progress line is left out in a pipe; with no
    # terminal for the list the program then ends with code 1.
    mkdir -p sub/deep
    mkfile sub/deep/x.h "2020-01-01 10:00"
    args=(/V '*.H')
    want_code=1
    expect "$banner"
    ;;
  no_memory)
    for i in $(seq 1 3000); do printf x >"f$i.txt"; done
    envs=(AGELIST_MEMORY=64K)
    expect "$banner" "" "Not Enough Memory!"
    ;;
  no_cwd_deep | no_cwd_deep_date | no_cwd_deep_pattern | no_cwd_deep_drive | no_cwd_deep_drive_dot | \
    no_cwd_deep_drive_up | no_cwd_deep_drive_pattern | print_no_cwd_deep)
    # The working directory's DOS path passes 255 characters: the drive
    # root must not stand in for it (nothing listed, nothing to delete),
    # however the parameter leans on it ("D:" is D:'s current directory).
    mkfile root.txt "2020-01-01 10:00"
    deep=$fixture
    for i in $(seq 1 130); do deep=$deep/d; done
    mkdir -p "$deep"
    run_in=$deep
    case $case_name in
      no_cwd_deep_date) args=(01-01-30) ;;
      no_cwd_deep_pattern) args=('*.TXT') ;;
      no_cwd_deep_drive)
        args=(C:)
        envs=(AGELIST_DRIVES=)  # C:, the root, is the current drive
        ;;
      no_cwd_deep_drive_dot) args=(D:.) ;;
      no_cwd_deep_drive_up) args=(D:..) ;;
      no_cwd_deep_drive_pattern) args=(D:*.TXT) ;;
      print_no_cwd_deep) args=(--print D:) ;;
    esac
    want_code=1
    expect "$banner" "Current Directory Not Available - $deep"
    if [[ $case_name == print_* ]]; then
      want_code=2
      expect_nul
      want_stderr="Current Directory Not Available - $deep"
    fi
    ;;
  no_cwd_deleted | no_cwd_deleted_drive)
    mkfile root.txt "2020-01-01 10:00"
    mkdir gone
    run_in=$fixture/gone
    rm_after_cd=1
    [[ $case_name == no_cwd_deleted_drive ]] && args=(D:)  # the drive that held it
    want_code=1
    expect "$banner" "Current Directory Not Available - $fixture/gone (deleted)"
    ;;
  no_cwd_unreadable)
    # An ancestor that may be passed through but not read (mode 711): its
    # entries have no DOS names for an ordinary user.
    mkfile root.txt "2020-01-01 10:00"
    chmod 755 "$fixture"
    mkdir -p locked/inner
    chmod 711 locked
    run_in=$fixture/locked/inner
    as_nobody=1
    want_code=1
    expect "$banner" "Current Directory Not Available - $fixture/locked/inner"
    ;;
  invalid_drive)
    mkfile a.txt "2020-01-01 10:00"
    args=(E:)
    expect "$banner" "Invalid Drive - E:"
    ;;
  help | dash_h)
    # The usage text first, then the Linux additions ending in the pointer
    # to the manual page.
    args=(--help)
    [[ $case_name == dash_h ]] && args=(-h)
    expect "$banner" "${usage[@]}"
    head_lines=13
    want_last="  See agelist(1)."
    ;;
  bogus_option)
    args=(/S --bogus)
    want_code=2
    expect "$banner"
    want_stderr=$'agelist: unknown option --bogus\nTry \'agelist --help\'.'
    ;;
  iso_date)
    mkfile a.txt "2024-05-01 10:00"
    args=(2024-01-01)
    expect "$banner" $'\aThere are no Entries Prior to or On 01-01-24'
    ;;
  print_lines)
    # One path a line in the list's order (/ON: by DOS name), the date rule
    # applied, a newline and a backslash escaped; no banner, no terminal.
    print_tree
    args=(--print /ON w)
    no_ctty=1
    expect "$fixture/w/a.txt" "$fixture/w/back"'\\slash.txt' "$fixture/w/my long name.txt" \
      "$fixture/w/new\nline.txt"
    want_stderr=""
    ;;
  print0_subdirs)
    print_tree
    args=(--print0 w /S /ON 2021-01-01 -)
    no_ctty=1
    expect_nul "$fixture/w/." "$fixture/w/.." "$fixture/w/back\slash.txt" "$fixture/w/future.txt" \
      "$fixture/w/my long name.txt" "$fixture/w/new"$'\n'"line.txt" "$fixture/w/sub"
    want_stderr=""
    ;;
  print0_xargs)
    # The README's example: the logs dated on or before 12-31-23, by their
    # Linux names, through xargs -0.
    mkfile old.log "2023-06-01 10:00"
    mkfile "my long.log" "2023-12-31 10:00"
    mkfile new.log "2024-01-01 10:00"
    args=(--print0 '*.log' 12-31-23 /ON)
    pipe_to=(xargs -0 printf '[%s]\n')
    expect "[$fixture/my long.log]" "[$fixture/old.log]"
    ;;
  print_tty)
    # On a terminal: the paths only, and the terminal left alone (no
    # screen, no escape sequence).
    mkfile a.txt "2020-01-01 10:00"
    mkdir w
    mkfile w/b.txt "2020-01-01 10:00"
    args=(--print w)
    tty=1
    expect "$fixture/w/b.txt"
    ;;
  print_none | print_none_dated)
    # Nothing matched: exit code 1 and nothing written anywhere.
    print_tree
    args=(--print w '*.XYZ')
    [[ $case_name == print_none_dated ]] && args=(--print w 01-01-1990)
    want_code=1
    expect_nul
    want_stderr=""
    ;;
  print_invalid_switch | print_usage | print_bad_drive | print_two_dirs)
    # Usage errors: exit code 2, the message on standard error only.
    print_tree
    case $case_name in
      print_invalid_switch)
        args=(--print /S/x w)
        want_stderr="  Invalid Switch - /X"
        ;;
      print_usage)
        args=(--print w /S/?)
        want_stderr=$(printf '%s\n' "${usage[@]}")
        ;;
      print_bad_drive)
        args=(--print0 Q:)
        want_stderr="Invalid Drive - Q:"
        ;;
      print_two_dirs)
        args=(--print w w/sub)
        want_stderr='Multiple Subdirectories passed - D:\W\<>D:\W\SUB\'
        ;;
    esac
    want_code=2
    expect_nul
    ;;
  version)
    args=(--version)
    expect "$banner"
    ;;
  version_full | help_full)
    # Standard output that takes nothing (a full disk): a failure with a
    # message, never the exit code of success.
    args=("--${case_name%_full}")
    to_full=1
    want_code=1
    want_stderr="agelist: cannot write to standard output"
    ;;
  host_path)
    # An absolute Linux path is that path; one under a missing directory is
    # still read as switches.
    mkdir -p var/log
    mkfile var/log/syslog "2020-01-01 10:00"
    args=("$fixture/var/log/*.LOG")
    expect "$banner" "" 'No Files Matching Pattern D:\VAR\LOG\*.LOG'
    ;;
  host_path_missing)
    args=("$fixture/missing/x")
    rest=${fixture:1}/missing/x
    first=${rest:0:1}
    expect "$banner" "  Invalid Switch - /${first^^}${rest:1}"
    ;;
  host_pattern)
    # Found by its host name (shown by its DOS name); no terminal then: code 1.
    mkfile backup.tar.gz "2020-01-01 10:00"
    args=('*.tar.gz')
    want_code=1
    expect "$banner"
    ;;
  host_pattern_none)
    mkfile backup.tar.gz "2020-01-01 10:00"
    args=('*.tar.xz')
    expect "$banner" "" 'No Files Matching Pattern D:\*.TAR.XZ'
    ;;
  not_a_date)
    mkfile a.txt "2020-01-01 10:00"
    args=(12-25-91x)
    expect "$banner" "" 'No Files Matching Pattern D:\12-25-91X.*'
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

actual=$(mktemp -p "$fixture")
chmod 644 "$actual"
runner=()
if [[ $as_nobody -eq 1 ]]; then
  if [[ $(id -u) -eq 0 ]]; then
    if ! command -v setpriv >/dev/null ||
      ! setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
      echo "cannot run as an unprivileged user here" >&2
      exit 77
    fi
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chmod 666 "$actual"
    # The build tree may lie below a directory others may not enter (a
    # checkout in a 0700 folder): nobody runs a copy in a folder of its own.
    bin_dir=$(mktemp -d /tmp/agelist-bin.XXXXXX) || { echo "cannot make a folder in /tmp" >&2; exit 77; }
    trap 'rm -rf "$fixture" "$errors" "$bin_dir"' EXIT
    chmod 755 "$bin_dir"
    if ! install -m 755 "$agelist" "$bin_dir/agelist"; then
      echo "cannot copy $agelist where nobody can run it" >&2
      exit 77
    fi
    agelist=$bin_dir/agelist
  fi
fi
cd "$run_in" || exit 1
if [[ ${rm_after_cd:-0} -eq 1 ]]; then
  rmdir "$run_in"
fi
if [[ $tty -eq 1 ]] && ! command -v script >/dev/null; then
  echo "script (util-linux) is needed for a pseudo-terminal" >&2
  exit 77
fi
if [[ $no_ctty -eq 1 ]]; then
  runner+=(setsid -w)
fi
if [[ $tty -eq 1 ]]; then
  command=$(printf '%q ' env "${envs[@]}" "$agelist" "${args[@]}")
  script -qec "$command" /dev/null </dev/null 2>/dev/null | tr -d '\r' >"$actual"
  code=${PIPESTATUS[0]}
elif [[ ${#pipe_to[@]} -gt 0 ]]; then
  "${runner[@]}" env "${envs[@]}" "$agelist" "${args[@]}" </dev/null 2>"$errors" |
    "${pipe_to[@]}" >"$actual"
  code=${PIPESTATUS[0]}
else
  out=$actual
  if [[ ${to_full:-0} -eq 1 ]]; then
    out=/dev/full
  fi
  "${runner[@]}" env "${envs[@]}" "$agelist" "${args[@]}" </dev/null >"$out" 2>"$errors"
  code=$?
fi
status=0
if [[ -n ${want_stderr+set} ]] && [[ $(cat "$errors") != "$want_stderr" ]]; then
  echo "standard error: $(cat "$errors"), expected $want_stderr"
  status=1
fi
if [[ -n ${want_last:-} ]] && [[ $(tail -n 1 "$actual") != "$want_last" ]]; then
  echo "last line: $(tail -n 1 "$actual"), expected $want_last"
  status=1
fi
if [[ $head_lines -gt 0 ]]; then
  head -n "$head_lines" "$actual" >"$actual.head"
  mv "$actual.head" "$actual"
fi
if ! cmp -s "$expected" "$actual"; then
  diff -a -u "$expected" "$actual" | cat -A  # cat -A shows a NUL as ^@
  status=1
fi
if [[ $code -ne $want_code ]]; then
  echo "exit code $code, expected $want_code"
  status=1
fi
exit $status
