#!/usr/bin/env bash
# Installing like a Linux tool, from the built tree: package_test.sh install
# BUILD runs `cmake --install BUILD --prefix P` and checks what lands under P
# and that it works; package_test.sh deb BUILD makes the Debian package with
# cpack and inspects it with dpkg-deb (fields, files, the program it holds).
set -u
mode=$1
build=$(realpath "$2")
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
  for f in bin/agelist share/man/man1/agelist.1 share/agelist/agelist.bash \
    share/agelist/agelist.zsh share/agelist/agelist.fish; do
    [[ -f $root/$f ]] || fail "$f is missing"
  done
  [[ -x $root/bin/agelist ]] || fail "bin/agelist is not executable"
  [[ $("$root/bin/agelist" --version </dev/null) == "AgeList - Version 2.26" ]] ||
    fail "bin/agelist --version"
  if command -v groff >/dev/null; then
    groff -man -Tutf8 "$root/share/man/man1/agelist.1" 2>/dev/null | grep -q "AGELIST(1)" ||
      fail "the manual page does not format"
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
    cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install"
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
    for f in ./usr/bin/agelist ./usr/share/man/man1/agelist.1 ./usr/share/agelist/agelist.bash \
      ./usr/share/agelist/agelist.zsh ./usr/share/agelist/agelist.fish; do
      grep -q " $f\$" <<<"$listing" || fail "$f is not in the package"
    done
    if grep -q -v -E ' \./usr(/|$)' <<<"$listing"; then
      fail "files outside /usr: $(grep -v -E ' \./usr(/|$)' <<<"$listing")"
    fi
    dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
    check_tree "$work/root/usr"
    ;;
  *)
    echo "usage: package_test.sh install|deb BUILD" >&2
    exit 2
    ;;
esac
[[ $status -eq 0 ]] && echo "ok: $mode"
exit $status
