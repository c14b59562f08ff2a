#!/usr/bin/env bash
# Makes the Debian package from the build folder BUILD with CPack, into a scratch
# folder, and checks it with check_package.sh. Exits 77 (skipped) when the tools that
# make or unpack a Debian package are missing.
#   package_test.sh BUILD
set -euo pipefail
build=$1
for tool in dpkg-deb dpkg-shlibdeps cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed; a Debian package is made with dpkg-dev (scripts/setup.sh installs it)"
    exit 77
  fi
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 || { cat "$out.log"; rm -f "$out.log"; exit 1; }
rm -f "$out.log"
debs=("$out"/*.deb)
"$(dirname "$0")/check_package.sh" "${debs[0]}" "$build/rewrap"
