#!/usr/bin/env bash
# Edit mode in a real X window: a stroke across two chunks with the mouse,
# Ctrl+S, the files read by quorven-map, the screen against quorven-map's
# picture, Ctrl+Z and Ctrl+S for the old picture, and Escape asking first.
# The viewer runs from a copy beside a scratch assets folder, so that the
# files it writes stay out of the repository.
# Usage: edit_test.sh PATH-TO-VIEWER PATH-TO-QUORVEN-MAP
set -uo pipefail

source_viewer=${1:?usage: edit_test.sh PATH-TO-VIEWER PATH-TO-QUORVEN-MAP}
map_tool=${2:?usage: edit_test.sh PATH-TO-VIEWER PATH-TO-QUORVEN-MAP}
title="Q U O R V E N"
width=1920
height=1080

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

repo_assets="$(dirname "${BASH_SOURCE[0]}")/../../assets"
mkdir -p "$work/app/assets"
cp "$source_viewer" "$work/app/quorven"
cp -r "$repo_assets/atlas.png" "$repo_assets/builds" "$work/app/assets/"
[[ -d "$repo_assets/fonts" ]] && cp -r "$repo_assets/fonts" "$work/app/assets/"
assets="$work/app/assets"
viewer="$work/app/quorven"

# Camera chunk (0, -2) and (1, -2): two solid chunks without a file, which
# ask for a user build. On the 1920 x 1080 screen, camera (0, 0) at its
# centre, tile (8, 8) of chunk (i, -2) is at x = 960 + 256 i + 128 and
# y = 540 + 512 - 128.
start_x=$((0x40000000))
start_y=$((0x80d00000))
file_a="$assets/builds/40000000/80cfffe0.ub.ron"
file_b="$assets/builds/40000010/80cfffe0.ub.ron"
row_y=924
from_x=1088
to_x=1344
builds_line() {  # the builds verb on the two chunks
  "$map_tool" builds "$start_x" $((start_y - 32)) 2 1 --assets "$assets" 2>&1
}
check "both chunks ask for a user build and have none ($(builds_line | tr '\n' ' '))" \
  test "$(builds_line | grep -c ' Solid builds/.* missing$')" = 2

# Right drag: open space along row 8, through both chunks.
stroke() {
  xdotool mousemove "$from_x" "$row_y" mousedown 3
  for step in 1 2 3 4; do
    xdotool mousemove $((from_x + (to_x - from_x) * step / 4)) "$row_y"
    sleep 0.1
  done
  xdotool mouseup 3
}

start_xvfb
start_viewer
focus_window
# Asked anew at every try: the window may still be streaming when it shows.
world_settled() { test "$(status_line)" = "160 chunks, 0 pending ubs"; }
wait_until 60 world_settled || give_up "the viewer did not settle: $(status_line)"

xdotool key e
sleep 0.5
stroke
sleep 0.5
xdotool key ctrl+s
wait_until 20 test -f "$file_b" || give_up "Ctrl+S wrote no file"
found_count() { grep -c "^Found an asset for $1,80cfffe0,$" "$work/viewer.out"; }
both_found_once() { test "$(found_count 40000000),$(found_count 40000010)" = "1,1"; }
# The two chunks ask for their new files; nothing else is streamed in.
wait_until 10 both_found_once
wait_until 60 world_settled
check "the camera stayed put through Ctrl+S (no new chunks: $(status_line))" world_settled
check "both files load in quorven-map builds ($(builds_line | tr '\n' ' '))" \
  test "$(builds_line | grep -c ' Solid builds/.* ok$')" = 2
count_open() { grep -E '^[ #]{16}\r?$' "$1" | tr -cd ' ' | wc -c; }
check "file a holds 8 open tiles, file b 9 ($(count_open "$file_a"), $(count_open "$file_b"))" \
  test "$(count_open "$file_a"),$(count_open "$file_b")" = "8,9"
# The watcher's notice of the save comes within a moment and reads nothing again.
sleep 0.5
check "the saved chunks were read again with the usual lines, once ($(found_count 40000000), $(found_count 40000010) times)" \
  both_found_once

# Out of edit mode, the screen is quorven-map's picture of the same place:
# the export covers chunks -4 .. 3 across and -3 .. 2 up, its column 0 at
# camera x -1032 and its row 0 at camera y 760.
export_png="$work/export.png"
"$map_tool" render $((start_x - 64)) $((start_y - 48)) 8 6 --assets "$assets" --out "$export_png" >"$work/export.log" 2>&1
xdotool key e
settled_shot "$work/shot.png" root 1 || give_up "the screen did not settle"
differing=$(convert "$work/shot.png" \( "$export_png" -crop "${width}x${height}+72+220" +repage \) \
  -fill black -draw "rectangle 0,0 959,59" -compose difference -composite \
  -channel RGB -separate -evaluate-sequence max -threshold 0.6% -format '%[fx:round(mean*w*h)]' info:)
check "the screen equals quorven-map render with the drawing ($differing pixels differ)" test "$differing" = 0

# Ctrl+Z and Ctrl+S: the old picture, all wall, in the same files.
xdotool key ctrl+z
sleep 0.5
xdotool key ctrl+s
both_wall() { test "$(count_open "$file_a"),$(count_open "$file_b")" = "0,0"; }
wait_until 10 both_wall
check "undo and save give the old picture back ($(count_open "$file_a"), $(count_open "$file_b") open tiles)" \
  test "$(count_open "$file_a"),$(count_open "$file_b")" = "0,0"
check "the files start with the comment they were made with" \
  grep -q "^// Drawn in the viewer: the chunk at 40000000, 80cfffe0.$" "$file_a"

# Escape with unsaved edits asks first; a second Escape quits.
xdotool key e
sleep 0.3
stroke
sleep 0.5
xdotool key Escape
sleep 1.5
check "Escape with unsaved edits does not quit at once" test -n "$viewer_pid" -a -d "/proc/$viewer_pid"
quit_viewer 20
check "the second Escape quits with status 0 (status: ${viewer_status:-still running})" test "$viewer_status" = 0
check "the unsaved stroke was not written" test "$(count_open "$file_a"),$(count_open "$file_b")" = "0,0"

finish
