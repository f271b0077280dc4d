#!/usr/bin/env bash
# The far view in a real X window: Xvfb at 1920 x 1080, Z held for two
# seconds with xdotool, screenshots read with ImageMagick. Once zoomed out,
# the screen beyond the streamed window shows world rather than the
# background, and no seam of background runs along the window's border.
# Usage: far_view_test.sh PATH-TO-VIEWER
set -uo pipefail

viewer=${1:?usage: far_view_test.sh PATH-TO-VIEWER}
title="Q U O R V E N"
width=1920
height=1080
background="rgb(17,14,21)"  # the window's clear colour in 8 bits

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

start_xvfb
start_viewer
focus_window

colours() {  # colours IMAGE GEOMETRY
  convert "$1" -crop "$2" +repage -format '%k' info:
}
# The strips at the screen's left and right edges, below the overlay line.
left_strip="300x$((height - 120))+0+120"
right_strip="300x$((height - 120))+$((width - 300))+120"

# The atlas loads in the background: wait for the first picture of tiles.
shot="$work/start.png"
tiles_shown() {
  import -window root "$shot"
  [[ $(colours "$shot" "${width}x$((height - 120))+0+120") -ge 32 ]]
}
wait_until 60 tiles_shown
before_left=$(colours "$shot" "$left_strip")

xdotool keydown z
sleep 2
xdotool keyup z
# The background threads bring every visible tile, and then nothing changes.
settled_shot "$work/far.png" root 2 || give_up "the picture did not settle after zooming out"

# At the start the streamed window fills the screen; zoomed out by more than
# 3.2 it is narrower than the middle 1320 columns, and the edge strips show
# the far view. Without it they would be the background alone, one colour;
# how many the averaged world shows depends on how far two seconds zoom out.
left=$(colours "$work/far.png" "$left_strip")
right=$(colours "$work/far.png" "$right_strip")
check "the left edge shows world after zooming out ($left colours; $before_left before)" test "$left" -ge 8
check "the right edge shows world after zooming out ($right colours)" test "$right" -ge 8

# A seam is a thin line of background running a long way: look at each
# column (and row) of the middle of the screen for the share of background
# pixels, and find one that is mostly background between neighbours that
# are mostly not.
profile() {  # profile IMAGE GEOMETRY SIZE: share of background per column or row
  convert "$1" -crop "$2" +repage -fuzz 2% -fill white -opaque "$background" -fill black +opaque white \
    -colorspace gray -scale "$3"\! -depth 16 txt:- |
    awk -F'[(,)]' 'NR > 1 { print $3 / 65535 }'
}
seam() {  # seam: exit 0 when a line stands out
  awk '{ v[NR] = $1 } END {
    for (i = 4; i <= NR - 3; ++i) if (v[i] > 0.8 && v[i - 3] < 0.3 && v[i + 3] < 0.3) exit 0
    exit 1 }'
}
no_seam() { ! seam; }
check "no vertical seam of background" no_seam < <(profile "$work/far.png" "${width}x600+0+240" "${width}x1")
check "no horizontal seam of background" no_seam < <(profile "$work/far.png" "1200x$((height - 120))+360+120" "1x$((height - 120))")

quit_viewer 5
check "Escape ends the viewer within 5 s (status: ${viewer_status:-still running})" test "$viewer_status" = 0
check "nothing but the usual lines on standard output" \
  test "$(grep -cvE '^(Camera props changed, despawning all chunks and removing user builds|user asset at [0-9a-f]{8},[0-9a-f]{8}\?|Found an asset for [0-9a-f]{8},[0-9a-f]{8},|No asset at [0-9a-f]{8},[0-9a-f]{8},)$' "$work/viewer.out")" = 0
finish
