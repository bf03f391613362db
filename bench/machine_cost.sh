#!/usr/bin/env bash
# The program's cost on the machine, as a user without a GPU sees it: under
# Xvfb, with no extra environment, for SECONDS (default 30) each on the
# selection screen, the high-score boards, the opening animation, a paused
# game, the boxes (a game's start box, the abort box over a game in play,
# name entry waiting for a name) and each of the six games in play
# (SCREENS=boxes: the boxes alone), then game 1 with the pointer moving all
# the time, and the floor: what a sleep and one small present cost at least
# (bench/wake_bench). For each it prints the program's
# and the X server's share of one core (from /proc), the presents a second,
# the program's CPU time per present and its peak resident memory.
#   [SHOTS=folder] [SCREENS=all|boxes] bench/machine_cost.sh [build/zorvex] [SECONDS]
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

# Scores stay out of the user's folder; the program counts its presents.
XDG_DATA_HOME="$work/data" ZORVEX_PRESENTS="$work/presents" "$program" >"$work/log" 2>&1 &
pid=$!
sleep 2
window=$(xdotool search --sync --pid "$pid" | head -1)
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus "$window"
# CPU time in nanoseconds, summed over a process's threads (the scheduler's
# own count: /proc/PID/stat counts in 10 ms ticks, too coarse for 0.1 %).
ticks=1000000000

cpu_ticks() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
presents() { [[ -s "$work/presents" ]] && od -An -tu8 "$work/presents" | tr -d ' ' || echo 0; }
# Runs DRIVER (or sleeps) for SECS seconds and adds the ticks of the program
# and of the X server, its presents and the time taken to the running sums.
sum_ticks=0 sum_xticks=0 sum_presents=0 sum_time=0
run_for() {
  local secs=$1 driver=${2:-}
  local before xbefore pbefore start
  before=$(cpu_ticks "$pid")
  xbefore=$(cpu_ticks "$xpid")
  pbefore=$(presents)
  start=$(date +%s.%N)
  if [[ -n "$driver" ]]; then
    local end=$(( $(date +%s) + secs ))
    while (( $(date +%s) < end )); do $driver; done
  else
    sleep "$secs"
  fi
  sum_ticks=$(( sum_ticks + $(cpu_ticks "$pid") - before ))
  sum_xticks=$(( sum_xticks + $(cpu_ticks "$xpid") - xbefore ))
  sum_presents=$(( sum_presents + $(presents) - pbefore ))
  sum_time=$(awk -v t="$sum_time" -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print t + b - a }')
}
report() {
  # SHOTS=<folder>: a picture of each screen as it was measured, to look at.
  if [[ -n "${SHOTS:-}" ]] && command -v import >/dev/null; then
    import -window root "$SHOTS/${1// /_}.png" 2>/dev/null || true
  fi
  local peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  awk -v n="$1" -v d="$sum_ticks" -v x="$sum_xticks" -v f="$sum_presents" -v t="$ticks" \
    -v s="$sum_time" -v p="$peak" 'BEGIN {
      per = f > 0 ? sprintf("%6.0f us", 1e6 * d / t / f) : "     - us"
      printf "%-18s program %5.2f %%  X server %5.2f %%  %5.1f presents/s  %s per present  peak %5.1f MB\n",
             n, 100 * d / t / s, 100 * x / t / s, f / s, per, p / 1024 }'
  sum_ticks=0 sum_xticks=0 sum_presents=0 sum_time=0
}
measure() {
  run_for "$seconds" "${2:-}"
  report "$1"
}
# In play, the player moves and throws now and then.
play_a_little() {
  xdotool mousemove --window "$window" $((70 + RANDOM % 500)) $((80 + RANDOM % 310)) click 1
  sleep 0.4
}
# Or keeps the pointer moving, as a child does: a move every 20 ms (half a
# second of them per call) along a zigzag over the field.
keep_moving() {
  local moves=() i x y
  for i in $(seq 25); do
    x=$((120 + (i * 16 + RANDOM % 8) % 400))
    y=$((120 + (i % 5) * 50 + RANDOM % 20))
    moves+=(mousemove --window "$window" "$x" "$y" sleep 0.02)
  done
  xdotool "${moves[@]}"
}

# The selection screen shows white panels at fixed places of its board
# (61, 67), or (108, 103) under the fourth frame; the opening animation and
# the high-score boards have no white there.
on_selection_screen() {
  local shot=$work/look.png ox oy
  import -window "$window" "$shot" 2>/dev/null || return 1
  for origin in "61 67" "108 103"; do
    read -r ox oy <<<"$origin"
    local all=1 px
    for point in "50 150" "360 150" "50 247" "360 247" "200 100"; do
      read -r px py <<<"$point"
      [[ "$(convert "$shot" -format "%[pixel:p{$((ox + px)),$((oy + py))}]" info:)" == "srgb(255,255,255)" ]] ||
        { all=0; break; }
    done
    (( all )) && return 0
  done
  return 1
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
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
screens=${SCREENS:-all}
if [[ "$screens" == all ]]; then
run_for $(( seconds / 2 ))
xdotool key --window "$window" Return
sleep 1
xdotool key --window "$window" Escape
sleep 1
to_selection_screen
sleep 1
run_for $(( seconds - seconds / 2 ))
report "selection screen"
# The boards stand for 15 s by themselves; closing them starts the opening
# animation (about 37 s long).
xdotool key --window "$window" Return
sleep 1
run_for 12
report "boards"
xdotool key --window "$window" Escape
sleep 1
run_for $(( seconds < 30 ? seconds : 30 ))
report "opening animation"
to_selection_screen
fi
# Back to the selection screen from a game: abort it (Escape, or the wave
# box's cancel first) and answer yes, or go on from the game-over box, then
# close the boards that follow.
leave_game() {
  local try key
  for try in $(seq 8); do
    for key in Escape y Return; do
      on_selection_screen && return 0
      xdotool key --window "$window" "$key"
      sleep 0.7
    done
  done
  to_selection_screen
}
start_game() {
  local try
  for try in $(seq 5); do
    xdotool key --window "$window" "$1"
    sleep 1
    on_selection_screen || break
    (( try == 5 )) && { echo "game $2 did not start"; [[ -n "${SHOTS:-}" ]] && import -window root "$SHOTS/failed.png"; exit 1; }
  done
  # With a third word the start box is left standing.
  [[ -n "${3:-}" ]] && return 0
  xdotool key --window "$window" Return
  sleep 0.5
}
# The name entry box (398 x 228, centred as the boards are): grey at its
# corner and at its foot, the name field white.
on_name_entry() {
  local shot=$work/look.png ox oy
  import -window "$window" "$shot" 2>/dev/null || return 1
  for origin in "118 124" "165 160"; do
    read -r ox oy <<<"$origin"
    [[ "$(convert "$shot" -format "%[pixel:p{$((ox + 5)),$((oy + 5))}]" info:)" == "srgb(192,192,192)" ]] &&
      [[ "$(convert "$shot" -format "%[pixel:p{$((ox + 390)),$((oy + 220))}]" info:)" == "srgb(192,192,192)" ]] &&
      [[ "$(convert "$shot" -format "%[pixel:p{$((ox + 300)),$((oy + 126))}]" info:)" == "srgb(255,255,255)" ]] &&
      return 0
  done
  return 1
}
# Plays Fume Snakes until a game ends on a score that earns a name (the lists
# start empty, so any score does); Return goes on from the game-over box.
to_name_entry() {
  local try i
  for try in 1 2 3; do
    start_game "${keys[0]}" 1
    for i in $(seq 60); do
      play_a_little
      (( i % 4 == 0 )) || continue
      on_name_entry && return 0
      xdotool key --window "$window" Return
      sleep 0.3
      on_name_entry && return 0
      on_selection_screen && break
    done
    leave_game
  done
  return 1
}
keys=(f b n s v d)
# The boxes: a game's start box standing, the abort box over a game in play
# (the game stands still under it), the name entry waiting for a name (its
# caret blinking).
start_game "${keys[0]}" 1 nostart
measure "game 1 start box"
xdotool key --window "$window" Return
sleep 1
xdotool key --window "$window" Escape
sleep 0.5
measure "abort box over game 1"
leave_game
if to_name_entry; then
  measure "name entry waiting"
  xdotool type --window "$window" "bench"
  xdotool key --window "$window" Return
  sleep 1
  leave_game
else
  echo "name entry waiting: no game ended on a score"
fi
[[ "$screens" == boxes ]] && { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"; exit 0; }
# A random hand loses a game within some 15 to 30 s, so each game is played
# in three fresh starts of a third of the time each: what is measured is the
# game in play, not its game-over box.
for game in 1 2 3 4 5 6; do
  if (( game == 1 )); then
    start_game "${keys[0]}" 1
    xdotool key --window "$window" space
    sleep 0.5
    measure "game 1 paused"
    leave_game
  fi
  for part in 1 2 3; do
    start_game "${keys[game - 1]}" "$game"
    run_for $(( (seconds + 2) / 3 )) play_a_little
    if (( part == 3 )) && [[ -n "${SHOTS:-}" ]]; then
      import -window root "$SHOTS/game_${game}_in_play_at_its_end.png" 2>/dev/null || true
    fi
    leave_game
  done
  report "game $game in play"
done
# Game 1 again, the pointer never still (each move ends the wait of a loop
# that wakes for input).
for part in 1 2 3; do
  start_game "${keys[0]}" 1
  run_for $(( (seconds + 2) / 3 )) keep_moving
  leave_game
done
report "game 1, moving"
# What any frame costs at least when the loop sleeps between frames: the
# sleep alone, and the sleep with one square presented (CPU per pass).
floor=$(dirname "$program")/bench/wake_bench
if [[ -x "$floor" ]]; then
  "$floor" --benchmark_min_time=3 2>/dev/null | awk '/^BM_/ {
    sub("/real_time", "", $1); printf "floor %-26s %8s us CPU per pass\n", $1, $4 }'
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
grep -m1 "renderer:" "$work/log" || true
