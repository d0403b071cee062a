#!/usr/bin/env bash
# loader_wince's text input and launch for an image: the image asks for a name (with a
# default) and a secret PIN through n7qOSReadString while a scripted user answers at the
# dialogs, then opens a URL and one holding a quote through n7qOSExec. The answers come
# back through the extension's table; the launcher's log shows the browser started with each
# URL as it is, its whole command line. With nobody at the dialogs
# (neither a dialog user nor a window) each dialog is cancelled at once and the debug output
# says so; in a window on an X display (WINCE_WINDOW=1) the dialog shows and the keys typed
# there answer it, Return as OK and Escape as Cancel.
#
# Run by ctest as "wince_text_input_test.sh"; under xvfb-run it calls itself with "inside
# <work folder>".
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
check_py="$(dirname "$0")/lib/wince_screen_check.py"

# The dialog drawn in the window: its caption bar's colour (0x103090) at the caption's row.
dialog_shown() { python3 - "$1" <<'PY'
import os, sys
sys.path.insert(0, os.path.join(os.environ["N7Q_SOURCE_DIR"], "tools"))
import xwd_png
rows = xwd_png.rgb8(xwd_png.read_xwd(sys.argv[1]))
sys.exit(0 if any(bytes((0x10, 0x30, 0x90)) * 40 in row for row in rows) else 1)
PY
}

# The window run: typing into the window answers both dialogs.
if [ "${1-}" = inside ]; then
  dir=$2
  must_be_inside "$dir" "$(temp_root)"
  d="$dir/window"
  wait_x_server || { echo "FAIL [window]: the X server never answered"; exit 1; }
  : >"$d/out"
  (cd "$d" && exec env -u WINCE_DIALOG_USER -u N7Q_HEADLESS SDL_VIDEODRIVER=x11 WINCE_WINDOW=1 WINCE_SCREEN_SHOT="$d/exit.png" \
    timeout -k 5 120 qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" </dev/null >"$d/out" 2>&1) &
  pid=$!
  name="window"
  window=$(xdotool search --sync --name '^loader_wince$' | head -n 1)
  check '[ -n "$window" ]' "$name" "no window named loader_wince"
  # answer <text> <key>: once the dialog shows in the window (at most 60 s), types the text
  # and the key into it.
  # The window is looked up again for each answer: turning the screen back after a dialog
  # sets the video mode again, which may give the program a new X window.
  shown_or_end() { dialog_shown "$dir/fb/Xvfb_screen0" || ! kill -0 "$pid" 2>/dev/null; }
  gone() { ! dialog_shown "$dir/fb/Xvfb_screen0"; }
  answer() {
    wait_for "the dialog in the window" 60 shown_or_end &&
      check 'dialog_shown "$dir/fb/Xvfb_screen0"' "$name" "the program ended before its dialog showed"
    window=$(xdotool search --sync --name '^loader_wince$' | head -n 1)
    xdotool windowfocus --sync "$window"
    [ -n "$1" ] && xdotool type --window "$window" --delay 50 "$1"
    xdotool key --window "$window" "$2"
    # The dialog leaves the window before the next one comes.
    wait_for "the dialog to leave the window" 60 gone
  }
  answer "!" Return
  answer "4711" Escape
  wait "$pid"
  status=$?
  out=$(cat "$d/out")
  expect_status 0 "$name"
  expect_output "text_input: name Ada!" "$name"
  # Escape cancels: the PIN typed is not returned.
  expect_output "text_input: pin " "$name"
  expect_no_output "text_input: pin 4711" "$name"
  expect_no_output "nobody is there" "$name"
  finish
  exit
fi

dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

d="$dir/run"
wince_install "$d"
cp "$apps/text_input.n7q" "$d/"
printf '[N7Q]\nGameExecutable = text_input.n7q\n' >"$d/n7q.wqt"
cat >"$dir/user.txt" <<'USER'
# the name: the default kept and a letter more; the PIN typed in secret
type !
press 1
type 4711
press 1
USER
LOADER="$d/loader_wince"
LOADER_TIMEOUT=120 run_loader "$d" WINCE_CALL_LOG="$dir/calls.log" WINCE_DIALOG_USER="$dir/user.txt" \
  WINCE_PROCESS_LOG="$dir/processes.log"
name="text input"
expect_status 0 "$name"
expect_output "text_input: get 0" "$name"
expect_output "text_input: name Ada!" "$name"
expect_output "text_input: pin 4711" "$name"
expect_output "text_input: exec get 0" "$name"
expect_output "text_input: url 0" "$name"
expect_output "text_input: url with a quote 0" "$name"
check '[ "$(grep -c "^DialogBoxIndirectParamW" "$dir/calls.log")" = 2 ]' "$name" "not two dialogs"
check '[ "$(cat "$dir/processes.log" 2>/dev/null)" = "$(printf "1\t\\\\Windows\\\\IExplore.exe\thttp://example.org/a b\n1\t\\\\Windows\\\\IExplore.exe\thttp://a\"b")" ]' \
  "$name" "the launcher was not asked for the browser with each URL as it is: $(cat "$dir/processes.log" 2>/dev/null)"

# loader_wince and the image in a folder of their own.
text_input_folder() {
  mkdir -p "$1"
  cp "$d/loader_wince" "$d/text_input.n7q" "$d/n7q.wqt" "$1/"
}

name="nobody at the dialogs"
n="$dir/nobody"
text_input_folder "$n"
LOADER="$n/loader_wince"
LOADER_TIMEOUT=120 run_loader "$n" -u DISPLAY WINCE_WINDOW=1
expect_status 0 "$name"
expect_output 'Dialog "Name?" cancelled: nobody is there to answer it' "$name"
expect_output 'Dialog "PIN?" cancelled: nobody is there to answer it' "$name"
check 'grep -qx "text_input: name " <<<"$out"' "$name" "the cancelled name dialog gave text"
check 'grep -qx "text_input: pin " <<<"$out"' "$name" "the cancelled PIN dialog gave text"
expect_output "text_input: url 0" "$name"

text_input_folder "$dir/window"
mkdir -p "$dir/fb"
in_xvfb 800x700x24 "$dir/fb" inside "$dir" || failures=$((failures + 1))
checks=$((checks + 1))

finish
