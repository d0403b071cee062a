#!/usr/bin/env bash
# GL on a window surface under Xvfb (320x480x24): tests/apps/gl_window makes an EGL window
# surface on the loader's SDL window (n7qGLGetNativeWindow, the display from the host), clears
# it in two colours with Debian's Mesa and swaps; Xvfb's screen file, taken while the image
# holds its picture, must show them: the top quarter orange, the rest green. On a difference
# the screen is kept as a PNG in <build>/tests/gl-screens.
#
# Run by ctest as "image_gl_x11_test.sh"; under xvfb-run it calls itself with
# "inside <work folder>".
source "$(dirname "$0")/lib/common.sh"
apps="$N7Q_BINARY_DIR/demo/apps"
kept="$N7Q_BINARY_DIR/tests/gl-screens"

if [ "${1-}" = inside ]; then
  work=$2
  must_be_inside "$work" "$(temp_root)"
  use_unsigned_loader "$work"
  d="$work/run"
  mkdir -p "$d"
  cp "$apps/gl_window.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = gl_window.n7q\nErrorDontStop = 1\nGLESVersion = 2\nOGLES2_lib_1 = libGLESv2.so.2\nOGLES2_lib_2 = libEGL.so.1\n' >"$d/n7q.wqt"
  start_loader_window "$d" EGL_PLATFORM=x11
  wait_output "gl_window: swapped" "$d/out" "$pid"
  sleep 0.3  # margin for the X server to have the frame
  cp "$work/fb/Xvfb_screen0" "$d/screen.xwd"
  touch "$d/release"
  wait_exit "$pid"
  status=$?
  out=$(cat "$d/out")
  expect_status 5 "window"
  for step in "initialize 1" "choose 1" "native window 1" "surface 1" "current 1" "width 320" \
              "height 480" "swapped 1"; do
    expect_output "gl_window: $step" "window"
  done
  checks=$((checks + 1))
  if ! result=$(python3 - "$d/screen.xwd" "$kept" <<'PY'
import os, sys
sys.path.insert(0, os.path.join(os.environ["N7Q_SOURCE_DIR"], "tools"))
import xwd_png
screen = xwd_png.read_xwd(sys.argv[1])
rows = xwd_png.rgb8(screen)
orange, green = (255, 128, 0), (0, 191, 64)
bad = []
for y in range(screen.height):
    want = orange if y < screen.height // 4 else green
    row = rows[y]
    for x in range(0, screen.width, 4):
        got = tuple(row[3 * x:3 * x + 3])
        if any(abs(g - w) > 2 for g, w in zip(got, want)):
            bad.append((x, y, got, want))
if bad:
    os.makedirs(sys.argv[2], exist_ok=True)
    xwd_png.write_png(os.path.join(sys.argv[2], "window.png"), screen.width, screen.height, rows)
    print("%d pixels differ, first %s" % (len(bad), bad[0]))
    sys.exit(1)
print("same")
PY
  ); then
    echo "FAIL [window]: $result"
    failures=$((failures + 1))
  fi
  finish
  exit
fi

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT
must_be_inside "$kept" "$N7Q_BINARY_DIR"
rm -rf "$kept"
mkdir -p "$work/fb"
in_xvfb 320x480x24 "$work/fb" inside "$work"
