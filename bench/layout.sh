#!/usr/bin/env bash
# The layout report: builds rewrap, gathers a corpus of real texts from this machine's
# own documentation that nobody here wrote (licences, Debian changelogs and copyright
# files, Markdown READMEs, mail, commit messages with trailers from upstream changelogs,
# Python sources, manual pages as man renders them, in English, German, Japanese and
# Korean, a NEWS file, and one of the licences quoted as in a reply and one as a comment
# block), and runs rewrap's filter, fmt and par over it at widths 40, 60, 72 and 78, with
# a Markdown formatter from npm on the Markdown texts where node is installed
# (bench/layout_report.py counts what a reader notices and asks each format's own tool).
# Missing texts are left out.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh cmake g++ ninja-build pkg-config libutf8proc-dev par man-db python3 \
  cmark-gfm git dpkg-dev
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DREWRAP_TESTS=OFF >/dev/null
cmake --build build/release --target rewrap -j "$jobs" >/dev/null

# The Markdown formatter, in the build folder only.
prettier=()
if command -v npm >/dev/null; then
  [ -x build/npm/node_modules/.bin/prettier ] ||
    npm install --prefix build/npm --no-save --no-audit --no-fund prettier@3 >/dev/null 2>&1 || true
  [ -x build/npm/node_modules/.bin/prettier ] && prettier=(--prettier build/npm/node_modules/.bin/prettier)
fi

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
take coreutils.changelog /usr/share/doc/coreutils/changelog.Debian.gz
take tar.changelog /usr/share/doc/tar/changelog.Debian.gz
for f in zstd/README.md.gz zstd/CONTRIBUTING.md.gz procps/bugs.md libsodium23/README.markdown \
  python3-httplib2/README.md python3-yaml/README.md libgnutls30/README.md.gz libffi8/README.md.gz \
  man-db/README.md.gz man-db/NEWS.md.gz libglib2.0-0/README.md libpango-1.0-0/README.md \
  postgresql-common/README.md.gz systemd/CODING_STYLE.md.gz pkgconf-bin/README.md.gz \
  librsvg2-2/README.md.gz; do
  name=${f%.gz}
  take "${name%%/*}.${name##*/}" "/usr/share/doc/$f"
done
for f in textwrap shlex getopt fnmatch glob tabnanny; do
  take "$f.py" "$(ls -d /usr/lib/python3.* | head -1)/$f.py"
done
# Mail: readline's usage note as it came, and plain messages from Python's email tests.
take readline.USAGE.mail /usr/share/doc/libreadline8/USAGE
email_data="$(python3 -c 'import sysconfig; print(sysconfig.get_path("stdlib"))')/test/test_email/data"
for n in 01 02 03 04 05 07 10 13 15 16 19; do take "python-msg_$n.mail" "$email_data/msg_$n.txt"; done
# Commit messages with trailers, out of upstream changelogs that are git logs.
commits() {  # NAME FILE COUNT: the first COUNT messages with a trailer, indent taken off
  [ -r "$2" ] || return 0
  zcat "$2" | awk -v dir="$corpus" -v name="$1" -v count="$3" '
    function flush() {
      if (text ~ /\n[A-Z][A-Za-z-]*-by: / && n < count) { n++; printf "%s", text > (dir "/" name "-" n ".commit") }
      text = ""
    }
    /^(commit [0-9a-f]+|Author: )/ { flush(); next }
    /^    / { sub(/^    /, ""); text = text $0 "\n"; next }
    END { flush() }'
}
commits libice /usr/share/doc/libice6/changelog.gz 8
commits libbsd /usr/share/doc/libbsd0/changelog.gz 8
commits gnutls /usr/share/doc/libgnutls30/changelog.gz 8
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
man_page killall.ko.1 /usr/share/man/ko/man1/killall.1.gz
man_page xz.ko.1 /usr/share/man/ko/man1/xz.1.gz
man_page man.ko.1 /usr/share/man/ko/man1/man.1.gz
# A reply that quotes a text, and a comment block: real lines behind a prefix.
[ -r "$corpus/MPL-2.0" ] && sed -n '1,300s/^/> /p' "$corpus/MPL-2.0" >"$corpus/quoted-reply"
[ -r "$corpus/Apache-2.0" ] && sed -n '1,120s/^/# /p' "$corpus/Apache-2.0" >"$corpus/comment-block"

python3 bench/layout_report.py build/release/rewrap "$corpus" --jobs "$jobs" "${prettier[@]}" "$@"
