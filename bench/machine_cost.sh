#!/usr/bin/env bash
# The program's cost on the machine, as a user without a GPU sees it: under
# Xvfb, with no extra environment, for SECONDS (default 30) each on the
# selection screen, a paused game of Fume Snakes and Fume Snakes in play, it
# prints the share of one core (from /proc) and the peak resident memory.
#   [SHOTS=folder] bench/machine_cost.sh [build/zorvex] [SECONDS]
set -euo pipefail
program=$(realpath "${1:-build/zorvex}")
seconds=${2:-30}
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null ||
  { echo "needs Xvfb, xdotool and ImageMagick (tools/setup check)"; exit 1; }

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
# Runs DRIVER (or sleeps) for SECS seconds and adds the ticks and the time
# taken to the running sums.
sum_ticks=0 sum_time=0
run_for() {
  local secs=$1 driver=${2:-}
  local before start
  before=$(cpu_ticks)
  start=$(date +%s.%N)
  if [[ -n "$driver" ]]; then
    local end=$(( $(date +%s) + secs ))
    while (( $(date +%s) < end )); do $driver; done
  else
    sleep "$secs"
  fi
  sum_ticks=$(( sum_ticks + $(cpu_ticks) - before ))
  sum_time=$(awk -v t="$sum_time" -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print t + b - a }')
}
report() {
  # SHOTS=<folder>: a picture of each screen as it was measured, to look at.
  if [[ -n "${SHOTS:-}" ]] && command -v import >/dev/null; then
    import -window root "$SHOTS/${1// /_}.png" 2>/dev/null || true
  fi
  local peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  awk -v n="$1" -v d="$sum_ticks" -v t="$ticks" -v s="$sum_time" -v p="$peak" \
    'BEGIN { printf "%-22s %5.1f %% of a core   peak %5.1f MB\n", n, 100 * d / t / s, p / 1024 }'
  sum_ticks=0 sum_time=0
}
measure() {
  run_for "$seconds" "${2:-}"
  report "$1"
}
# In play, the player moves and throws now and then.
play_a_little() {
  xdotool mousemove --window "$window" 100 $((150 + RANDOM % 200)) click 1
  sleep 0.4
}

# The share of the window's pixels in one colour.
share_of() {
  import -window "$window" png:- 2>/dev/null |
    convert - -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:mean]' info:
}
# The selection screen shows its white panels on the board's colour; the
# opening animation has neither, the high-score boards hardly any white.
on_selection_screen() {
  awk -v w="$(share_of white)" -v b="$(share_of 'rgb(255,204,153)')" 'BEGIN { exit !(w > 0.08 && b > 0.2) }'
}

# The opening animation comes first, and again after the boards the
# selection screen called up: Return skips it to the selection screen (a
# first click gives the window the keyboard). Keys sent before the window
# takes them are lost, so the screen is looked at until it is there.
to_selection_screen() {
  local try
  for try in $(seq 10); do
    on_selection_screen && return 0
    xdotool mousemove --window "$window" 5 5 click 1
    xdotool key --window "$window" Return
    sleep 1
  done
  echo "the selection screen did not come"
  exit 1
}
to_selection_screen
# After 30 idle seconds the selection screen shows the high scores by itself,
# so it is measured in two halves with the boards called up and closed
# between them (and the opening animation they lead to skipped), which
# starts its idle time afresh.
run_for $(( seconds / 2 ))
xdotool key --window "$window" Return
sleep 1
xdotool key --window "$window" Escape
sleep 1
to_selection_screen
sleep 1
run_for $(( seconds - seconds / 2 ))
report "selection screen"
for try in $(seq 5); do
  xdotool key --window "$window" f
  sleep 1
  on_selection_screen || break
  (( try == 5 )) && { echo "game 1 did not start"; exit 1; }
done
xdotool key --window "$window" Return
sleep 0.5
xdotool key --window "$window" space
sleep 0.5
measure "game 1 paused"
xdotool key --window "$window" space
sleep 0.5
measure "game 1 in play" play_a_little
grep -m1 "renderer:" "$work/log" || true
