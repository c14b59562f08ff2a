#!/usr/bin/env bash
# Builds the benchmark and rewrap in Release and runs it: the whole program, as a process
# started with its keys from a pipe, paired round by round with dd bs=256k with and
# without conv=fsync (conv=fsync also started as late as rewrap starts working, after
# its pauses), its own filter mode with the output synced, fold -s, fmt and par on a
# generated 200 MB DOS text, its twins with LF ends and in UTF-8 and a 20 MB CJK and
# emoji text, each run on a fresh copy whose pages are dropped from the cache; a 1 MB
# file against a one-line file and a file of a thousand short lines; then the program's
# peak memory on a 1 MB, a 200 MB and a 2 GB file and on one line of 1 GB. Prints CPU and wall ratios
# and every target as a median with its spread, and exits 1 when a target is missed. Extra arguments go to the benchmark (--rounds N, --mb N, --in-process
# for the line breaker alone, to profile). Needs about 5 GB free in $TMPDIR or /tmp. Before
# that, the filter mode against fold -s, fmt and par (bench/filter.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

# The LF texts are recognised as Unix text; UNIX_SWITCH=/U forces it.
UNIX_SWITCH=${UNIX_SWITCH-}

# GNU time reads the program's peak memory; par is one of the tools it is paired with.
scripts/setup.sh cmake g++ ninja-build time par
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DREWRAP_TESTS=OFF -DREWRAP_BENCH=ON >/dev/null
cmake --build build/release --target reflow_bench
# The filter mode beside fold -s, fmt and par, whole processes on equal terms; a target
# it misses fails the run after the benchmark's own figures.
filter_status=0
bench/filter.sh build/release/rewrap "$@" || filter_status=$?
echo
build/release/bench/reflow_bench --unix-switch "$UNIX_SWITCH" "$@" && exit "$filter_status"
