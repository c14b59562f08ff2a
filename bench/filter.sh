#!/usr/bin/env bash
# The filter mode against the other filters, as whole processes on equal terms: each
# reads a generated text from a file on standard input and writes to a file, so none
# pays for a backup or a sync. Times `rewrap -` on the DOS text (CR LF ends) and
# `rewrap - /U` on its LF twin, and fold -s, fmt and par (when installed) on the LF
# twin, best of several rounds in wall and in CPU time (user + system); then the filter's
# peak memory through a pipe on a 1 MB text, the whole text and a text of 1 MB lines,
# which must be the same within 1 MiB (exit status 1 when not).
#   bench/filter.sh REWRAP [--mb N] [--rounds N]   (other arguments are left alone)
# Needs GNU time (/usr/bin/time, for the peak memory) and about 4 times the text's size free in $TMPDIR.
set -euo pipefail

rewrap=$(realpath "$1")
shift
megabytes=200
rounds=5
while [ $# -gt 0 ]; do
  case $1 in
    --mb) megabytes=$2; shift ;;
    --rounds) rounds=$2; shift ;;
  esac
  shift
done
# How rewrap is told that the LF text is Unix text; empty once it sees that itself.
unix_switch=${UNIX_SWITCH-/U}
width=78

work=$(mktemp -d "${TMPDIR:-/tmp}/rewrap-filter.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Lines of every length, from 0 to about 700 characters, words of 1 to 12 letters, a
# sentence end now and then; the same text every time (a fixed seed).
generate_block() {
  awk -v lines="$1" -v line_end="$2" 'BEGIN {
    seed = 12345
    for (n = 0; n < lines; n++) {
      seed = (seed * 1103515245 + 12345) % 2147483648
      length_wanted = seed % 4 == 0 ? (seed % 700) : (seed % 70)
      line = ""
      while (length(line) < length_wanted) {
        seed = (seed * 1103515245 + 12345) % 2147483648
        word = substr("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", seed % 26 + 1, seed % 12 + 1)
        if (seed % 17 == 0) word = word "."
        line = line == "" ? word : line " " word
      }
      printf "%s%s", line, line_end
    }
  }'
}

# $3 megabytes of the block $1, then nothing more: the text's file $2.
repeat_to_size() {
  local block=$1 file=$2 bytes=$(($3 * 1000 * 1000))
  : >"$file"
  while [ "$(stat -c %s "$file")" -lt "$bytes" ]; do cat "$block" >>"$file"; done
  truncate -s "$bytes" "$file"
}

echo "Generating ${megabytes} MB of DOS text and its LF twin in $work ..."
generate_block 40000 $'\r\n' >"$work/block.txt"
tr -d '\r' <"$work/block.txt" >"$work/block-lf.txt"
repeat_to_size "$work/block.txt" "$work/text.txt" "$megabytes"
repeat_to_size "$work/block-lf.txt" "$work/unix.txt" "$megabytes"

# One whole process: its input on standard input, its output to a file; prints
# "WALL CPU" in seconds, or nothing when it failed.
time_once() {
  local input=$1 TIMEFORMAT='%3R %3U %3S' status=0
  shift
  rm -f "$work/out.txt"
  { time "$@" <"$input" >"$work/out.txt" 2>/dev/null; } 2>"$work/time.txt" || status=$?
  [ "$status" -eq 0 ] && awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time.txt"
  return 0
}

# The best of the rounds, in wall time and in CPU time, each on its own.
best_of_rounds() {
  local input=$1 figures=""
  shift
  for _ in $(seq "$rounds"); do figures+="$(time_once "$input" "$@")"$'\n'; done
  awk 'NF == 2 { if (!n || $1 < wall) wall = $1; if (!n || $2 < cpu) cpu = $2; n++ }
       END { if (n) printf "%.3f %.3f\n", wall, cpu }' <<<"$figures"
}

# measure ID LABEL INPUT COMMAND...: the best figures go to wall[ID] and cpu[ID].
declare -A wall cpu label
measure() {
  local id=$1 input=$3 figures
  label[$id]=$2
  shift 3
  figures=$(best_of_rounds "$input" "$@")
  if [ -z "$figures" ]; then
    printf '  %-34s failed\n' "${label[$id]}"
  else
    wall[$id]=${figures% *}
    cpu[$id]=${figures#* }
    printf '  %-34s %8.3f s %8.3f s\n' "${label[$id]}" "${wall[$id]}" "${cpu[$id]}"
  fi
}

echo
echo "Whole processes, ${megabytes} MB, best of $rounds rounds:   time        CPU"
measure filter "rewrap - /C=$width" "$work/text.txt" "$rewrap" - "/C=$width"
# shellcheck disable=SC2086  # an empty switch is no word
measure unix "rewrap - $unix_switch /C=$width (LF)" "$work/unix.txt" "$rewrap" - $unix_switch "/C=$width"
measure fold "fold -s -w $width (LF)" "$work/unix.txt" fold -s -w "$width"
measure fmt "fmt -w $width (LF)" "$work/unix.txt" fmt -w "$width"
if command -v par >/dev/null; then
  measure par "par w$width (LF)" "$work/unix.txt" par "w$width"
else
  echo "  par                                not installed"
fi

ratio() {  # how many times the figure $1 is $2
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}
echo
echo "How many times as fast as each tool rewrap - is:                       time    CPU"
for tool in fold fmt par; do
  [ -n "${wall[$tool]:-}" ] || continue
  for against in filter unix; do
    [ -n "${wall[$against]:-}" ] || continue
    printf '  %-24s / %-32s %6s %6s\n' "${label[$tool]}" "${label[$against]}" \
      "$(ratio "${wall[$tool]}" "${wall[$against]}")" "$(ratio "${cpu[$tool]}" "${cpu[$against]}")"
  done
done

# Peak memory of the filter reading a pipe, in KiB.
peak_kib() {
  # shellcheck disable=SC2002  # a pipe on standard input, not the file
  cat "$1" | /usr/bin/time -f '%M' -o "$work/peak.txt" "$rewrap" - "/C=$width" >/dev/null
  cat "$work/peak.txt"
}
head -c 1000000 "$work/text.txt" >"$work/small.txt"
line=$(tr -d '\r\n' <"$work/block.txt")
line=${line:0:1024*1024-2}
for _ in $(seq 64); do printf '%s\r\n' "$line"; done >"$work/long.txt"
small=$(peak_kib "$work/small.txt")
whole=$(peak_kib "$work/text.txt")
long=$(peak_kib "$work/long.txt")
echo
echo "Peak memory of rewrap - through a pipe:"
printf '  %-34s %8s KiB\n' "1 MB" "$small" "${megabytes} MB" "$whole" "64 MB of 1 MB lines" "$long"
most=$(printf '%s\n' "$small" "$whole" "$long" | sort -n | tail -1)
least=$(printf '%s\n' "$small" "$whole" "$long" | sort -n | head -1)
if [ $((most - least)) -le 1024 ]; then
  echo "  target met: the same within 1 MiB (spread $((most - least)) KiB)"
else
  echo "  TARGET MISSED: the peaks spread $((most - least)) KiB, more than 1 MiB"
  exit 1
fi
