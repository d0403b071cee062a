#!/usr/bin/env bash
# What stays behind loader_wince's text-input dialog: tests/apps/surface_pattern presents its
# pattern and then asks for a line of text (n7qOSReadString) in the window (WINCE_WINDOW=1
# under Xvfb). A scripted shot taken once the dialog waits for the user shows the pattern
# everywhere but in one rectangle, the dialog's (its caption bar inside it), and the window
# shows that same picture; Return in the window answers the dialog and the run goes on.
#
# Run by ctest as "wince_dialog_screen_test.sh"; under xvfb-run it calls itself with "inside
# <work folder>".
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"
apps="$N7Q_BINARY_DIR/demo/apps"
check_py="$(dirname "$0")/lib/wince_screen_check.py"

# behind_dialog <shot.png>: the shot is the 240x320 pattern but for one rectangle smaller than
# half the screen that holds a row of the dialog's caption bar (0x103090).
behind_dialog() { python3 - "$1" <<'PY'
import os, sys
sys.path.insert(0, os.path.join(os.environ["N7Q_SOURCE_DIR"], "tests", "e2e", "lib"))
import wince_screen_check as c
width, height, rows = c.read_png(sys.argv[1])
want = c.pattern_rows(width, height, 6)
differ = [(x, y) for y in range(height) for x in range(width) if rows[y][3 * x:3 * x + 3] != want[y][3 * x:3 * x + 3]]
if not differ:
    sys.exit("the shot shows no dialog")
x0, x1 = min(p[0] for p in differ), max(p[0] for p in differ)
y0, y1 = min(p[1] for p in differ), max(p[1] for p in differ)
if (x1 - x0 + 1) * (y1 - y0 + 1) * 2 > width * height:
    sys.exit("the picture differs from the pattern in %d,%d-%d,%d: more than the dialog" % (x0, y0, x1, y1))
caption = bytes((0x10, 0x30, 0x90)) * 40
if not any(caption in rows[y][3 * x0:3 * (x1 + 1)] for y in range(y0, y1 + 1)):
    sys.exit("no caption bar in the rectangle %d,%d-%d,%d" % (x0, y0, x1, y1))
PY
}

if [ "${1-}" = inside ]; then
  work=$2
  name="dialog in the window"
  wait_x_server || { echo "FAIL [$name]: the X server never answered"; exit 1; }
  d="$work/run"
  wince_install "$d"
  cp "$apps/surface_pattern.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = surface_pattern.n7q\n[Pattern]\nType = 0x422\nDirection = 0\nAsk = 1\n' >"$d/n7q.wqt"
  printf '0 wait n7qMainWndClass\n0 idle Dialog\n0 shot %s\n' "$d/dialog.png" >"$d/scenario.txt"
  : >"$d/out"
  (cd "$d" && exec env -u N7Q_HEADLESS -u WINCE_DIALOG_USER SDL_VIDEODRIVER=x11 WINCE_WINDOW=1 \
    WINCE_SCENARIO="$d/scenario.txt" timeout -k 5 180 qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" \
    </dev/null >"$d/out" 2>&1) &
  pid=$!
  window=$(timeout 30 xdotool search --sync --name '^loader_wince$' | head -n 1)
  check '[ -n "$window" ]' "$name" "no window named loader_wince"
  wait_for "the shot with the dialog open" 60 eval '[ -f "$d/dialog.png" ] || process_ended "$pid"'
  behind=0
  result=$(behind_dialog "$d/dialog.png" 2>&1) && behind=1
  check '[ "$behind" = 1 ]' "$name" "the shot: $result"
  # The window shows the shot's picture, the dialog still open.
  shows_shot() { python3 "$check_py" window "$work/fb/Xvfb_screen0" "$d/dialog.png" "$work/kept" >/dev/null; }
  wait_for "the window to show the shot's picture" 30 shows_shot
  xdotool key --window "$window" Return
  wait_output "surface_pattern: asked" "$d/out" "$pid"
  : >"$d/release"
  wait_exit "$pid" 60
  status=$?
  out=$(cat "$d/out")
  expect_status 0 "$name"
  finish
  exit
fi

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fb"
in_xvfb 800x700x24 "$work/fb" inside "$work" || failures=$((failures + 1))
checks=$((checks + 1))
finish
