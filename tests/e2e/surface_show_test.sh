#!/usr/bin/env bash
# What the screen shows of a frame drawn in the device's pixel type before n7qSurfaceShow, with
# DoubleBuffer 0 and 1, on both programs as a user runs them (tests/apps/surface_pattern with
# HoldShow: it draws, says so, and presents only once the file "show" appears).
# - loader_wince: without DoubleBuffer the surface is the panel itself (DirectDraw), so the
#   drawing is on the screen before the present; with DoubleBuffer = 1 it is drawn off screen
#   and shows at the present, as with the GDI back end (WinmobUseGDI = 1), whose DIB section
#   reaches the window only at the present.
# - loader_linux (an X window under Xvfb): nothing shows before the present, either way.
# After the present both show the pattern.
#
# Run by ctest as "surface_show_test.sh"; under xvfb-run it calls itself with "inside <work>".
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"
compare="$(dirname "$0")/lib/screen_compare.py"
check_py="$(dirname "$0")/lib/wince_screen_check.py"
apps="$N7Q_BINARY_DIR/demo/apps"
kept="$N7Q_BINARY_DIR/tests/surface-show-screens"

config() {  # <dir> <DoubleBuffer> [more main-section lines]
  printf '[N7Q]\nGameExecutable = surface_pattern.n7q\nErrorDontStop = 1\nDoubleBuffer = %s\n%s[Pattern]\nType = 0x422\nDirection = 0\nHoldShow = 1\n' \
    "$2" "${3:-}" >"$1/n7q.wqt"
}

# expect_screen <name> <what: pattern|blank> <check command...>: the picture is what it must be.
expect_screen() {
  local name=$1 what=$2 result
  shift 2
  checks=$((checks + 1))
  if ! result=$("$@"); then
    echo "FAIL [$name]: the screen is not $what: $result"
    failures=$((failures + 1))
  fi
}

if [ "${1-}" = inside ]; then
  work=$2
  must_be_inside "$work" "$(temp_root)"
  use_unsigned_loader "$work"
  wait_x_server || { echo "FAIL [loader_linux]: the X server never answered"; exit 1; }
  for double in 0 1; do
    name="loader_linux DoubleBuffer $double"
    d="$work/linux-$double"
    mkdir -p "$d"
    cp "$apps/surface_pattern.n7q" "$d/"
    config "$d" "$double"
    start_loader_window "$d"
    wait_output "surface_pattern: drawn, not shown" "$d/out" "$pid"
    sleep 0.2  # as after a present: the X server would have a frame by now; this is margin
    cp "$work/fb/Xvfb_screen0" "$d/before.xwd"
    touch "$d/show"
    wait_output "surface_pattern: shown" "$d/out" "$pid"
    sleep 0.2
    cp "$work/fb/Xvfb_screen0" "$d/after.xwd"
    touch "$d/release"
    wait_exit "$pid"
    status=$?
    out=$(cat "$d/out")
    expect_status 5 "$name"
    expect_output "surface_pattern: shown 0" "$name"
    expect_screen "$name, before the present" blank python3 "$compare" "$d/before.xwd" blank
    expect_screen "$name, after the present" pattern \
      python3 "$compare" "$d/after.xwd" 0x422 0 0 "$kept/linux-$double"
    # The window is gone before the next run starts.
    wait_for "a blank screen after $name" 30 python3 "$compare" "$work/fb/Xvfb_screen0" blank >/dev/null
  done
  finish
  exit
fi

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT
must_be_inside "$kept" "$N7Q_BINARY_DIR"
rm -rf "$kept"

# loader_wince: a scripted user takes a shot once the frame is drawn; the exit shot follows
# the present.
for form in "0 ddraw" "1 ddraw" "0 gdi"; do
  read -r double backend <<<"$form"
  name="loader_wince $backend DoubleBuffer $double"
  d="$work/wince-$backend-$double"
  wince_install "$d"
  cp "$apps/surface_pattern.n7q" "$d/"
  gdi=""
  [ "$backend" = gdi ] && gdi=$'WinmobUseGDI = 1\n'
  config "$d" "$double" "$gdi"
  printf '0 file \\drawn\n0 shot %s\n' "$d/before.png" >"$d/scenario"
  overlay_safe "$N7Q_CONSOLE_OVERLAY"
  (cd "$d" && exec env WINCE_SCENARIO="$d/scenario" WINCE_SCREEN_SHOT="$d/after.png" \
    qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" </dev/null >"$d/out" 2>&1) &
  pid=$!
  wait_for "the shot of the drawn frame ($name)" 60 test -s "$d/before.png"
  touch "$d/show"
  wait_output "surface_pattern: shown" "$d/out" "$pid"
  touch "$d/release"
  wait_exit "$pid"
  status=$?
  out=$(cat "$d/out")
  expect_status 0 "$name"
  expect_output "surface_pattern: drawn, not shown" "$name"
  expect_output "surface_pattern: shown 0" "$name"
  if [ "$double" = 0 ] && [ "$backend" = ddraw ]; then
    expect_screen "$name, before the present" pattern \
      python3 "$check_py" pattern "$d/before.png" 240 320 "$kept/wince-$backend-$double-before"
  else
    expect_screen "$name, before the present" blank python3 "$check_py" blank "$d/before.png"
  fi
  expect_screen "$name, after the present" pattern \
    python3 "$check_py" pattern "$d/after.png" 240 320 "$kept/wince-$backend-$double-after"
done

mkdir -p "$work/fb"
echo "== loader_linux in an X window"
in_xvfb 320x480x16 "$work/fb" inside "$work" || failures=$((failures + 1))
checks=$((checks + 1))
finish
