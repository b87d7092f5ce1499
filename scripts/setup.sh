#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when absent.
set -euo pipefail

packages=(cmake g++ make ninja-build pkg-config libncurses-dev libtermkey-dev libvterm-dev
  googletest libgtest-dev clang-format tmux strace zsh fish ncurses-term groff-base lintian)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -qq "${missing[@]}" >/dev/null
fi
