#!/usr/bin/env bash
# Draws the layers of the program from its own includes: every source file under src/
# belongs to the library whose CMake lists it (or, unlisted, to its folder's module), and
# each include of a header of another library is an arrow to it. A library stands one
# layer above the highest it includes. With --check FILE, the picture must be the one in
# FILE between the lines "<!-- layers -->" and "<!-- /layers -->"; an include that makes a
# cycle fails either way.
set -euo pipefail
cd "$(dirname "$0")/.."

# "file unit" for every file a library's CMake block names: sources relative to the
# CMakeLists' folder, exposed headers relative to src/.
units_of_cmake() {
  find src -name CMakeLists.txt | sort | while read -r cmake; do
    awk -v dir="$(dirname "$cmake")" '
      function take(token) {
        gsub(/[()]/, "", token)
        if (token ~ /\.cpp$/) print dir "/" token, unit
        else if (token ~ /\.hpp$/) print "src/" token, unit
      }
      /^[ \t]*(add_library|add_executable|target_sources|rewrap_expose_headers)\(/ {
        line = $0
        sub(/^[^(]*\(/, "", line)
        split(line, words, /[ \t]+/)
        unit = words[1]
        sub(/^rewrap_/, "", unit)
        open = 1
        for (i = 2; i in words; ++i) take(words[i])
        if (line ~ /\)/) open = 0
        next
      }
      open { for (i = 1; i <= NF; ++i) take($i); if ($0 ~ /\)/) open = 0 }
    ' "$cmake"
  done
}

declare -A unit_of
while read -r file unit; do unit_of[$file]=$unit; done < <(units_of_cmake)
unit() {
  local file=$1
  if [[ -n ${unit_of[$file]:-} ]]; then echo "${unit_of[$file]}"; return; fi
  local rest=${file#src/}
  [[ $rest == platform/* ]] && rest=${rest#platform/}
  echo "${rest%%/*}"
}

# The arrows, "from to", each once.
arrows=$(
  find src -name '*.cpp' -o -name '*.hpp' | sort | while read -r file; do
    from=$(unit "$file")
    sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file" | while read -r header; do
      # A header by its path under src/, or beside the file that includes it.
      if [[ -f src/$header ]]; then
        to=$(unit "src/$header")
      elif [[ -f $(dirname "$file")/$header ]]; then
        to=$(unit "$(dirname "$file")/$header")
      else
        continue
      fi
      [[ $from != "$to" ]] && echo "$from $to"
    done
  done | sort -u
)

# Layers: a library with no arrows is layer 0; each other one above the highest it has
# an arrow to. A cycle leaves libraries without a layer.
picture=$(echo "$arrows" | awk '
  { to[$1] = to[$1] " " $2; units[$1]; units[$2] }
  END {
    for (changed = 1; changed;) {
      changed = 0
      for (u in units) {
        if (u in layer) continue
        n = split(to[u], t, " "); top = -1; ready = 1
        for (i = 1; i <= n; ++i) {
          if (!(t[i] in layer)) { ready = 0; break }
          if (layer[t[i]] > top) top = layer[t[i]]
        }
        if (ready) { layer[u] = top + 1; changed = 1 }
      }
    }
    for (u in units) if (!(u in layer)) { print "cycle through " u > "/dev/stderr"; failed = 1 }
    if (failed) exit 1
    for (u in units) {
      n = split(to[u], t, " ")
      line = ""
      for (i = 1; i <= n; ++i) line = line " " t[i]
      printf "%d %s%s\n", layer[u], u, line
    }
  }' | sort -k1,1nr -k2,2 | awk '
  { arrows = ""; for (i = 3; i <= NF; ++i) arrows = arrows (i > 3 ? ", " : "") $i
    line = sprintf("layer %d  %-18s%s", $1, $2, arrows == "" ? "" : "-> " arrows)
    sub(/ +$/, "", line)
    print line }')

if [[ ${1:-} == --check ]]; then
  shown=$(sed -n '/^<!-- layers -->$/,/^<!-- \/layers -->$/p' "$2" | sed '1,2d;$d' | sed '$d')
  if [[ $shown != "$picture" ]]; then
    echo "The layers in $2 are not the includes' (scripts/layers.sh draws them):"
    diff <(echo "$shown") <(echo "$picture") || true
    exit 1
  fi
  exit 0
fi
echo "$picture"
