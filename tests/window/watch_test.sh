#!/usr/bin/env bash
# User build files saved by another process while the viewer runs in a real
# X window (Xvfb): each shows without F5, whether written in place or written
# aside and renamed over, and its removal gives the generated chunk back.
# Prints the time from each save to the first changed picture of the chunk
# (median and 95th percentile, in milliseconds); a grab of the screen takes
# a good part of that, so it is an upper bound, and the speed goal itself is
# measured by the benchmark BM_SaveToChunkShown.
# Usage: watch_test.sh PATH-TO-VIEWER PATH-TO-QUORVEN-MAP
set -uo pipefail

viewer_built=${1:?usage: watch_test.sh PATH-TO-VIEWER PATH-TO-QUORVEN-MAP}
map_tool=${2:?usage: watch_test.sh PATH-TO-VIEWER PATH-TO-QUORVEN-MAP}
title="Q U O R V E N"
width=1280
height=720
rounds=${WATCH_ROUNDS:-8}

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

# A copy of the viewer with an assets folder of its own beside it, so that
# the scenario never writes into the source tree's.
mkdir -p "$work/bin"
cp "$viewer_built" "$work/bin/quorven"
cp -r "$(dirname "$(realpath "$viewer_built")")/../assets" "$work/bin/assets" 2>/dev/null ||
  cp -r "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../../assets" "$work/bin/assets"
viewer="$work/bin/quorven"
assets="$work/bin/assets"

# The first screen shows chunks -3..2 across and -2..1 up around the start
# chunk (0x40000000, 0x80d00000); chunk (i, j) fills screen columns
# 632 + 256 i to 888 + 256 i and rows 112 - 256 j to 368 - 256 j. Take one
# that asks for a user build, and start without its file.
target=""
while read -r x y _ path state; do
  [[ $state == missing || $state == ok ]] || continue
  i=$(((16#$x - 16#40000000) / 16))
  j=$(((16#$y - 16#80d00000) / 16))
  ((i >= -2 && i <= 1 && j >= -1 && j <= 0)) || continue
  target=$path
  break
done < <("$map_tool" builds 1073741696 2161115056 16 10 --assets "$assets")
[[ -n "$target" ]] || give_up "no chunk on the first screen asks for a user build without a file"
chunk_area="240x240+$((640 + 256 * i))+$((120 - 256 * j))"
file="$assets/$target"
rm -f "$file"
echo "watching $target (chunk $i, $j)"

start_xvfb
start_viewer
focus_window

chunk_grab() {  # chunk_grab OUT: the chunk's part of the screen, raw RGB
  import -window root -crop "$chunk_area" -depth 8 "rgb:$1"
}
drawn() {  # drawn FILE ROW: a user build file of 16 rows of ROW
  local rows=""
  for _ in $(seq 16); do rows+="$2"$'\n'; done
  printf 'UserBuildData(tiles: "\n%s")\n' "$rows" >"$1.part"
  mv "$1.part" "$1"  # whole, so that the scenario never shows a half-written file
}
settled() { settled_shot "$work/$1.png" root 1; }

has_status() { [[ -n "$(status_line)" ]]; }
wait_until 60 has_status || give_up "no status line"
settled start || give_up "the first picture did not settle"
chunk_grab "$work/generated.rgb"

# One save and the time until the chunk's picture changes, in microseconds;
# fails after five seconds.
latency=""
save_and_time() {  # save_and_time HOW ROW
  local before="$work/before.rgb" now="$work/now.rgb" start end
  chunk_grab "$before"
  start=$(now_us)
  case $1 in
    in-place) printf 'UserBuildData(tiles: "\n%s")\n' "$(for _ in $(seq 16); do echo "$2"; done)" >"$file" ;;
    renamed) drawn "$file" "$2" ;;
  esac
  end=$((start + 5000000))
  while (($(now_us) < end)); do
    chunk_grab "$now"
    if ! cmp -s "$before" "$now"; then
      latency=$(($(now_us) - start))
      return 0
    fi
  done
  return 1
}

mkdir -p "$(dirname "$file")"
latencies=()
for round in $(seq "$rounds"); do
  how=in-place
  ((round / 2 % 2)) && how=renamed
  row="################"
  ((round % 2)) && row="#              #"
  if ! save_and_time "$how" "$row"; then
    check "round $round ($how): the chunk changes without F5" false
    break
  fi
  latencies+=("$((latency / 1000))")
  sleep 0.1
done
check "every one of $rounds saves showed without F5" test "${#latencies[@]}" -eq "$rounds"

if ((${#latencies[@]} > 0)); then
  sorted=($(printf '%s\n' "${latencies[@]}" | sort -n))
  count=${#sorted[@]}
  median=${sorted[$((count / 2))]}
  p95=${sorted[$(((count * 95 + 99) / 100 - 1))]}
  echo "save to redrawn chunk: median ${median} ms, 95th percentile ${p95} ms, of $count saves (grab time included)"
fi

# The picture in the window is the file's: a wall everywhere in the chunk.
drawn "$file" "################"
sleep 0.5
settled walls || give_up "the picture did not settle after the last save"
chunk_grab "$work/walls.rgb"
check "the last picture saved is the one shown" bash -c "! cmp -s '$work/walls.rgb' '$work/generated.rgb'"

rm "$file"
generated_back() {
  chunk_grab "$work/now.rgb" && cmp -s "$work/now.rgb" "$work/generated.rgb"
}
check "removing the file gives the generated chunk back" wait_until 10 generated_back
check "the viewer printed the lines of each reload" grep -q "^No asset at " "$work/viewer.out"

quit_viewer 10
check "the viewer exits cleanly" test "$viewer_status" = 0
finish
