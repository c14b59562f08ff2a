#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time from the corpus kept in fuzz/corpus.
# A finding fails the run; its input is saved under fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
scripts/setup.sh
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DREWRAP_FUZZ=ON -DREWRAP_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz --target keys_fuzz parser_fuzz reflow_fuzz

top=$(pwd)
mkdir -p fuzz/findings
status=0
for target in keys parser reflow; do
  work=$(mktemp -d)
  mkdir "$work/corpus" "$work/tmp"
  echo "== fuzzing $target for ${seconds}s"
  # New inputs go to the scratch folder; the kept corpus is only read.
  if ! TMPDIR="$work/tmp" "build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 \
      -timeout=20 -artifact_prefix="$top/fuzz/findings/${target}-" "$work/corpus" \
      "$top/fuzz/corpus/$target" >"$work.log" 2>&1; then
    tail -n 40 "$work.log"
    echo "FINDING in $target: input saved in fuzz/findings/"
    status=1
  else
    tail -n 2 "$work.log"
  fi
  rm -rf "$work" "$work.log"
done
exit "$status"
