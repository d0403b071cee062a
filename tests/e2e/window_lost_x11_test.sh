#!/usr/bin/env bash
# loader_linux in a window on an X display that goes away under it: the window's connection
# killed as xkill does, the window destroyed by another client, the X server itself gone. Each
# is the window closed: said once, the application asked to quit (spin in its quit mode ends
# with 3 once asked), and the run ends in order, never by Xlib's own end of the process.
source "$(dirname "$0")/lib/common.sh"

dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
[ -n "$dir" ] && [ -d "$dir" ] || { echo "FAIL: no work folder"; exit 1; }
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

# start_server: a fresh Xvfb on a display number nobody has (neither its socket nor its lock
# file there), which keeps running when its clients leave; sets DISPLAY and $server.
start_server() {
  local n=$((300 + $$ % 500))
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 320x480x24 -noreset -nolisten tcp >/dev/null 2>&1 &
  server=$!
  export DISPLAY=":$n"
  wait_for "the X server on :$n" 60 xprop -root >/dev/null 2>&1
}

lost="loader_linux: the X display closed the connection: asking the application to quit"
destroyed="loader_linux: the X window was destroyed: asking the application to quit"
# name | what is done to the window | message
rows=(
  "killed as xkill does|xkill|$lost"
  "destroyed by another client|windowclose|$destroyed"
  "the X server gone|server|$lost"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name action message <<<"$row"
  d="$dir/${action}"
  mkdir -p "$d"
  cp "$N7Q_BINARY_DIR/demo/apps/spin.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = spin.n7q\n[Spin]\nmode = quit\n' >"$d/n7q.wqt"
  start_server || continue
  start_loader_window "$d" SDL_AUDIODRIVER=dummy
  check 'wait_output "spin: yielding until asked to quit" "$d/out" "$pid"' "$name" "the image never started: $(cat "$d/out")"
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^spin' | head -n 1)
  check '[ -n "$window" ]' "$name" "no window named after the image"
  case $action in
    xkill) xkill -id "$window" >/dev/null ;;
    windowclose) xdotool windowclose "$window" ;;
    server) kill "$server" && wait "$server" 2>/dev/null && server="" ;;
  esac
  wait_exit "$pid" 60
  status=$?
  out=$(cat "$d/out")
  expect_status 3 "$name"
  expect_report_count 1 "$message" "$name"
  # Said before the application heard the quit, and its quit is the last line.
  said_at=$(grep -nxF -- "$message" <<<"$out" | head -n 1 | cut -d: -f1)
  quit_at=$(grep -nxF "spin: asked to quit" <<<"$out" | head -n 1 | cut -d: -f1)
  check '[ -n "$said_at" ] && [ -n "$quit_at" ] && [ "$said_at" -lt "$quit_at" ]' \
    "$name" "the loss was not said before the application quit"
  check '[ "$(tail -n 1 <<<"$out")" = "spin: asked to quit" ]' "$name" "last line: $(tail -n 1 <<<"$out")"
  expect_no_output "XIO:" "$name"
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  server=""
done

finish
