#!/usr/bin/env bash
# The viewer under random input in a real X window: keys, held keys, drags
# and wheel notches for a fixed time (CHAOS_SECONDS, 40 by default). At the
# end the viewer must still run, hold a bounded number of chunks, have kept
# its memory flat, and quit on Escape with status 0.
# Usage: chaos_test.sh PATH-TO-VIEWER [SEED]
set -uo pipefail

viewer=$(realpath "${1:?usage: chaos_test.sh PATH-TO-VIEWER [SEED]}")
seed=${2:-$(date +%s)}
seconds=${CHAOS_SECONDS:-40}
title="Q U O R V E N"
width=1920
height=1080
RANDOM=$seed
echo "seed $seed, $seconds s"

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

start_xvfb
start_viewer
focus_window

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$viewer_pid/status" 2>/dev/null; }
chunks() { status_line | sed -n 's/^\([0-9]*\) chunks.*/\1/p'; }
alive() { kill -0 "$viewer_pid" 2>/dev/null; }

taps=(a d w s z x i j k l g F3 F5 F11 F12 Shift_L+d Shift_L+w Shift_L+l Shift_L+j)
holds=(a d w s z x Shift_L)
pick() { local -n list=$1; echo "${list[RANDOM % ${#list[@]}]}"; }
point() { echo "$((RANDOM % width)) $((RANDOM % height))"; }

start=$SECONDS
samples=()
max_chunks=0
next_sample=$((start + 5))
actions=0
while ((SECONDS - start < seconds)); do
  alive || break
  case $((RANDOM % 10)) in
    0 | 1 | 2) xdotool key "$(pick taps)" ;;
    3 | 4)
      held=$(pick holds)
      xdotool keydown "$held"
      sleep "0.$((RANDOM % 5))"
      xdotool keyup "$held"
      ;;
    5 | 6)
      xdotool mousemove $(point) mousedown 1
      for _ in 1 2 3; do xdotool mousemove $(point); done
      xdotool mouseup 1
      ;;
    *)
      xdotool mousemove $(point)
      for _ in $(seq $((RANDOM % 4 + 1))); do xdotool click $((RANDOM % 2 + 4)); done
      ;;
  esac
  actions=$((actions + 1))
  sleep 0.05
  if ((SECONDS >= next_sample)); then
    samples+=("$(rss_kib)")
    n=$(chunks)
    ((${n:-0} > max_chunks)) && max_chunks=${n:-0}
    next_sample=$((SECONDS + 5))
  fi
done
# Let go of anything the last action may have left held, then let it settle:
# the status line the same for four reads in a row, nothing pending.
for key in "${holds[@]}"; do xdotool keyup "$key"; done
xdotool mouseup 1
last_status=""
same_reads=0
world_settled() {
  alive || return 0
  local now
  now=$(status_line)
  if [[ -n "$now" && "$now" == "$last_status" ]]; then same_reads=$((same_reads + 1)); else same_reads=0; fi
  last_status=$now
  [[ $same_reads -ge 3 && "$now" == *" 0 pending ubs" ]]
}
wait_until 60 world_settled

check "the viewer is alive after $actions random actions" alive
final=$(chunks)
check "the chunk count stays within what streaming and despawning allow (final ${final:-none}, peak $max_chunks)" \
  awk -v f="${final:-0}" -v p="$max_chunks" 'BEGIN { exit !(f >= 160 && p <= 600) }'
samples+=("$(rss_kib)")
echo "resident KiB every 5 s: ${samples[*]}"
# Memory is flat when the second half of the run needs no more than the first
# half did, give or take a quarter, beyond what the far view may still fill:
# its picture cache up to its budget, and as much again for the textures that
# software OpenGL keeps in the process. A leak grows past that; a cache stops.
far_view_fill_kib=$((2 * 128 * 1024))
half=$((${#samples[@]} / 2))
first_peak=0
second_peak=0
for i in "${!samples[@]}"; do
  value=${samples[$i]:-0}
  if ((i < half)); then
    ((value > first_peak)) && first_peak=$value
  else
    ((value > second_peak)) && second_peak=$value
  fi
done
check "memory stays flat (peak $first_peak KiB in the first half, $second_peak KiB in the second)" \
  awk -v a="$first_peak" -v b="$second_peak" -v c="$far_view_fill_kib" 'BEGIN { exit !(a > 0 && b <= a * 1.25 + c) }'

quit_viewer 10
check "Escape ends the viewer with status 0 (status: ${viewer_status:-still running})" test "$viewer_status" = 0
check "nothing alarming on stderr" bash -c "! grep -Eq 'AddressSanitizer|runtime error|LeakSanitizer|Assertion|error:' '$work/viewer.err'"
finish
