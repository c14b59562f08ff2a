#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time from the corpus kept in fuzz/corpus, with
# several jobs at once (FUZZ_JOBS, else half the cores, at least 2) and the target's
# dictionary when it has one (fuzz/<target>.dict). A finding fails the run; its input is
# saved under fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
cores=$(nproc)
jobs=${FUZZ_JOBS:-$((cores / 2 > 2 ? cores / 2 : 2))}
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
  dict=()
  if [ -f "fuzz/$target.dict" ]; then dict=(-dict="$top/fuzz/$target.dict"); fi
  echo "== fuzzing $target for ${seconds}s with $jobs jobs"
  # New inputs go to the scratch folder; the kept corpus is only read. Each job logs to
  # fuzz-N.log in the scratch folder.
  found_before=$(find fuzz/findings -name "${target}-*" | wc -l)
  result=0
  (cd "$work" && TMPDIR="$work/tmp" "$top/build/fuzz/fuzz/${target}_fuzz" \
    -jobs="$jobs" -workers="$jobs" -max_total_time="$seconds" -max_len=4096 -timeout=20 \
    "${dict[@]}" -artifact_prefix="$top/fuzz/findings/${target}-" "$work/corpus" \
    "$top/fuzz/corpus/$target" >"$work/run.log" 2>&1) || result=$?
  if [ "$result" -ne 0 ] || [ "$(find fuzz/findings -name "${target}-*" | wc -l)" -ne "$found_before" ]; then
    for log in "$work"/fuzz-*.log; do tail -n 40 "$log"; done
    echo "FINDING in $target: input saved in fuzz/findings/"
    status=1
  else
    for log in "$work"/fuzz-*.log; do tail -n 1 "$log"; done
  fi
  rm -rf "$work"
done
exit "$status"
