#!/usr/bin/env bash
# The viewer's CPU use in a real X window (Xvfb, so OpenGL runs in software):
# left alone once the world has settled, then with D held down. Prints the
# share of one core each phase took, from the process's own CPU clock.
# Usage: tools/idle_cpu.sh PATH-TO-VIEWER [SECONDS]
set -uo pipefail

viewer=${1:?usage: idle_cpu.sh PATH-TO-VIEWER [SECONDS]}
seconds=${2:-10}
[[ -x "$viewer" ]] || { echo "error: no viewer at $viewer" >&2; exit 1; }
title="Q U O R V E N"
width=1920
height=1080

source "$(dirname "${BASH_SOURCE[0]}")/../tests/window/harness.sh"
# A measurement rather than a scenario: a step that cannot be taken ends it
# with an error and the viewer's last words.
give_up() {
  echo "error: $1" >&2
  [[ -f "$work/viewer.err" ]] && tail -n 20 "$work/viewer.err" | sed 's/^/viewer stderr: /' >&2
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

start_xvfb
start_viewer
focus_window

# Settled: every user build answered, then nothing on the screen changing for
# two seconds, so that no background work of the start is measured.
builds_answered() { [[ $(status_line) == *" 0 pending ubs" ]]; }
wait_until 60 builds_answered || give_up "the world did not settle: $(status_line)"
settled_shot "$work/settled.png" root 2 || give_up "the picture did not settle"

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
measure "idle"
xdotool keydown d
measure "holding D"
xdotool keyup d
