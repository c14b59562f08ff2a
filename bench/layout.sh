#!/usr/bin/env bash
# The layout report: builds rewrap, gathers a small corpus of real texts from this
# machine's own documentation (licences, Debian changelogs and copyright files, manual
# pages as man renders them, in English, German and Japanese, a README, a NEWS file, and
# one of the licences quoted as in a reply and one as a comment block), and runs
# rewrap's filter, fmt and par over it at widths 40, 60, 72 and 78
# (bench/layout_report.py counts what a reader notices). Missing texts are left out.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh cmake g++ ninja-build pkg-config libutf8proc-dev par man-db python3
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DREWRAP_TESTS=OFF >/dev/null
cmake --build build/release --target rewrap -j 6 >/dev/null

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
take() {  # NAME FILE: the file, uncompressed, when it is there
  [ -r "$2" ] || return 0
  case $2 in
    *.gz) zcat "$2" >"$corpus/$1" ;;
    *) cat "$2" >"$corpus/$1" ;;
  esac
}
take GPL-3 /usr/share/common-licenses/GPL-3
take MPL-2.0 /usr/share/common-licenses/MPL-2.0
take Apache-2.0 /usr/share/common-licenses/Apache-2.0
take bash.changelog /usr/share/doc/bash/changelog.Debian.gz
take acl.changelog /usr/share/doc/acl/changelog.Debian.gz
take bash.copyright /usr/share/doc/bash/copyright
take coreutils.copyright /usr/share/doc/coreutils/copyright
take base-files.README /usr/share/doc/base-files/README
take apt.README.md /usr/share/doc/apt/README.md.gz
take bash.NEWS /usr/share/doc/bash/NEWS.gz
man_page() {  # NAME PAGE: the page as man shows it at 80 columns in UTF-8, without its marks
  local text
  text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man "$2" 2>/dev/null | LC_ALL=C.UTF-8 col -bx) || return 0
  [ -n "$text" ] && printf '%s\n' "$text" >"$corpus/$1"
  return 0
}
man_page ls.1 /usr/share/man/man1/ls.1.gz
man_page bash.1 /usr/share/man/man1/bash.1.gz
man_page apropos.de.1 /usr/share/man/de/man1/apropos.1.gz
man_page apropos.ja.1 /usr/share/man/ja/man1/apropos.1.gz
# A reply that quotes a text, and a comment block: real lines behind a prefix.
[ -r "$corpus/MPL-2.0" ] && sed -n '1,300s/^/> /p' "$corpus/MPL-2.0" >"$corpus/quoted-reply"
[ -r "$corpus/Apache-2.0" ] && sed -n '1,120s/^/# /p' "$corpus/Apache-2.0" >"$corpus/comment-block"

python3 bench/layout_report.py build/release/rewrap "$corpus" "$@"
