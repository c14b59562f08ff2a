#!/usr/bin/env bash
# Checks a built rewrap package: its name and version, its dependencies, and the files
# it installs, unpacked into a scratch root with dpkg -x: the binary reflows a copy of
# samples/harbour.txt (as BUILT_BINARY does, when given), the README's pictures are
# there, `man` finds the compressed page, bash completion offers the switches; lintian
# finds no error and no warning. Exits 77 (not checked) when lintian is not installed.
#   check_package.sh PACKAGE.deb [BUILT_BINARY]
set -euo pipefail
deb=$(realpath "$1")
built=${2:+$(realpath "$2")}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
field() { dpkg-deb --field "$deb" "$1"; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg -x "$deb" "$root"

# One version: the package's is the one the installed binary prints.
version=$(field Version)
[ "$("$root/usr/bin/rewrap" --version)" = "rewrap $version" ] ||
  fail "rewrap --version prints '$("$root/usr/bin/rewrap" --version)', the package is $version"
[ "$(basename "$deb")" = "rewrap_${version}_$(field Architecture).deb" ] ||
  fail "the package's file is named $(basename "$deb")"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(field Architecture)"
depends=$(field Depends)
[[ $depends == *libutf8proc* ]] || fail "no dependency on utf8proc: Depends: $depends"
[[ $depends == *"libc6 (>="* ]] || fail "no versioned dependency on libc6: Depends: $depends"

for file in usr/bin/rewrap usr/share/man/man1/rewrap.1.gz usr/share/doc/rewrap/copyright \
  usr/share/doc/rewrap/changelog.gz usr/share/doc/rewrap/README.md.gz \
  usr/share/bash-completion/completions/rewrap; do
  [ -f "$root/$file" ] || fail "$file is not in the package"
done

# The documentation as Debian keeps it: compressed with gzip -9n (no name, no time
# stamp), all but the copyright and the pictures.
while read -r doc; do
  case $doc in
    */copyright | *.png) ;;
    *.gz)
      gzip -t "$doc" 2>/dev/null || fail "${doc#"$root"/} is not gzip"
      # The header's flags (byte 3) and time (bytes 4 to 7): no name, no time.
      header=$(od -An -tx1 -N8 "$doc" | tr -d ' \n')
      [ "${header:8:8}" = 00000000 ] || fail "${doc#"$root"/} keeps a time stamp"
      (((0x${header:6:2} & 8) == 0)) || fail "${doc#"$root"/} keeps its file name"
      ;;
    *) fail "${doc#"$root"/} is not compressed" ;;
  esac
done < <(find "$root/usr/share/doc/rewrap" -type f)

# Every picture the installed README shows is installed where its link leads.
readme=$(zcat "$root/usr/share/doc/rewrap/README.md.gz" 2>/dev/null || true)
while read -r picture; do
  [ -f "$root/usr/share/doc/rewrap/$picture" ] || fail "README shows $picture, which the package lacks"
done < <(grep -o '!\[[^]]*\]([^)]*)' <<<"$readme" | sed 's/.*(\(.*\))/\1/')
grep -q '!\[' <<<"$readme" || fail "the installed README shows no picture: the check above saw none"

# The description as dpkg shows it is the text as written, nothing escaped on its way.
shown=$(field Description | tail -n +2 | sed 's/^ //; s/^\.$//')
[ "$shown" = "$(cat "$source_dir/packaging/description")" ] ||
  fail "the description differs from packaging/description: $(diff <(echo "$shown") "$source_dir/packaging/description")"

# The installed binary on the sample, the keys of the title page piped in.
keys=$'\r\eOP\eOQ\eOR\eOS\e[15~\e[17~\e[18~\e[19~\e[20~\e[21~'
reflow() {  # reflow BINARY FOLDER: the sample reflowed in FOLDER, with rewrap's exit status
  mkdir -p "$2"
  cp "$source_dir/samples/harbour.txt" "$2/"
  (cd "$2" && printf '%s' "$keys" | "$1" harbour.txt >run.log 2>&1)
}
reflow "$root/usr/bin/rewrap" "$scratch/installed" ||
  fail "the installed binary ends with status $? on the sample: $(tail -n 3 "$scratch/installed/run.log")"
cmp -s "$source_dir/samples/harbour.txt" "$scratch/installed/harbour.bak" ||
  fail "the backup is not the original sample"
longest=$(tr -d '\r' <"$scratch/installed/harbour.txt" | awk '{ if (length > n) n = length } END { print n + 0 }')
if [ "$longest" -eq 0 ] || [ "$longest" -gt 78 ]; then
  fail "the reflowed sample's longest line has $longest characters"
fi
if [ -n "$built" ]; then
  reflow "$built" "$scratch/built" || fail "the built binary ends with status $? on the sample"
  cmp -s "$scratch/built/harbour.txt" "$scratch/installed/harbour.txt" ||
    fail "the installed binary's text differs from the build's"
fi

# The manual page: compressed, of this version, found by man in the scratch root.
page=$root/usr/share/man/man1/rewrap.1.gz
gzip -t "$page" 2>/dev/null || fail "the manual page is not gzip"
title=$(zcat "$page" | sed -n 1p)
[[ $title == *"\"rewrap $version\""* ]] || fail "the manual page's title line: $title"
if command -v man >/dev/null; then
  [ "$(MANPATH="$root/usr/share/man" man -w rewrap)" = "$page" ] || fail "man does not find the page in the root"
  shown=$(man -l "$page" 2>/dev/null)
  [[ $shown == REWRAP\(1\)*SYNOPSIS*rewrap\ FILE* ]] || fail "man -l does not show the page"
else
  echo "note: man is not installed, the page is checked without it"
fi

# Completion, as bash loads it from the completions folder.
offered=$(cd "$scratch/installed" && bash -c '
  source "$1"
  COMP_WORDS=(rewrap harbour.txt /) COMP_CWORD=2
  _rewrap
  echo "${COMPREPLY[*]}"' bash "$root/usr/share/bash-completion/completions/rewrap")
[ "$offered" = "/B /C= /D /M /U /?" ] || fail "completion after a file name offers '$offered'"

[ "$failures" -eq 0 ] || exit 1
if ! command -v lintian >/dev/null; then
  echo "NOT CHECKED: lintian is not installed (scripts/setup.sh installs it)"
  exit 77
fi
# Root is warned against, not refused (on standard error); its errors and warnings fail
# the package.
lintian --fail-on error,warning "$deb" 2>/dev/null || fail "lintian reports errors or warnings (above)"
[ "$failures" -eq 0 ] || exit 1
echo "package $(basename "$deb") checked"
