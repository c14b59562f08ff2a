#!/usr/bin/env bash
# Makes the README's pictures from a real terminal: rewrap on the sample in tmux, the
# title screen and then the summary captured with their colours and drawn to PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

scripts/setup.sh
scripts/setup.sh python3-pil  # the pictures are drawn with PIL
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DREWRAP_TESTS=OFF >/dev/null
cmake --build build/release --target rewrap >/dev/null

work=$(mktemp -d)
socket="rewrap-pictures-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cp samples/harbour.txt "$work/"
tmux -L "$socket" -f /dev/null new-session -d -s pictures -x 80 -y 25 \
  "cd '$work' && env TERM=xterm-256color LANG=C.UTF-8 PS1='$ ' sh -c 'echo \"\$ rewrap harbour.txt\"; '$top/build/release/rewrap' harbour.txt; exec sleep 60'"

wait_for() {
  for _ in $(seq 100); do
    tmux -L "$socket" capture-pane -p -t pictures | grep -q "$1" && return 0
    sleep 0.1
  done
  echo "the screen never showed: $1" >&2
  exit 1
}

wait_for "to begin"
sleep 0.3
tmux -L "$socket" capture-pane -p -e -t pictures > "$work/title.txt"
key=$(tmux -L "$socket" capture-pane -p -t pictures | sed -n 24p | grep -o -E 'Enter|F(10|[1-9])' | tail -1)
tmux -L "$socket" send-keys -t pictures "$key"
wait_for "lines written"
sleep 0.3
tmux -L "$socket" capture-pane -p -e -t pictures > "$work/summary.txt"
/usr/bin/python3 scripts/render_capture.py "$work/title.txt" doc/title-screen.png 80 25
/usr/bin/python3 scripts/render_capture.py "$work/summary.txt" doc/summary.png 80 12
echo "wrote doc/title-screen.png and doc/summary.png"
