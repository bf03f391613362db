#!/usr/bin/env bash
# The program's cost on the machine, as a user without a GPU sees it: under
# Xvfb, with no extra environment, for SECONDS (default 30) each on the
# selection screen, a paused game of Fume Snakes and Fume Snakes in play, it
# prints the share of one core (from /proc) and the peak resident memory.
#   bench/machine_cost.sh [build/zorvex] [SECONDS]
set -euo pipefail
program=$(realpath "${1:-build/zorvex}")
seconds=${2:-30}
command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
  { echo "needs Xvfb and xdotool (tools/setup check)"; exit 1; }

work=$(mktemp -d)
cleanup() {
  [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null || true
  [[ -n "${xpid:-}" ]] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

# Scores stay out of the user's folder.
XDG_DATA_HOME="$work/data" "$program" >"$work/log" 2>&1 &
pid=$!
sleep 2
window=$(xdotool search --sync --pid "$pid" | head -1)
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus "$window"
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
measure() {
  local name=$1 driver=${2:-}
  local before after
  before=$(cpu_ticks)
  local start=$(date +%s.%N)
  if [[ -n "$driver" ]]; then
    local end=$(( $(date +%s) + seconds ))
    while (( $(date +%s) < end )); do $driver; done
  else
    sleep "$seconds"
  fi
  after=$(cpu_ticks)
  local stop=$(date +%s.%N)
  local peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  awk -v n="$name" -v d=$((after - before)) -v t="$ticks" -v a="$start" -v b="$stop" -v p="$peak" \
    'BEGIN { printf "%-22s %5.1f %% of a core   peak %5.1f MB\n", n, 100 * d / t / (b - a), p / 1024 }'
}
# In play, the player moves and throws now and then.
play_a_little() {
  xdotool mousemove --window "$window" 100 $((150 + RANDOM % 200)) click 1
  sleep 0.4
}

# The opening animation first: Return skips it to the selection screen (a
# first click gives the window the keyboard).
xdotool mousemove --window "$window" 5 5 click 1
xdotool key --window "$window" Return
sleep 1
measure "selection screen"
xdotool key --window "$window" f
sleep 1
xdotool key --window "$window" Return
sleep 0.5
xdotool key --window "$window" space
sleep 0.5
measure "game 1 paused"
xdotool key --window "$window" space
sleep 0.5
measure "game 1 in play" play_a_little
grep -m1 "renderer:" "$work/log" || true
