#!/usr/bin/env bash
# Zoomed out in a real X window (Xvfb at 1920 x 1080), the streamed chunks in
# the middle of the screen must look like the far view around them: as
# smooth, not a grainy rectangle. Smoothness is measured as high-frequency
# energy, the mean absolute difference (in 8-bit levels) between a part of
# the screenshot and its 3 x 3 box average, read with ImageMagick; inside the
# streamed window it may be at most 1.3 times that of the far view beside it.
# The wheel zooms about the pointer, kept in the middle of the screen, 1.25
# times a notch.
# Usage: zoom_test.sh PATH-TO-VIEWER [NOTCHES...]   (default: 6 and 10 notches,
# scales 3.8 and 9.3)
set -uo pipefail

viewer=${1:?usage: zoom_test.sh PATH-TO-VIEWER [NOTCHES...]}
shift
notches_list=("$@")
[[ ${#notches_list[@]} -gt 0 ]] || notches_list=(6 10)
title="Q U O R V E N"
width=1920
height=1080
bound=1.3

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

start_xvfb

start_viewer
focus_window
xdotool mousemove $((width / 2)) $((height / 2))

# The atlas loads in the background: wait for the first picture of tiles.
tiles_shown() {
  import -window root "$work/start.png" &&
    [[ $(convert "$work/start.png" -crop "${width}x$((height - 120))+0+120" +repage -format '%k' info:) -ge 32 ]]
}
wait_until 30 tiles_shown || give_up "no tiles on the screen within 30 s"

energy() {  # energy IMAGE GEOMETRY: mean |picture - 3 x 3 box average| in 8-bit levels
  convert "$1" -crop "$2" +repage "$work/part.png"
  convert "$work/part.png" -statistic Mean 3x3 "$work/blur.png"
  compare -metric MAE "$work/part.png" "$work/blur.png" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/' |
    awk '{ printf "%.2f", $1 * 255 }'
}

zoomed=0
for notches in "${notches_list[@]}"; do
  xdotool click --repeat $((notches - zoomed)) --delay 30 5
  zoomed=$notches
  scale=$(awk -v n="$notches" 'BEGIN { printf "%.2f", 1.25 ^ n }')
  shot="$work/zoom-$notches.png"
  # Far-view tiles come from background threads: settled once nothing has
  # changed for two seconds.
  settled_shot "$shot" root 2 || give_up "the screen did not settle at scale $scale"
  [[ -n "${ZOOM_TEST_KEEP:-}" ]] && cp "$shot" "$ZOOM_TEST_KEEP-$notches.png"
  # The camera stays at its start, (0, 0) in camera space, in the middle of
  # the screen. Chunk edges lie at 256 k - 8 world units; the streamed window
  # spans 8 chunks to the left of the camera's and 7 to the right, 5 below
  # and 4 above. Inside: the window less 4 pixels on each side; beside it:
  # the far view left and right of it on the same rows.
  at_x() { awk -v w="$1" -v s="$scale" -v m=$((width / 2)) 'BEGIN { printf "%d", m + w / s + 0.5 }'; }
  at_y() { awk -v w="$1" -v s="$scale" -v m=$((height / 2)) 'BEGIN { printf "%d", m - w / s + 0.5 }'; }
  x0=$(at_x -2056) x1=$(at_x 2040) y0=$(at_y 1272) y1=$(at_y -1288)
  if [[ $x0 -lt 100 ]]; then
    echo "scale $scale: the streamed window covers the screen; no far view beside it"
    continue
  fi
  top=$((y0 < 120 ? 120 : y0))
  bottom=$((y1 > height ? height : y1))
  e_in=$(energy "$shot" "$((x1 - x0 - 8))x$((bottom - top - 8))+$((x0 + 4))+$((top + 4))")
  e_left=$(energy "$shot" "$((x0 - 4))x$((bottom - top))+0+$top")
  e_right=$(energy "$shot" "$((width - x1 - 4))x$((bottom - top))+$((x1 + 4))+$top")
  e_out=$(awk -v a="$e_left" -v b="$e_right" 'BEGIN { printf "%.2f", (a + b) / 2 }')
  ratio=$(awk -v a="$e_in" -v b="$e_out" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 99) }')
  check "scale $scale: the streamed window is as smooth as the far view (energy $e_in inside, $e_out outside, ratio $ratio)" \
    awk -v r="$ratio" -v b="$bound" 'BEGIN { exit !(r != "" && r + 0 <= b + 0) }'
done

quit_viewer 5
check "Escape ends the viewer (status: ${viewer_status:-still running})" test "$viewer_status" = 0
finish
