#!/usr/bin/env bash
# Builds rewrap and runs it on a copy of the shipped sample, in a temporary folder,
# showing the sample's text before and after.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh cmake g++ ninja-build pkg-config libutf8proc-dev
# A folder of its own: the Install section's build uses another generator.
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DREWRAP_TESTS=OFF >/dev/null
cmake --build build/demo --target rewrap

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp samples/harbour.txt "$work/harbour.txt"
cd "$work"

show() {
  echo
  echo "$1 (line ends shown as they are, CR as ^M):"
  cat -v "$2" | head -n 40
}

show "harbour.txt before the run" harbour.txt
status=0
if [ -t 0 ]; then
  "$OLDPWD/build/demo/rewrap" harbour.txt "$@" || status=$?
else
  # No keyboard: the keys come from a script, every one the title page may ask for.
  printf '\r\033OP\033OQ\033OR\033OS\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~' |
    "$OLDPWD/build/demo/rewrap" harbour.txt "$@" || status=$?
fi
echo
echo "Exit code: $status. The folder holds:"
ls -l
[ -f harbour.txt ] && show "harbour.txt after the run" harbour.txt
exit "$status"
