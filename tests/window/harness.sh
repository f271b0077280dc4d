# Shared by the real-window scenarios (and tools/idle_cpu.sh): a scratch
# folder, the check and finish bookkeeping, an X server of their own, the
# viewer's launch, window and exit, bounded waits for a condition, and
# screenshots of a settled screen. Source it after setting `viewer`, `title`,
# `width` and `height`, then call start_xvfb, start_viewer and focus_window.
# The viewer's pid goes in viewer_pid and its window's id in window; both the
# viewer and the X server are stopped on exit.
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
# Ends the scenario. On a failure the viewer's own stderr, less the expected
# absences of user build files, usually says why.
finish() {
  echo "$passed passed, $failed failed"
  if [[ $failed -ne 0 && -f "$work/viewer.err" ]]; then
    grep -v ': no such file$' "$work/viewer.err" | tail -n 40 | sed 's/^/viewer stderr: /'
  fi
  [[ $failed -eq 0 ]]
  exit
}
give_up() {
  echo "FAILED: $1"
  failed=$((failed + 1))
  finish
}

# Xvfb picks a free display itself and writes its number to fd 3. A long
# auto-repeat delay keeps a held key from repeating.
start_xvfb() {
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
}

# wait_until TIMEOUT COMMAND...: runs COMMAND every quarter second until it
# succeeds (status 0) or TIMEOUT seconds have passed (status 1). A slow,
# loaded machine only makes it take longer; a fast one does not wait at all.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.25
  done
}

# start_viewer [ARGS...]: $viewer in the background from "$work/run", where
# its screenshots land, standard output in "$work/viewer.out" and standard
# error in "$work/viewer.err".
start_viewer() {
  local program
  program=$(realpath "$viewer")
  mkdir -p "$work/run"
  (cd "$work/run" && exec "$program" "$@" >"$work/viewer.out" 2>"$work/viewer.err") &
  viewer_pid=$!
}
# focus_window: waits for the viewer's window (named $title), keeps its id in
# `window` and gives it the keyboard.
focus_window() {
  window=$(timeout 60 xdotool search --sync --name "$title" | head -n1)
  [[ -n "$window" ]] || give_up "no window named \"$title\" appeared"
  xdotool windowfocus "$window"
}
# The overlay line as the window's _QUORVEN_STATUS property repeats it, e.g.
# "160 chunks, 0 pending ubs"; empty when the window is gone.
status_line() {
  xprop -id "$window" _QUORVEN_STATUS 2>/dev/null | sed -n 's/.* = "\(.*\)"$/\1/p'
}
# viewer_ended: succeeds once the viewer has exited, its status then in
# viewer_status.
viewer_status=""
viewer_ended() {
  [[ -z "$viewer_pid" ]] && return 0
  kill -0 "$viewer_pid" 2>/dev/null && return 1
  wait "$viewer_pid"
  viewer_status=$?
  viewer_pid=""
}
# quit_viewer TIMEOUT: Escape to the window, then up to TIMEOUT seconds for
# the viewer to exit. viewer_status is empty if it is still running.
quit_viewer() {
  xdotool windowfocus "$window" 2>/dev/null
  xdotool key Escape
  wait_until "$1" viewer_ended
}

# Screenshots that wait for the picture to settle. A grab is raw 8-bit RGB,
# quick to take and to compare byte for byte; only the settled one becomes a
# PNG. The last settled grab of the screen stays in "$work/settled.rgb" for
# screen_changed.
# rows_aside, as FIRST-LAST, leaves rows of the screen out of both
# comparisons (a line of text that changes by itself, say); it is meant for
# grabs of the whole screen.
rows_aside=""
grab() {  # grab SOURCE OUT: SOURCE is root or a window id
  import -window "$1" -depth 8 "rgb:$2"
}
same_grab() {  # same_grab A B: the same picture, rows_aside aside
  local row_bytes first last
  if [[ -z "$rows_aside" ]]; then
    cmp -s "$1" "$2"
    return
  fi
  row_bytes=$((width * 3))
  first=${rows_aside%-*}
  last=${rows_aside#*-}
  cmp -s -n $((first * row_bytes)) "$1" "$2" && cmp -s -i $(((last + 1) * row_bytes)) "$1" "$2"
}
now_us() { echo "${EPOCHREALTIME/./}"; }
changed_us=0
grab_again() {  # grab_again SOURCE QUIET-US: unchanged since the grab before, and for QUIET-US
  grab "$1" "$work/latest.rgb" || return 1
  if ! same_grab "$work/previous.rgb" "$work/latest.rgb"; then
    mv "$work/latest.rgb" "$work/previous.rgb"
    changed_us=$(now_us)
    return 1
  fi
  (($(now_us) - changed_us >= $2))
}
# settled_shot OUT [SOURCE [QUIET-SECONDS]]: a PNG of the screen (or of
# window SOURCE) once two grabs a quarter second apart are the same and
# nothing has changed for QUIET-SECONDS (none by default); fails after 30 s.
settled_shot() {
  local source=${2:-root} quiet_us=$((${3:-0} * 1000000)) settled="$work/settled.rgb" size WIDTH HEIGHT
  grab "$source" "$work/previous.rgb" || return 1
  changed_us=$(now_us)
  wait_until 30 grab_again "$source" "$quiet_us" || return 1
  size="${width}x${height}"
  if [[ $source != root ]]; then
    settled="$work/settled-window.rgb"
    eval "$(xdotool getwindowgeometry --shell "$source" | grep -E '^(WIDTH|HEIGHT)=')"
    size="${WIDTH}x${HEIGHT}"
  fi
  mv "$work/latest.rgb" "$settled"
  convert -size "$size" -depth 8 "rgb:$settled" "$1"
}
# screen_changed: true once the screen differs from the last settled shot.
screen_changed() {
  grab root "$work/latest.rgb" && ! same_grab "$work/settled.rgb" "$work/latest.rgb"
}
