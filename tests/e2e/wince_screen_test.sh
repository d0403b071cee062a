#!/usr/bin/env bash
# loader_wince's screen seen from outside. tests/apps/surface_pattern draws its pattern on a
# 240x320 16-bit panel held in each of the four ways (WINCE_PANEL "turn"), on each back end:
# DirectDraw, the raw frame buffer and GDI, on a 5-6-5 panel and on a 5-5-5 one (raw555). The
# screen saved when the process ends
# (WINCE_SCREEN_SHOT) must show the pattern upright at the turned size, and equal what
# loader_linux draws of the same image in an Xvfb screen of that size. A scripted "shot" step
# and the periodic shots (WINCE_SCREEN_SHOTS) save the same picture while it runs. The loader
# turning the display (FixScreenOrientation) gives the same upright picture. On a
# difference the pictures are kept as PNGs in <build>/tests/wince-screens.
#
# Run by ctest as "wince_screen_test.sh"; under each xvfb-run it calls itself with
# "inside <size> <work folder>".
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"
check_py="$(dirname "$0")/lib/wince_screen_check.py"
apps="$N7Q_BINARY_DIR/demo/apps"
kept="$N7Q_BINARY_DIR/tests/wince-screens"

pattern_config() {  # <dir> [extra main-section lines]
  printf '[N7Q]\nGameExecutable = surface_pattern.n7q\nErrorDontStop = 1\n%s[Pattern]\nType = 0x422\nDirection = 0\n' \
    "${2:-}" >"$1/n7q.wqt"
}

# loader_linux's picture of the image in a <size> Xvfb screen, as <work>/linux-<size>.xwd.
if [ "${1-}" = inside ]; then
  size=$2 work=$3
  must_be_inside "$work" "$(temp_root)"
  d="$work/linux-$size"
  mkdir -p "$d"
  cp "$apps/surface_pattern.n7q" "$d/"
  pattern_config "$d"
  use_unsigned_loader "$work"
  wait_x_server || { echo "FAIL [loader_linux $size]: the X server never answered"; exit 1; }
  start_loader_window "$d"
  wait_output "surface_pattern: shown" "$d/out" "$pid"
  sleep 0.2  # the X server has the frame before the application said so; this is margin
  cp "$work/fb-$size/Xvfb_screen0" "$work/linux-$size.xwd"
  touch "$d/release"
  wait "$pid"
  status=$?
  out=$(cat "$d/out")
  expect_status 5 "loader_linux $size"
  expect_output "surface_pattern: shown 0" "loader_linux $size"
  finish
  exit
fi

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT
must_be_inside "$kept" "$N7Q_BINARY_DIR"
rm -rf "$kept"

# A folder with loader_wince and the image, as a user lays it out.
wince_folder() {
  local d=$1
  wince_install "$d"
  cp "$apps/surface_pattern.n7q" "$d/"
}

for size in 240x320 320x240; do
  mkdir -p "$work/fb-$size"
  echo "== loader_linux at $size"
  in_xvfb "${size}x16" "$work/fb-$size" inside "$size" "$work" || failures=$((failures + 1))
  checks=$((checks + 1))
done

# The exit shot: the image presents once and, finding "release" already there, ends.
for turn in 0 90 180 270; do
  size=240x320
  [ "$turn" = 90 ] || [ "$turn" = 270 ] && size=320x240
  # raw555 and gdi555: a panel that holds 5-5-5 pixels, drawn by the raw frame buffer and
  # by GDI's copy from the 5-6-5 DIB section.
  for backend in ddraw raw gdi raw555 gdi555; do
    name="$backend turned $turn"
    d="$work/wince-$backend-$turn"
    wince_folder "$d"
    panel="240x320 turn $turn"
    gdi=""
    [ "$backend" = raw ] && panel="240x320 raw565 turn $turn"
    [ "${backend%555}" != "$backend" ] && panel="240x320 raw555 turn $turn"
    [ "${backend#gdi}" != "$backend" ] && gdi=$'WinmobUseGDI = 1\n'
    pattern_config "$d" "$gdi"
    touch "$d/release"
    LOADER="$d/loader_wince"
    LOADER_TIMEOUT=120 run_loader "$d" WINCE_PANEL="$panel" WINCE_SCREEN_SHOT="$d/exit.png" WINCE_CALL_LOG="$d/calls.log"
    expect_output "surface_pattern: shown 0" "$name"
    # Which back end drew it, from what the program asked of the system.
    case $backend in
      ddraw) check 'grep -q "^DirectDrawCreate" "$d/calls.log" && ! grep -q "^CreateDIBSection" "$d/calls.log"' "$name" "DirectDraw did not draw it" ;;
      raw | raw555) check 'grep -q "^ExtEscape" "$d/calls.log" && grep -q "^DirectDrawCreate" "$d/calls.log"' "$name" "the raw frame buffer was not asked for" ;;
      gdi | gdi555) check 'grep -q "^CreateDIBSection" "$d/calls.log" && ! grep -q "^DirectDrawCreate" "$d/calls.log"' "$name" "GDI did not draw it" ;;
    esac
    checks=$((checks + 1))
    bits=565
    [ "${backend%555}" != "$backend" ] && bits=555
    if ! result=$(python3 "$check_py" pattern "$d/exit.png" "${size%x*}" "${size#*x}" "$kept/$backend-$turn" $bits); then
      echo "FAIL [$name]: the exit shot: $result"
      failures=$((failures + 1))
    fi
    # loader_linux's X screen holds 5-6-5 pixels.
    [ $bits = 555 ] && continue
    checks=$((checks + 1))
    if [ -f "$work/linux-$size.xwd" ] &&
      ! result=$(python3 "$check_py" same "$d/exit.png" "$work/linux-$size.xwd" "$kept/$backend-$turn-linux"); then
      echo "FAIL [$name]: against loader_linux at $size: $result"
      failures=$((failures + 1))
    fi
  done
done

# start_running <dir> <panel> [env...]: loader_wince in <dir> in the background, its output
# in <dir>/out, a scripted user saving the screen to <dir>/step.png once <dir>/go exists;
# sets $pid.
start_running() {
  local d=$1 panel=$2
  shift 2
  printf '0 file \\go\n0 shot %s\n' "$d/step.png" >"$d/scenario.txt"
  : >"$d/out"
  (cd "$d" && exec env WINCE_PANEL="$panel" WINCE_SCENARIO="$d/scenario.txt" "$@" \
    timeout -k 5 120 qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" </dev/null >"$d/out" 2>&1) &
  pid=$!
}

# shoot_when_shown <dir> <name>: once the image presented, the scripted shot is asked for and
# waited for (at most 30 s).
shoot_when_shown() {
  local d=$1 i
  check 'wait_output "surface_pattern: shown 0" "$d/out" "$pid"' "$2" "the image never presented: $(cat "$d/out")"
  touch "$d/go"
  for ((i = 0; i < 300; i++)); do [ -f "$d/step.png" ] && break; sleep 0.1; done
  check '[ -f "$d/step.png" ]' "$2" "the scripted shot never came"
}

# The loader turns the display itself: FixScreenOrientation 2 (landscape) on the portrait
# panel turns it to 270 before the first frame, on each back end. (When the program ends it
# gives the orientation back, so the picture is taken while it runs.)
for backend in ddraw raw gdi; do
  name="$backend turned by the loader"
  d="$work/wince-$backend-fixed"
  wince_folder "$d"
  panel="240x320"
  extra=$'FixScreenOrientation = 2\n'
  [ "$backend" = raw ] && panel="240x320 raw565"
  [ "$backend" = gdi ] && extra=$'FixScreenOrientation = 2\nWinmobUseGDI = 1\n'
  pattern_config "$d" "$extra"
  start_running "$d" "$panel" WINCE_CALL_LOG="$d/calls.log"
  shoot_when_shown "$d" "$name"
  touch "$d/release"
  wait "$pid"
  # DM_DISPLAYORIENTATION with DMDO_270.
  check 'grep -q "^ChangeDisplaySettingsEx 800000 4" "$d/calls.log"' "$name" "the loader did not turn the display"
  checks=$((checks + 1))
  if ! result=$(python3 "$check_py" pattern "$d/step.png" 320 240 "$kept/$backend-fixed"); then
    echo "FAIL [$name]: the shot: $result"
    failures=$((failures + 1))
  fi
done

# While it runs: the scripted shot, and the periodic shots, each file whole.
name="shots while running"
d="$work/running"
wince_folder "$d"
pattern_config "$d"
mkdir -p "$d/shots"
start_running "$d" "240x320 turn 90" WINCE_SCREEN_SHOTS="$d/shots" WINCE_SCREEN_SHOT_MS=50
shoot_when_shown "$d" "$name"
# A periodic shot taken after the scripted one shows the same picture.
for ((i = 0; i < 300; i++)); do [ -n "$(find "$d/shots" -name 'shot-*.png' -newer "$d/step.png")" ] && break; sleep 0.1; done
later=$(find "$d/shots" -name 'shot-*.png' -newer "$d/step.png" | sort | head -n 1)
touch "$d/release"
wait "$pid"
check '[ -n "$later" ]' "$name" "no periodic shot after the scripted one: $(ls "$d/shots")"
for shot in "$d/step.png" $later; do
  checks=$((checks + 1))
  if ! result=$(python3 "$check_py" pattern "$shot" 320 240 "$kept/running-$(basename "$shot" .png)"); then
    echo "FAIL [$name]: $(basename "$shot"): $result"
    failures=$((failures + 1))
  fi
done
check '[ -f "$d/shots/shot-000001.png" ] && [ -z "$(find "$d/shots" -name "*.part")" ]' "$name" \
  "the periodic shots are not numbered from 1, or one was left half written: $(ls "$d/shots")"

name="a bad panel"
d="$work/bad"
wince_folder "$d"
pattern_config "$d"
LOADER="$d/loader_wince"
LOADER_TIMEOUT=60 run_loader "$d" WINCE_PANEL="240x320 turn 45"
expect_status 1 "$name"
expect_output 'WINCE_PANEL "240x320 turn 45"' "$name"
expect_no_output "surface_pattern: setup" "$name"

finish
