#!/usr/bin/env bash
# Debug text and the error dialog in the loader's X window under Xvfb at 320x480x16. First the
# application's own "Hi" in green from n7qDebugPrint, then, while the dialog is up, its layout
# and colours must be on Xvfb's screen file (lib/dialog_screen_check.py); both screenshots are
# kept in <build>/tests/dialog-screens. Then F2 (the key AbsGameA is bound to), sent by
# xdotool, answers stop.
#
# Run by ctest as "error_dialog_x11_test.sh"; under xvfb-run it calls itself with
# "inside <folder>".
source "$(dirname "$0")/lib/common.sh"
check="$(dirname "$0")/lib/dialog_screen_check.py"
kept="$N7Q_BINARY_DIR/tests/dialog-screens"
must_be_inside "$kept" "$N7Q_BINARY_DIR"

if [ "${1-}" = inside ]; then
  dir=$2
  must_be_inside "$dir" "$(temp_root)"
  wait_x_server
  start_loader_window "$dir"
  wait_output "dialog: drawn" "$dir/out" "$pid"
  sleep 0.2  # the X server has the frame before the application said so; this is margin
  cp "$dir/fb/Xvfb_screen0" "$dir/text.xwd"
  checks=$((checks + 1))
  if ! result=$(python3 "$check" "$dir/text.xwd" "$kept/text.png" text); then
    echo "FAIL [debug text on screen]: $result (screen kept in $kept/text.png)"
    failures=$((failures + 1))
  fi
  touch "$dir/release"
  wait_output "dialog: showing" "$dir/out" "$pid"
  # The dialog redraws every few milliseconds; the screen is taken until it shows the dialog.
  result="no screen taken"
  dialog_on_screen() {
    cp "$dir/fb/Xvfb_screen0" "$dir/screen.xwd"
    result=$(python3 "$check" "$dir/screen.xwd" "$kept/dialog.png")
  }
  wait_for "the dialog on the screen" 30 dialog_on_screen ||
    echo "    [dialog on screen] $result (screen kept in $kept/dialog.png)"
  window=$(xdotool search --sync --onlyvisible --name '.*' | head -n 1)
  xdotool windowfocus --sync "$window"
  xdotool key F2
  wait_for "the loader to end after F2 (the dialog's answer)" 30 process_ended "$pid" || kill "$pid"
  wait_exit "$pid"
  status=$?
  out=$(cat "$dir/out")
  expect_status 0 "after the dialog"
  expect_output "dialog: answer 1" "F2 answers stop"
  finish
  exit
fi

dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/fb" "$kept"
use_unsigned_loader "$dir"
cp "$N7Q_BINARY_DIR/demo/apps/error_dialog.n7q" "$dir/"
printf '[N7Q]\nGameExecutable = error_dialog.n7q\nAbsGameA = Ok\nAbsGameB = CLR\n[Dialog]\nSet = 2\nHold = 1\n' >"$dir/n7q.wqt"
in_xvfb 320x480x16 "$dir/fb" inside "$dir"
