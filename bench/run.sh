#!/usr/bin/env bash
# Builds the benchmark in Release and runs it: the reflow of a generated 200 MB text
# against cat, fold -s and fmt, and its peak memory on a 1 MB and a 1 GB file.
# Extra arguments go to the benchmark (--mb N for another size). Needs about 1.5 GB
# free in the temporary folder ($TMPDIR or /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DREWRAP_TESTS=OFF >/dev/null
cmake --build build/release --target reflow_bench
exec build/release/bench/reflow_bench "$@"
