#!/usr/bin/env bash
# Builds the benchmark in Release and runs it: the reflow of a generated 200 MB text
# against dd, fold -s and fmt, the whole program against dd, and the program's peak
# memory on a 1 MB, a 1 GB and a 256 MB long-lined file; before that, the filter mode
# against fold -s, fmt and par (bench/filter.sh). Exits 1 when a target is missed.
# Extra arguments go to the benchmark (--mb N for another size). Needs about 1.7 GB
# free in the temporary folder ($TMPDIR or /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh cmake g++ ninja-build time  # GNU time reads the program's peak memory
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DREWRAP_TESTS=OFF -DREWRAP_BENCH=ON >/dev/null
cmake --build build/release --target reflow_bench
# The filter mode beside fold -s, fmt and par, whole processes on equal terms; a target
# it misses fails the run after the benchmark's own figures.
filter_status=0
bench/filter.sh build/release/rewrap "$@" || filter_status=$?
echo
build/release/bench/reflow_bench "$@" && exit "$filter_status"
