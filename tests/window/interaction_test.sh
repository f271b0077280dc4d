#!/usr/bin/env bash
# Mouse, panel, grid, screenshot and window mode in a real X window: Xvfb at
# 1920 x 1080, input sent with xdotool, pictures read with ImageMagick.
# Usage: interaction_test.sh PATH-TO-VIEWER
set -uo pipefail

viewer=$(realpath "${1:?usage: interaction_test.sh PATH-TO-VIEWER}")
title="Q U O R V E N"
width=1920
height=1080

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
below() {  # below A B: A < B as decimals
  awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 < b + 0) }'
}

start_xvfb
# Screenshots land in "$work/run".
start_viewer
focus_window

shot() {  # shot FILE [WINDOW]: the whole screen (or the window) once it has stopped changing
  settled_shot "$@" || give_up "the screen did not settle for $(basename "$1")"
}
# changed_shot FILE [WINDOW]: the same, once the input just sent has changed
# the screen. If it never does, the picture shows that, and the checks say so.
changed_shot() {
  wait_until 30 screen_changed
  shot "$@"
}
crop() {  # crop IMAGE GEOMETRY OUT
  convert "$1" -crop "$2" +repage "$3"
}
differing() {  # differing A B: how many pixels differ beyond a little noise
  compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 | sed 's/ .*//'
}
rmse() {  # rmse A B: normalised root mean square error
  compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
}

# Wait for the atlas, the font and every user build request to settle.
status=""
world_settled() {
  status=$(status_line)
  [[ "$status" == "160 chunks, 0 pending ubs" ]]
}
wait_until 60 world_settled
check "the status property repeats the overlay ($status)" test "$status" = "160 chunks, 0 pending ubs"
xdotool mousemove 1000 600

# A drag of 200 left and 100 up moves the picture by as much.
shot "$work/drag-before.png"
xdotool mousedown 1
for step in 1 2 3 4; do
  xdotool mousemove $((1000 - 50 * step)) $((600 - 25 * step))
  sleep 0.05
done
xdotool mouseup 1
changed_shot "$work/drag-after.png"
crop "$work/drag-before.png" 1200x600+500+300 "$work/a.png"
crop "$work/drag-after.png" 1200x600+300+200 "$work/b.png"
crop "$work/drag-after.png" 1200x600+500+300 "$work/c.png"
moved=$(differing "$work/a.png" "$work/b.png")
unmoved=$(differing "$work/a.png" "$work/c.png")
check "a drag moves the picture by the drag distance ($moved pixels differ from the shifted picture, $unmoved from the unshifted one)" \
  awk -v m="$moved" -v u="$unmoved" 'BEGIN { exit !(m < 720 && u > 36000) }'

# One wheel notch away from the user zooms in by 1.25 about the pointer.
xdotool mousemove 1400 800
shot "$work/zoom-before.png"
xdotool click 4
changed_shot "$work/zoom-after.png"
crop "$work/zoom-before.png" 480x240+1160+680 "$work/z.png"
convert "$work/z.png" -sample 600x300! "$work/about-pointer.png"
crop "$work/zoom-before.png" 480x240+720+420 "$work/zc.png"
convert "$work/zc.png" -sample 600x300! "$work/about-centre.png"
crop "$work/zoom-after.png" 600x300+1100+650 "$work/zoomed.png"
crop "$work/zoom-after.png" 600x300+660+390 "$work/zoomed-centre.png"
pointer_error=$(rmse "$work/about-pointer.png" "$work/zoomed.png")
centre_error=$(rmse "$work/about-centre.png" "$work/zoomed-centre.png")
unzoomed_error=$(rmse "$work/zoom-before.png" "$work/zoom-after.png")
check "a wheel notch zooms about the pointer (error $pointer_error about the pointer, $unzoomed_error unzoomed)" \
  awk -v p="$pointer_error" -v u="$unzoomed_error" 'BEGIN { exit !(p < 0.05 && u > 2 * p) }'
check "...and not about the window's centre (error there $centre_error)" below "$pointer_error" "$centre_error"

# F3: the panel under the overlay line, white text on a dark backdrop.
white_pixels() {  # white_pixels IMAGE GEOMETRY
  convert "$1" -crop "$2" +repage -fuzz 8% -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:
}
panel_area=600x100+0+60
shot "$work/panel-before.png"
# The panel's frame rate line changes by itself: the screen settles around it.
rows_aside=170-195
xdotool key F3
changed_shot "$work/panel-after.png"
panel_before=$(white_pixels "$work/panel-before.png" $panel_area)
panel_after=$(white_pixels "$work/panel-after.png" $panel_area)
check "F3 shows the panel under the overlay ($panel_before white pixels before, $panel_after after)" \
  awk -v b="$panel_before" -v a="$panel_after" 'BEGIN { exit !(a > 1000 && a > 10 * (b + 1)) }'
xdotool key F3
wait_until 30 screen_changed
rows_aside=""

# G: thin lines across the whole picture on the chunk borders; at scale 0.8
# a chunk is 320 pixels wide, so 6 columns and 3 rows (the overlay aside).
shot "$work/grid-before.png"
xdotool key g
changed_shot "$work/grid-after.png"
compare -fuzz 2% "$work/grid-before.png" "$work/grid-after.png" -compose src -highlight-color white \
  -lowlight-color black "$work/grid-diff.png" 2>/dev/null
full_columns=$(convert "$work/grid-diff.png" -colorspace gray -scale "${width}x1!" -threshold 85% -format '%[fx:round(mean*w)]' info:)
full_rows=$(convert "$work/grid-diff.png" -crop "${width}x$((height - 200))+0+200" +repage -colorspace gray \
  -scale "1x$((height - 200))!" -threshold 85% -format '%[fx:round(mean*h)]' info:)
changed=$(convert "$work/grid-diff.png" -colorspace gray -format '%[fx:round(mean*w*h)]' info:)
check "G draws one-pixel lines on the chunk borders ($full_columns full columns, $full_rows full rows, $changed pixels)" \
  awk -v c="$full_columns" -v r="$full_rows" -v n="$changed" \
  'BEGIN { exit !(c >= 5 && c <= 7 && r >= 2 && r <= 4 && n < 12 * 1080 + 5 * 1920) }'

# F12: a PNG of the window's size in the current folder, named on stderr.
xdotool key F12
screenshot_written() { compgen -G "$work/run/quorven-*.png" >/dev/null; }
wait_until 30 screenshot_written
picture=$(compgen -G "$work/run/quorven-*.png" | head -n1)
check "F12 writes quorven-YYYYMMDD-HHMMSS.png ($(basename "${picture:-none}"))" \
  bash -c "[[ '$(basename "${picture:-none}")' =~ ^quorven-[0-9]{8}-[0-9]{6}\.png$ ]]"
check "the screenshot has the window's size" \
  test "$(identify -format '%wx%h' "${picture:-/dev/null}" 2>/dev/null)" = "${width}x${height}"
check "the screenshot is named on standard error" grep -q "screenshot saved: $(basename "${picture:-none}")" "$work/viewer.err"
check "the screenshot shows the grid as the screen does ($(differing "${picture:-/dev/null}" "$work/grid-after.png") pixels differ)" \
  awk -v n="$(differing "${picture:-/dev/null}" "$work/grid-after.png")" 'BEGIN { exit !(n + 0 < 2000) }'

# F11: a 1280 x 720 window showing the same point at its centre at the same
# size, then back. One notch out first, so that a world pixel is a screen pixel.
xdotool key g
xdotool click 5
changed_shot "$work/full.png" "$window"
# window_geometry_is PATTERN: sets X, Y, WIDTH and HEIGHT as the X server has
# them, and matches "X,Y,WIDTH,HEIGHT" against PATTERN.
window_geometry_is() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [[ "$X,$Y,$WIDTH,$HEIGHT" == $1 ]]
}
xdotool key F11
wait_until 30 window_geometry_is "*,*,1280,720"
check "F11 leaves full-screen for a 1280 x 720 window (${WIDTH}x${HEIGHT})" test "${WIDTH}x${HEIGHT}" = "1280x720"
shot "$work/windowed.png" "$window"
crop "$work/full.png" 300x200+810+440 "$work/full-centre.png"
crop "$work/windowed.png" 300x200+490+260 "$work/windowed-centre.png"
centre_moved=$(differing "$work/full-centre.png" "$work/windowed-centre.png")
check "the window's centre shows the same world pixels at the same size ($centre_moved pixels differ)" \
  test "$centre_moved" -lt 60
xdotool key F11
wait_until 30 window_geometry_is "0,0,$width,$height"
check "F11 again returns to full-screen ($X,$Y ${WIDTH}x${HEIGHT})" test "$X,$Y,$WIDTH,$HEIGHT" = "0,0,$width,$height"

quit_viewer 5
check "Escape still ends the viewer with status 0 (status: ${viewer_status:-still running})" test "$viewer_status" = 0
check "no missing user build file is mentioned on stderr" bash -c "! grep -q 'no such file' '$work/viewer.err'"
if [[ $failed -ne 0 ]]; then sed 's/^/viewer stderr: /' "$work/viewer.err"; fi
finish
