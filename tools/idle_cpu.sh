#!/usr/bin/env bash
# The viewer's CPU use in a real X window (Xvfb, so OpenGL runs in software):
# left alone once the world has settled, then with D held down. Prints the
# share of one core each phase took, from the process's own CPU clock.
# Usage: tools/idle_cpu.sh PATH-TO-VIEWER [SECONDS]
set -uo pipefail

viewer=${1:?usage: idle_cpu.sh PATH-TO-VIEWER [SECONDS]}
seconds=${2:-10}
[[ -x "$viewer" ]] || { echo "error: no viewer at $viewer" >&2; exit 1; }
viewer=$(realpath "$viewer")
title="Q U O R V E N"

work=$(mktemp -d)
xvfb_pid=""
viewer_pid=""
cleanup() {
  [[ -n "$viewer_pid" ]] && kill "$viewer_pid" 2>/dev/null && wait "$viewer_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
die() {
  echo "error: $1" >&2
  exit 1
}

# The process's user and system time in clock ticks (fields 14 and 15 of
# /proc/PID/stat, counted after the parenthesised command name).
cpu_ticks() { sed 's/.*) //' "/proc/$viewer_pid/stat" | awk '{ print $12 + $13 }'; }
ticks_per_second=$(getconf CLK_TCK)
# measure NAME: the share of a core over the next `seconds` seconds.
measure() {
  local start_ticks end_ticks start_ns end_ns
  start_ticks=$(cpu_ticks)
  start_ns=$(date +%s%N)
  sleep "$seconds"
  end_ticks=$(cpu_ticks)
  end_ns=$(date +%s%N)
  awk -v name="$1" -v t=$((end_ticks - start_ticks)) -v hz="$ticks_per_second" -v ns=$((end_ns - start_ns)) \
    'BEGIN { printf "%s: %.1f %% of a core over %.1f s\n", name, 100 * t / hz / (ns / 1e9), ns / 1e9 }'
}

Xvfb -displayfd 3 -screen 0 1920x1080x24 -ardelay 30000 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || die "Xvfb did not start: $(cat "$work/xvfb.err")"
export DISPLAY=":$(head -n1 "$work/display")"
export SDL_VIDEODRIVER=x11

(cd "$work" && exec "$viewer" >"$work/viewer.out" 2>"$work/viewer.err") &
viewer_pid=$!
window=$(timeout 30 xdotool search --sync --name "$title" | head -n1)
[[ -n "$window" ]] || die "no window named \"$title\" appeared: $(cat "$work/viewer.err")"
xdotool windowfocus "$window"

# Settled: every user build answered, then a few seconds more for the far
# view's background work to finish.
status() { xprop -id "$window" _QUORVEN_STATUS 2>/dev/null | sed -n 's/.* = "\(.*\)"$/\1/p'; }
for _ in $(seq 60); do
  [[ $(status) == *" 0 pending ubs" ]] && break
  sleep 0.5
done
[[ $(status) == *" 0 pending ubs" ]] || die "the world did not settle: $(status)"
sleep 3

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
measure "idle"
xdotool keydown d
measure "holding D"
xdotool keyup d
