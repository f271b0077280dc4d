#!/usr/bin/env bash
# The viewer in a real X window: Xvfb at 1920 x 1080, keys sent with xdotool,
# screenshots read with ImageMagick. Usage: window_test.sh PATH-TO-VIEWER
set -uo pipefail

viewer=${1:?usage: window_test.sh PATH-TO-VIEWER}
title="Q U O R V E N"
width=1920
height=1080

work=$(mktemp -d)
xvfb_pid=""
viewer_pid=""
cleanup() {
  [[ -n "$viewer_pid" ]] && kill "$viewer_pid" 2>/dev/null && wait "$viewer_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
check() {  # check NAME CONDITION-COMMAND...
  local name=$1
  shift
  if "$@"; then
    echo "ok: $name"
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    failed=$((failed + 1))
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  [[ $failed -eq 0 ]]
  exit
}
give_up() {
  echo "FAILED: $1"
  failed=$((failed + 1))
  [[ -f "$work/viewer.err" ]] && sed 's/^/viewer stderr: /' "$work/viewer.err"
  finish
}

# Xvfb picks a free display itself and writes its number to fd 3. A long
# auto-repeat delay keeps held keys from repeating.
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -ardelay 30000 -nolisten tcp \
  3>"$work/display" 2>"$work/xvfb.err" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || give_up "Xvfb did not start: $(cat "$work/xvfb.err")"
export DISPLAY=":$(head -n1 "$work/display")"
export SDL_VIDEODRIVER=x11

"$viewer" >"$work/viewer.out" 2>"$work/viewer.err" &
viewer_pid=$!

window=$(timeout 30 xdotool search --sync --name "$title" | head -n1)
[[ -n "$window" ]] || give_up "no window named \"$title\" appeared"
xdotool windowfocus "$window"

# The window's geometry as the X server sees it.
eval "$(xdotool getwindowgeometry --shell "$window")"
check "the window covers the ${width} x ${height} screen" \
  test "$X,$Y,$WIDTH,$HEIGHT" = "0,0,$width,$height"
check "the video driver is logged once" test "$(grep -c '^video driver: x11$' "$work/viewer.err")" = 1

# The overlay line lives in the top 120 rows; the world fills the rest.
world_area="${width}x$((height - 120))+0+120"
white_pixels() {  # white_pixels IMAGE GEOMETRY
  convert "$1" -crop "$2" +repage -fuzz 8% -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:
}
tile_colours() {
  convert "$1" -crop "$world_area" +repage -format '%k' info:
}
overlay_shown() {
  local corner far
  corner=$(white_pixels "$1" 800x60+0+0)
  far=$(white_pixels "$1" 800x60+$((width - 800))+$((height - 60)))
  [[ $corner -ge 300 && $far -lt $((corner / 10)) ]]
}

# The atlas and the font load in the background: wait for the first picture
# that shows both.
shot="$work/before.png"
for _ in $(seq 40); do
  import -window root "$shot"
  if [[ $(tile_colours "$shot") -ge 32 ]] && overlay_shown "$shot"; then break; fi
  sleep 0.5
done
colours=$(tile_colours "$shot")
check "the picture shows many tile colours ($colours)" test "$colours" -ge 32
check "white overlay text in the top-left corner (white pixels: corner $(white_pixels "$shot" 800x60+0+0))" \
  overlay_shown "$shot"

xdotool keydown d
sleep 0.6
xdotool keyup d
sleep 0.3
import -window root "$work/after.png"
convert "$work/before.png" -crop "$world_area" +repage "$work/before-world.png"
convert "$work/after.png" -crop "$world_area" +repage "$work/after-world.png"
changed=$(compare -metric AE "$work/before-world.png" "$work/after-world.png" null: 2>&1)
check "holding D moves the picture ($changed pixels changed)" \
  awk -v n="$changed" -v all=$((width * (height - 120))) 'BEGIN { exit !(n + 0 > all / 4) }'

xdotool key Escape
status=""
for _ in $(seq 50); do
  if ! kill -0 "$viewer_pid" 2>/dev/null; then
    wait "$viewer_pid"
    status=$?
    viewer_pid=""
    break
  fi
  sleep 0.1
done
check "Escape ends the viewer within 5 s (status: ${status:-still running})" test "$status" = 0
if [[ $failed -ne 0 ]]; then sed 's/^/viewer stderr: /' "$work/viewer.err"; fi
finish
