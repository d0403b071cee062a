#!/usr/bin/env bash
# Keys, typed text, mouse moves, clicks and the wheel sent by xdotool to the loader's X window
# under Xvfb reach tests/apps/input_x11_echo as states, events and queued characters. The
# application prints "ready N" when it waits for frame N's input; each step below is sent then.
# The data folder's configuration is the bundled demo's (demo/demo.wqt) with this image as the
# executable and typed characters on; it sets no abstract keys, so they are the device's
# defaults.
#
# Run by ctest as "input_x11_test.sh"; under xvfb-run it calls itself with "inside <folder>".
source "$(dirname "$0")/lib/common.sh"

# One xdotool command line per frame (the window id is appended to "--window").
steps=(
  "keydown F1"
  "keyup F1"
  "type hi"
  "mousemove --window W 100 200"
  "mousemove --window W 319 479 click 1"
  "click 4 click 5"
  "key F2"
)

# F1 is key 49 and the left soft key 73, which the default soft-key abstract 209 follows; h
# and i are typed within one frame, so their keys read 6 and both characters are queued in
# order; a click is down and up within one frame (6) at the window's far corner, the device's
# (319, 479); X buttons 4 and 5 are the wheel, pointer buttons 3 and 4; F2 is key 50 and Ok 78,
# with the default AbsOk 208.
expected=$(cat <<'OUT'
ready 0
event key 49 down 1
event key 73 down 1
event key 209 down 1
frame 0 key 49 state 3
frame 0 key 73 state 3
frame 0 key 209 state 3
ready 1
event key 49 down 0
event key 73 down 0
event key 209 down 0
frame 1 key 49 state 4
frame 1 key 73 state 4
frame 1 key 209 state 4
ready 2
event key 30 down 1
event char 104
event key 30 down 0
event key 31 down 1
event char 105
event key 31 down 0
frame 2 key 30 state 6
frame 2 key 31 state 6
frame 2 char 104
frame 2 char 105
ready 3
event motion 100 200
frame 3 pointer 100 200
ready 4
event motion 319 479
event button 0 down 1 at 319479
event button 0 down 0 at 319479
frame 4 button 0 state 6
frame 4 pointer 319 479
ready 5
event button 3 down 1 at 319479
event button 3 down 0 at 319479
event button 4 down 1 at 319479
event button 4 down 0 at 319479
frame 5 button 3 state 6
frame 5 button 4 state 6
ready 6
event key 50 down 1
event key 78 down 1
event key 208 down 1
event key 50 down 0
event key 78 down 0
event key 208 down 0
frame 6 key 50 state 6
frame 6 key 78 state 6
frame 6 key 208 state 6
done
OUT
)

if [ "${1-}" = inside ]; then
  dir=$2
  must_be_inside "$dir" "$(temp_root)"
  wait_x_server
  start_loader_window "$dir"
  for ((n = 0; n < ${#steps[@]}; n++)); do
    if ! wait_line "ready $n" "$dir/out" "$pid"; then
      echo "FAIL: the application never printed \"ready $n\""
      break
    fi
    if [ "$n" -eq 0 ]; then
      window=$(xdotool search --sync --onlyvisible --name '.*' | head -n 1)
      xdotool windowfocus --sync "$window"
    fi
    # shellcheck disable=SC2086
    xdotool ${steps[$n]//--window W/--window $window}
  done
  wait_exit "$pid"
  status=$?
  out=$(cat "$dir/out")
  expect_status 0 "xdotool input"
  checks=$((checks + 1))
  if [ "$out" != "$expected" ]; then
    echo "FAIL [xdotool input]: output differs from the table"
    diff <(echo "$expected") <(echo "$out") | sed 's/^/    | /'
    failures=$((failures + 1))
  fi
  finish
  exit
fi

dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"
cp "$N7Q_BINARY_DIR/demo/apps/input_x11_echo.n7q" "$dir/"
sed 's/^GameExecutable = .*/GameExecutable = input_x11_echo.n7q/' "$N7Q_SOURCE_DIR/demo/demo.wqt" >"$dir/n7q.wqt"
printf 'KeyboardCharDisabledAtStart = 0\n' >>"$dir/n7q.wqt"
in_xvfb 320x480x16 "" inside "$dir"
