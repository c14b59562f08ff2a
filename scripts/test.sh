#!/usr/bin/env bash
# Builds rewrap and runs every test: once in a normal build with g++, once in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer with clang++.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))

run_build() {
  local dir=$1; shift
  echo "== $dir"
  cmake -S . -B "build/$dir" -G Ninja -DREWRAP_WERROR=ON "$@" >/dev/null
  cmake --build "build/$dir" -j "$jobs"
  ctest --test-dir "build/$dir" --output-on-failure -j "$jobs"
}

run_build normal -DCMAKE_CXX_COMPILER=g++
run_build sanitize -DCMAKE_CXX_COMPILER=clang++ -DREWRAP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

# The linter's checks (.clang-tidy) over the product's code, as the clang++ build compiles it.
if command -v run-clang-tidy >/dev/null; then
  echo "== clang-tidy"
  run-clang-tidy -p build/sanitize -j "$jobs" -quiet "^$(pwd)/src/" >build/clang-tidy.log 2>&1 ||
    { grep -E -A3 "(warning|error):" build/clang-tidy.log; echo "clang-tidy found faults"; exit 1; }
fi
