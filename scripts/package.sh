#!/usr/bin/env bash
# Builds the Debian package build/package/rewrap_<version>_<arch>.deb: a Release build
# without tests, with the hardening flags of a Debian build, made into a package by
# CPack and checked as the tests check it (unpacked into a scratch root and run, and
# lintian). Install it with: sudo apt install ./build/package/rewrap_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh cmake g++ ninja-build pkg-config libutf8proc-dev dpkg-dev lintian
# The changelog's date is the last commit's, so that a rebuild gives the same files.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DREWRAP_TESTS=OFF \
  -DREWRAP_BENCH=OFF -DREWRAP_FUZZ=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build/package
rm -rf build/package/deb
(cd build/package && cpack -B deb >/dev/null)
debs=(build/package/deb/rewrap_*.deb)
mv "${debs[0]}" build/package/
deb=build/package/$(basename "${debs[0]}")
tests/package/check_package.sh "$deb" build/package/rewrap
echo "$deb"
