#!/usr/bin/env bash
# Instructions a byte of the filter, `rewrap - /C=78`, on each kind of text, counted by
# callgrind (user space, whole process) with a run on an empty input taken off, so that
# the start-up is not in the figure; beside them fold -s on the LF texts. Instruction
# counts do not move from one run or machine load to the next, as CPU times do.
#   bench/instructions.sh REWRAP [--mb N]   (N MB of each text, 10 by default)
# Needs valgrind and the benchmark built beside REWRAP (bench/reflow_bench, which writes
# the texts).
set -euo pipefail

rewrap=$(realpath "$1")
shift
generator=$(dirname "$rewrap")/bench/reflow_bench
megabytes=10
while [ $# -gt 0 ]; do
  case $1 in
    --mb) megabytes=$2; shift ;;
  esac
  shift
done
width=78
bytes=$((megabytes * 1000 * 1000))

work=$(mktemp -d "${TMPDIR:-/tmp}/rewrap-instructions.XXXXXX")
trap 'rm -rf "$work"' EXIT

repeat_to_size() {  # block file: the block over and over, cut at $bytes
  : >"$2"
  while [ "$(stat -c %s "$2")" -lt "$bytes" ]; do cat "$1" >>"$2"; done
  truncate -s "$bytes" "$2"
}

echo "Generating ${megabytes} MB of each text in $work ..."
"$generator" --generate "$work/dos.txt" "$megabytes"
tr -d '\r' <"$work/dos.txt" >"$work/lf.txt"
sed 's/e/\xc3\xa9/g' "$work/lf.txt" >"$work/accents.txt"
"$generator" --generate-cjk "$work/cjk.txt" "$megabytes"
# Short DOS lines: every line shorter than the width, one copy each.
awk 'BEGIN { for (n = 0; n < 20000; n++) printf "Line %d of a list, short enough.\r\n", n }' \
  >"$work/short-block.txt"
repeat_to_size "$work/short-block.txt" "$work/short.txt"
# Unix prose as people write it: the sample's paragraphs, headings and short lines.
repeat_to_size "$(dirname "$0")/../samples/harbour.txt" "$work/prose.txt"
: >"$work/empty.txt"

# The instructions of one whole process, its input on standard input.
instructions() {
  local input=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" 2>&1 >/dev/null |
    awk '/Collected :/ { print $NF }'
}

start_up=$(instructions "$work/empty.txt" "$rewrap" - "/C=$width")
fold_start_up=$(instructions "$work/empty.txt" fold -s -w "$width")
per_byte() {  # instructions start-up file
  awk -v n="$1" -v s="$2" -v b="$(stat -c %s "$3")" 'BEGIN { printf "%.2f", (n - s) / b }'
}

echo
echo "Instructions a byte, rewrap - /C=$width (start-up of $start_up taken off):"
printf '  %-34s %8s %10s\n' "text" "rewrap" "fold -s"
for kind in "dos DOS text in ASCII, long lines" "lf its LF twin" \
  "accents accents throughout (LF)" "cjk CJK and emoji (LF)" "short short DOS lines" \
  "prose Unix prose as it is"; do
  name=${kind%% *}
  label=${kind#* }
  file="$work/$name.txt"
  ours=$(per_byte "$(instructions "$file" "$rewrap" - "/C=$width")" "$start_up" "$file")
  theirs=""
  case $name in
    lf | accents | cjk | prose)
      theirs=$(per_byte "$(instructions "$file" fold -s -w "$width")" "$fold_start_up" "$file") ;;
  esac
  printf '  %-34s %8s %10s\n' "$label" "$ours" "$theirs"
done
