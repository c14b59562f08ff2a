#!/usr/bin/env bash
# Builds rewrap and runs it on a copy of the shipped sample, in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DREWRAP_TESTS=OFF >/dev/null
cmake --build build/release --target rewrap

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp samples/harbour.txt "$work/harbour.txt"
cd "$work"
status=0
"$OLDPWD/build/release/rewrap" harbour.txt "$@" || status=$?
echo
echo "Exit code: $status. The folder held:"
ls -l
if [ -f harbour.txt ]; then
  echo
  echo "The reflowed harbour.txt (line ends shown as they are, CR as ^M):"
  cat -v harbour.txt | head -n 40
fi
exit "$status"
