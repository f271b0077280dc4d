#!/usr/bin/env bash
# Going places in a real X window (Xvfb at 1920 x 1080): the command line
# opens no window for --help, --version or a bad place; --at starts on a far
# place, showing what quorven-map renders there; Ctrl+G goes to a typed place;
# Ctrl+C and a pasted place come back to the same tile.
# Usage: goto_test.sh PATH-TO-VIEWER PATH-TO-QUORVEN-MAP
set -uo pipefail

viewer=${1:?usage: goto_test.sh PATH-TO-VIEWER PATH-TO-QUORVEN-MAP}
map_tool=${2:?usage: goto_test.sh PATH-TO-VIEWER PATH-TO-QUORVEN-MAP}
title="Q U O R V E N"
width=1920
height=1080

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

# At scale 1 the tile at the centre of the screen covers pixels 952 .. 967
# across and 532 .. 547 down. An export of the chunks from (X - 16 a, Y - 16 b),
# c chunks tall, then holds the screen at (256 a - 952, 256 (c - b) - 16 - 532).
# The far place lies near an anchor of the camera (a multiple of 2^20 tiles):
# far from one, the graphics card's single-precision arithmetic may shift
# tiles by a pixel.
far_x=$((0x9ab00070))
far_y=$((0x12300050))
start_x=$((0x40000000))
start_y=$((0x80d00000))
"$map_tool" render $((far_x - 16 * 6)) $((far_y - 16 * 4)) 13 9 --out "$work/far.png" >"$work/far.log" 2>&1 &
far_pid=$!
"$map_tool" render $((start_x - 16 * 6)) $((start_y - 16 * 4)) 13 9 --out "$work/start.png" >"$work/start.log" 2>&1 &
start_pid=$!
export_left=$((256 * 6 - 952))
export_top=$((256 * 5 - 16 - 532))

# Pixels of the screen that differ from an export, the overlay line aside.
differing_pixels() {  # differing_pixels SHOT EXPORT
  convert "$1" \( "$2" -crop "${width}x${height}+${export_left}+${export_top}" +repage \) \
    -fill black -draw "rectangle 0,0 959,59" -compose difference -composite \
    -channel RGB -separate -evaluate-sequence max -threshold 0.6% -format '%[fx:round(mean*w*h)]' info:
}
differing=""
shows() {  # shows EXPORT: the screen is that export now
  import -window root "$work/shot.png" || return 1
  differing=$(differing_pixels "$work/shot.png" "$1")
  [[ $differing == 0 ]]
}
# The prompt opens at the top of the screen, from its middle: white text on
# black. Typing starts once it shows (text input is on from then).
prompt_shown() {
  import -window root -crop 600x40+960+0 "$work/prompt.png" || return 1
  [[ $(convert "$work/prompt.png" -fuzz 8% -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:) -ge 40 ]]
}
open_prompt() {
  xdotool key ctrl+g
  wait_until 10 prompt_shown
}
windows_named() { xdotool search --name "$title" 2>/dev/null | wc -l; }

start_xvfb

# The command line alone: nothing opens.
out=$("$viewer" --help 2>"$work/help.err")
status=$?
check "--help exits 0 (status $status)" test "$status" = 0
check "--help prints the usage on standard output" test "${out%%$'\n'*}" = "Usage: quorven [OPTION]... [quorven:X,Y[?scale=S]]"
check "--help writes nothing on standard error" test ! -s "$work/help.err"
out=$("$viewer" --version)
status=$?
check "--version exits 0 and names the program ($out)" test "$status" = 0 -a "${out%% *}" = quorven
"$viewer" --at 0x100000000,5 >"$work/bad.out" 2>"$work/bad.err"
status=$?
check "a place outside the world exits 2 (status $status)" test "$status" = 2
check "with one line on standard error ($(cat "$work/bad.err"))" test "$(wc -l <"$work/bad.err")" = 1
check "no window opened for any of them" test "$(windows_named)" = 0

wait "$far_pid" || give_up "quorven-map render failed: $(cat "$work/far.log")"
wait "$start_pid" || give_up "quorven-map render failed: $(cat "$work/start.log")"

# --at: the far place, in the hexadecimal form Ctrl+C copies.
start_viewer --at "$(printf '0x%08x,0x%08x' $far_x $far_y)"
focus_window
wait_until 60 shows "$work/far.png"
check "--at starts on the far place, as quorven-map renders it ($differing pixels differ)" test "$differing" = 0
check "the chunks streamed there ask for their user builds" \
  grep -q '^user asset at 9ab00[0-9a-f]\{3\},12300[0-9a-f]\{3\}?$' "$work/viewer.out"
check "and no chunk of the usual start was streamed" test "$(grep -c '^user asset at 4' "$work/viewer.out")" = 0

# Ctrl+C on the tile at the centre, then away with Ctrl+G and a typed place.
xdotool mousemove --window "$window" 960 540
xdotool key ctrl+c
check "Ctrl+G opens the prompt" open_prompt
xdotool type --delay 20 "$start_x,$start_y"
xdotool key Return
wait_until 60 shows "$work/start.png"
check "Ctrl+G with a typed place goes there ($differing pixels differ)" test "$differing" = 0

# Back by pasting what Ctrl+C copied.
open_prompt
xdotool key ctrl+v
xdotool key Return
wait_until 60 shows "$work/far.png"
check "Ctrl+C, then Ctrl+G and a paste, comes back to the same tile ($differing pixels differ)" test "$differing" = 0

# Escape closes an open prompt without quitting; the next one quits.
open_prompt
xdotool key Escape
sleep 1
check "Escape in the prompt does not quit" kill -0 "$viewer_pid"
quit_viewer 5
check "Escape then ends the viewer (status: ${viewer_status:-still running})" test "$viewer_status" = 0
finish
