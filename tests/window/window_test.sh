#!/usr/bin/env bash
# The viewer in a real X window: Xvfb at 1920 x 1080, keys sent with xdotool,
# screenshots read with ImageMagick and held against quorven-map's picture of
# the same place of the world.
# Usage: window_test.sh PATH-TO-VIEWER PATH-TO-QUORVEN-MAP
set -uo pipefail

viewer=${1:?usage: window_test.sh PATH-TO-VIEWER PATH-TO-QUORVEN-MAP}
map_tool=${2:?usage: window_test.sh PATH-TO-VIEWER PATH-TO-QUORVEN-MAP}
title="Q U O R V E N"
width=1920
height=1080

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

# The world the viewer starts on. Camera chunk (0, 0) has the world tile
# origin below; chunk (i, j) covers 256 i - 8 .. 256 i + 248 pixels across
# and likewise upward, and the camera at (0, 0) sees x from -960 to 960 and y
# from -540 to 540.
start_x=$((0x40000000))
start_y=$((0x80d00000))
# The export covers chunks -12 .. 15 across and -3 .. 2 up: its pixel column 0
# is world x -3080, its row 0 world y 760. The start screen is the part at
# (2120, 220); a pan by d pixels to the right moves it to (2120 + d, 220).
export_png="$work/export.png"
"$map_tool" render $((start_x - 16 * 12)) $((start_y - 16 * 3)) 28 6 --out "$export_png" >"$work/export.log" 2>&1 &
export_pid=$!
screen_left=2120
screen_top=220

# Pixels of a screenshot that differ from the export at (left, top), the
# overlay line in the top-left corner aside. A channel may be one step off
# where the two round apart.
overlay_box="0,0 959,59"
differing_pixels() {  # differing_pixels SHOT LEFT
  convert "$1" \( "$export_png" -crop "${width}x${height}+$2+$screen_top" +repage \) \
    -fill black -draw "rectangle $overlay_box" -compose difference -composite \
    -channel RGB -separate -evaluate-sequence max -threshold 0.6% -format '%[fx:round(mean*w*h)]' info:
}
white_pixels() {  # white_pixels IMAGE GEOMETRY
  convert "$1" -crop "$2" +repage -fuzz 8% -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:
}
overlay_shown() {
  local corner far
  corner=$(white_pixels "$1" 800x60+0+0)
  far=$(white_pixels "$1" 800x60+$((width - 800))+$((height - 60)))
  [[ $corner -ge 300 && $far -lt $((corner / 10)) ]]
}

start_xvfb
start_viewer
focus_window

# The window's geometry as the X server sees it, and the window's state as
# SDL reports it: without a window manager, nothing else records full-screen.
eval "$(xdotool getwindowgeometry --shell "$window")"
check "the window covers the ${width} x ${height} screen" \
  test "$X,$Y,$WIDTH,$HEIGHT" = "0,0,$width,$height"
check "the window is full-screen ($(grep '^window: ' "$work/viewer.err"))" \
  test "$(grep -c "^window: $width x $height, full-screen$" "$work/viewer.err")" = 1
check "the video driver is logged once" test "$(grep -c '^video driver: x11$' "$work/viewer.err")" = 1

wait "$export_pid" || give_up "quorven-map render failed: $(cat "$work/export.log")"

# The atlas, the font and the user builds load in the background: wait for
# the screen that placement leaves.
shot="$work/start.png"
differing=""
start_screen_shown() {
  import -window root "$shot"
  differing=$(differing_pixels "$shot" $screen_left)
  [[ $differing == 0 ]] && overlay_shown "$shot"
}
wait_until 60 start_screen_shown
check "the start screen is the exported region, overlay aside ($differing pixels differ)" test "$differing" = 0
check "white overlay text in the top-left corner (white pixels: corner $(white_pixels "$shot" 800x60+0+0))" \
  overlay_shown "$shot"

# Standard output against quorven-map builds: the chunks of the window that
# ask for a user build, and the ones whose file is there.
requests_of() {  # requests_of OX OY W H: the viewer's request lines, sorted
  "$map_tool" builds "$1" "$2" "$3" "$4" | awk '$4 != "build" { print "user asset at " $1 "," $2 "?" }' | sort
}
founds_of() {
  "$map_tool" builds "$1" "$2" "$3" "$4" | awk '$NF == "ok" { print "Found an asset for " $1 "," $2 "," }' | sort
}
printed() { grep "$1" "$work/viewer.out" | sort; }
resolutions() { grep -c -e '^Found an asset for [0-9a-f]\{8\},[0-9a-f]\{8\},$' -e '^No asset at [0-9a-f]\{8\},[0-9a-f]\{8\},$' "$work/viewer.out"; }
reset_line="Camera props changed, despawning all chunks and removing user builds"
window_x=$((start_x - 16 * 8))
window_y=$((start_y - 16 * 5))
check "one reset line at start" test "$(grep -cx "$reset_line" "$work/viewer.out")" = 1
check "a request line for each chunk of the start window that asks for a user build" \
  test "$(printed '^user asset at ')" = "$(requests_of $window_x $window_y 16 10)"
check "the committed user builds are found" \
  test "$(printed '^Found an asset for ')" = "$(founds_of $window_x $window_y 16 10)"
check "every request is answered once" test "$(resolutions)" = "$(grep -c '^user asset at ' "$work/viewer.out")"

# Hold D: the camera pans right at 2000 pixels a second, so the picture moves
# left by that much. The timestamps bound how long the viewer saw the key held.
before_down=$(date +%s%N)
xdotool keydown d
after_down=$(date +%s%N)
sleep 0.4
before_up=$(date +%s%N)
xdotool keyup d
after_up=$(date +%s%N)
shot="$work/panned.png"
settled_shot "$shot" || give_up "the picture did not settle after the pan"

# Where the panned screen sits in the export: one row band across the whole
# screen, searched along the export's rows, then the whole screen compared.
convert "$shot" -crop "${width}x4+0+540" +repage "$work/band.png"
convert "$export_png" -crop "$((28 * 256))x4+0+$((screen_top + 540))" +repage "$work/export-band.png"
found=$(compare -metric AE -subimage-search "$work/export-band.png" "$work/band.png" null: 2>&1 | tail -n1)
# "0 @ X,0" when the band is found exactly
pan=""
if [[ $found =~ ^0\ @\ ([0-9]+),0$ ]]; then pan=$((BASH_REMATCH[1] - screen_left)); fi
check "the panned screen is part of the export (search: $found)" test -n "$pan"
[[ -n "$pan" ]] || finish
# One frame of each side may count, and a busy machine stretches frames.
slack_ns=150000000
shortest=$(((before_up - after_down - slack_ns) * 2000 / 1000000000))
longest=$(((after_up - before_down + slack_ns) * 2000 / 1000000000))
check "holding D pans right by $pan pixels, within $shortest .. $longest" \
  test "$pan" -ge "$shortest" -a "$pan" -le "$longest"
differing=$(differing_pixels "$shot" $((screen_left + pan)))
check "the panned screen is the export $pan pixels farther right ($differing pixels differ)" test "$differing" = 0

# The camera chunk went from 0 to pan / 256 (rounded toward zero), so the
# windows of all chunk positions it passed asked for their user builds once.
# The picture moves by whole pixels, so a pan within half a pixel of a chunk
# border may have crossed it or not.
requested_on_the_way() {
  local requests
  requests=$(printed '^user asset at ')
  for reach in $(((2 * pan - 1) / 512)) $(((2 * pan + 1) / 512)); do
    [[ $requests == "$(requests_of $window_x $window_y $((16 + reach)) 10)" ]] && return 0
  done
  return 1
}
check "a request line for each chunk that the pan brought into the window" requested_on_the_way
check "every request is answered once" test "$(resolutions)" = "$(grep -c '^user asset at ' "$work/viewer.out")"
check "no other reset line" test "$(grep -cx "$reset_line" "$work/viewer.out")" = 1
check "standard output holds only the lines of the viewer" test "$(grep -cv -e '^user asset at ' \
  -e '^Found an asset for ' -e '^No asset at ' -e "^$reset_line\$" "$work/viewer.out")" = 0

quit_viewer 5
check "Escape ends the viewer within 5 s (status: ${viewer_status:-still running})" test "$viewer_status" = 0
finish
