#!/usr/bin/env bash
# Installing like a Linux tool, from the built tree: package_test.sh install
# BUILD runs `cmake --install BUILD --strip --prefix P` and checks what lands
# under P and that it works; package_test.sh deb BUILD makes the Debian
# package with cpack, inspects it with dpkg-deb (fields, files, the program it
# holds) and has lintian find no error and no warning in it;
# package_test.sh clone BUILD SOURCE copies the source's files into a
# folder only its owner may enter (as a clone in `mktemp -d` lies) and checks
# there that ./run.sh shows a build's progress and is silent once it is up to
# date, that the tests which run the program as another user pass, and that
# ./run.sh leaves the tests' build folder as they configured it.
set -u
mode=$1
build=$(realpath "$2")
source=${3:-}
work=$(mktemp -d /tmp/agelist-package.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# The files a prefix (or the package's /usr) must hold, and that they work:
# the program answers --version, the manual page formats, and each shell's
# file defines the agelist function.
check_tree() {
  local root=$1
  for f in bin/agelist share/man/man1/agelist.1.gz share/agelist/agelist.bash \
    share/agelist/agelist.zsh share/agelist/agelist.fish share/doc/agelist/copyright \
    share/doc/agelist/changelog.gz; do
    [[ -f $root/$f ]] || fail "$f is missing"
  done
  [[ -x $root/bin/agelist ]] || fail "bin/agelist is not executable"
  [[ $("$root/bin/agelist" --version </dev/null) == "AgeList - Version 2.26" ]] ||
    fail "bin/agelist --version"
  if readelf -S "$root/bin/agelist" | grep -q -E '\.symtab|\.debug_'; then
    fail "bin/agelist is not stripped"
  fi
  if command -v groff >/dev/null; then
    gzip -dc "$root/share/man/man1/agelist.1.gz" | groff -man -Tutf8 2>/dev/null |
      grep -q "AGELIST(1)" || fail "the manual page does not format"
  fi
  [[ $(bash -c "source '$root/share/agelist/agelist.bash' && type -t agelist") == function ]] ||
    fail "agelist.bash defines no function"
  if command -v zsh >/dev/null; then
    zsh -fc "source '$root/share/agelist/agelist.zsh' && whence -w agelist" | grep -q function ||
      fail "agelist.zsh defines no function"
  fi
  if command -v fish >/dev/null; then
    HOME=$work fish --no-config -c "source '$root/share/agelist/agelist.fish'; and functions -q agelist" ||
      fail "agelist.fish defines no function"
  fi
}

case $mode in
  install)
    cmake --install "$build" --strip --prefix "$work/prefix" >/dev/null || fail "cmake --install"
    check_tree "$work/prefix"
    ;;
  deb)
    command -v cpack >/dev/null && command -v dpkg-deb >/dev/null ||
      { echo "SKIP: cpack or dpkg-deb is missing"; exit 77; }
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null) ||
      fail "cpack -G DEB"
    deb=$(ls "$work"/*.deb 2>/dev/null | head -1)
    [[ -n $deb ]] || { fail "no .deb made"; exit 1; }
    [[ $(dpkg-deb -f "$deb" Package) == agelist ]] || fail "Package"
    [[ $(dpkg-deb -f "$deb" Version) == 2.26 ]] || fail "Version"
    [[ $(dpkg-deb -f "$deb" Maintainer) == *"<"*"@"*">" ]] || fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
    depends=$(dpkg-deb -f "$deb" Depends)
    for p in libncursesw6 libtermkey1; do
      [[ $depends == *"$p"* ]] || fail "Depends lacks $p: $depends"
    done
    listing=$(dpkg-deb -c "$deb")
    for f in ./usr/bin/agelist ./usr/share/man/man1/agelist.1.gz ./usr/share/agelist/agelist.bash \
      ./usr/share/agelist/agelist.zsh ./usr/share/agelist/agelist.fish \
      ./usr/share/doc/agelist/copyright ./usr/share/doc/agelist/changelog.gz; do
      grep -q " $f\$" <<<"$listing" || fail "$f is not in the package"
    done
    if grep -q -v -E ' \./usr(/|$)' <<<"$listing"; then
      fail "files outside /usr: $(grep -v -E ' \./usr(/|$)' <<<"$listing")"
    fi
    dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
    check_tree "$work/root/usr"
    [[ $(dpkg-deb -f "$deb" Description | wc -l) -ge 3 ]] || fail "no long description"
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
      "$work/root/usr/share/doc/agelist/copyright" || fail "copyright is not machine-readable"
    # lintian's own tags of kind E (error) and W (warning); its notes on
    # running as root are not about the package.
    if command -v lintian >/dev/null; then
      tags=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ')
      [[ -z $tags ]] || fail "lintian: $tags"
    else
      fail "lintian is missing (scripts/setup.sh installs it)"
    fi
    ;;
  clone)
    command -v git >/dev/null && git -C "$source" rev-parse --git-dir >/dev/null 2>&1 ||
      { echo "SKIP: $source is not a git checkout"; exit 77; }
    clone=$work/agelist  # $work is mode 0700, as mktemp -d makes it
    mkdir "$clone"
    # The files a clone of this tree would hold as they are now: tracked ones
    # (less those deleted) and new ones not ignored, so work in progress counts.
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [[ -e $f || -L $f ]] && printf '%s\0' "$f"; done |
      tar --null -T - -cf -) | tar -C "$clone" -xf - || { fail "copying the checkout"; exit 1; }
    [[ $(stat -c %a "$work") == 700 ]] || fail "the clone's parent is not 0700"
    # The first ./run.sh builds and shows it on standard error; the next one,
    # with nothing to build, says nothing but the program's own output.
    "$clone/run.sh" --version >"$work/out" 2>"$work/err" || fail "./run.sh: $(tail -5 "$work/err")"
    [[ $(cat "$work/out") == "AgeList - Version 2.26" ]] || fail "./run.sh --version: $(cat "$work/out")"
    grep -q -E '^\[ *[0-9]+(%|/[0-9]+)\] .*agelist' "$work/err" ||
      fail "the first ./run.sh showed no build progress: $(head -5 "$work/err")"
    if command -v ninja >/dev/null; then
      grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$clone/build-run/CMakeCache.txt" ||
        fail "Ninja is installed but the build does not use it"
    fi
    "$clone/run.sh" --version >"$work/out" 2>"$work/err" || fail "./run.sh again"
    [[ ! -s $work/err ]] || fail "./run.sh with nothing to build wrote: $(head -5 "$work/err")"
    # A folder made by another generator keeps it: the scripts ask for none.
    cmake -G "Unix Makefiles" -S "$clone" -B "$clone/build-make" -DAGELIST_TESTS=OFF \
      -DAGELIST_BENCH=OFF >/dev/null || fail "configure with Make"
    mapfile -t generator < <("$clone/scripts/cmake-generator.sh" "$clone/build-make")
    ((${#generator[@]} == 0)) || fail "a Make build folder is given ${generator[*]}"
    cmake -S "$clone" -B "$clone/build-make" "${generator[@]}" >/dev/null ||
      fail "reconfiguring the Make build folder"
    # The tests that start the program as the user nobody, built and run in the clone.
    cmake -S "$clone" -B "$clone/build" -DAGELIST_TESTS=ON -DAGELIST_BENCH=OFF >/dev/null ||
      fail "configure with the tests"
    cmake --build "$clone/build" --target agelist test_list_e2e test_safety_e2e \
      -j"$(nproc)" >"$work/build.log" 2>&1 || fail "building the tests: $(tail -20 "$work/build.log")"
    ctest --test-dir "$clone/build" --output-on-failure -j"$(nproc)" \
      -R '^(console/|e2e/ListScreenE2E\.|e2e/SafetyE2E\.)' >"$work/ctest.log" 2>&1 ||
      fail "tests in a clone below a 0700 folder: $(grep -E 'Failed|FAIL|exit code' "$work/ctest.log" | head -20)"
    # ./run.sh keeps to its own folder: the tests' build stays configured as
    # it was, and nothing needs building again.
    "$clone/run.sh" --version >"$work/out" 2>"$work/err" || fail "./run.sh after the tests"
    [[ ! -s $work/err ]] || fail "./run.sh after the tests' build wrote: $(head -5 "$work/err")"
    grep -q '^AGELIST_TESTS:BOOL=ON$' "$clone/build/CMakeCache.txt" ||
      fail "./run.sh changed the tests' build folder"
    ;;
  *)
    echo "usage: package_test.sh install|deb|clone BUILD [SOURCE]" >&2
    exit 2
    ;;
esac
[[ $status -eq 0 ]] && echo "ok: $mode"
exit $status
