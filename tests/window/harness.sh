# Shared by the real-window scenarios: a scratch folder, the check and finish
# bookkeeping, and an X server of their own. Source it after setting `width`
# and `height`, then call start_xvfb. The viewer's pid goes in viewer_pid and
# its standard error in "$work/viewer.err"; both the viewer and the X server
# are stopped on exit.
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
