#!/usr/bin/env bash
# Installs the Debian packages that building and testing rewrap needs, when missing;
# given package names, only those (the demo needs no test tools).
set -euo pipefail

packages=(cmake g++ clang clang-tidy libclang-rt-dev ninja-build pkg-config libutf8proc-dev
  libgtest-dev tmux
  dpkg-dev man-db lintian  # the package test makes a .deb, reads its manual page, lints it
  acl attr                 # the attribute tests set ACLs and extended attributes
  strace                   # the swap test records every open the run makes
  cmark-gfm git python3)   # the layout cases are read back by their formats' own tools
[ $# -gt 0 ] && packages=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
