#!/usr/bin/env bash
# Held keys on loader_wince. tests/apps/key_hold waits for a key to go down, lets 30 frames
# pass and says whether it is still down, then waits for its release: a scripted user holds
# Up with "down" and "up" steps; in a window on an X display (WINCE_WINDOW=1, under Xvfb) the
# keys of the window's map are held with xdotool, each arriving as its device key; the window
# shows the screen at a whole scale (the exit shot, each pixel a 2 x 2 block on an 800x700
# display), turned or not.
#
# Run by ctest as "wince_held_keys_test.sh"; under xvfb-run it calls itself with "inside <work
# folder>".
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"
check_py="$(dirname "$0")/lib/wince_screen_check.py"
apps="$N7Q_BINARY_DIR/demo/apps"

# key_folder <dir> <KeyId>: loader_wince and the image, holding for that key.
key_folder() {
  wince_install "$1"
  cp "$apps/key_hold.n7q" "$1/"
  printf '[N7Q]\nGameExecutable = key_hold.n7q\n[Hold]\nKey = %s\n' "$2" >"$1/n7q.wqt"
}

# wait_file <file> <pid>: until the file exists or the process ended (at most 30 s).
wait_file() {
  local i
  for ((i = 0; i < 300; i++)); do
    [ -e "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  [ -e "$1" ]
}

# expect_held <name> <KeyId>: the press, the key still down 30 frames later, one release.
expect_held() {
  local seen want="key_hold: event $2 down 1|key_hold: pressed|key_hold: held 1|key_hold: event $2 down 0|key_hold: released|"
  expect_status 0 "$1"
  expect_output "key_hold: held 1" "$1"
  expect_output "key_hold: released" "$1"
  seen=$(grep -E "^key_hold: (event $2 down|pressed|held|released)" <<<"$out" | tr "\n" "|")
  check '[ "$seen" = "$want" ]' "$1" "not one press held and one release of key $2, in that order: $seen"
}

if [ "${1-}" = inside ]; then
  work=$2
  must_be_inside "$work" "$(temp_root)"
  wait_x_server || { echo "FAIL [window]: the X server never answered"; exit 1; }
  # X key, the KeyId it arrives as: the direction pad, Return the action key (Ok), Escape
  # (Clr), the soft keys, a letter and a digit.
  # The last row holds Up on a panel turned a quarter: the window takes the turned size.
  rows=("Up 10" "Left 9" "Return 78" "Escape 79" "F1 73" "F2 72" "q 39" "7 20" "Up 10 turned")
  for row in "${rows[@]}"; do
    read -r xkey id turned <<<"$row"
    name="window key $xkey${turned:+ turned}"
    d="$work/window-$xkey${turned:+-turned}"
    key_folder "$d" "$id"
    (cd "$d" && exec env -u N7Q_HEADLESS SDL_VIDEODRIVER=x11 WINCE_WINDOW=1 WINCE_SCREEN_SHOT="$d/exit.png" \
      WINCE_PANEL="240x320${turned:+ turn 90}" \
      timeout -k 5 120 qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" </dev/null >"$d/out" 2>&1) &
    pid=$!
    window=$(timeout 30 xdotool search --sync --name '^loader_wince$' | head -n 1)
    check '[ -n "$window" ]' "$name" "no window named loader_wince"
    check 'wait_file "$d/ready" "$pid"' "$name" "the image never got ready"
    sleep 0.2  # the X server has the frame before the image said so; this is margin
    cp "$work/fb/Xvfb_screen0" "$d/window.xwd"
    xdotool keydown --window "$window" "$xkey"
    check 'wait_file "$d/held" "$pid"' "$name" "the image never saw the key held"
    xdotool keyup --window "$window" "$xkey"
    wait "$pid"
    status=$?
    out=$(cat "$d/out")
    expect_held "$name" "$id"
  done
  # The window shows the screen at scale 2: 240x320 and 320x240 fit 800x700 twice, not
  # three times.
  for shown in window-Up window-Up-turned; do
    d="$work/$shown"
    checks=$((checks + 1))
    if ! result=$(python3 "$check_py" window "$d/window.xwd" "$d/exit.png" "$N7Q_BINARY_DIR/tests/wince-keys/$shown"); then
      echo "FAIL [$shown scale]: $result"
      failures=$((failures + 1))
    elif [ "$(tail -n 1 <<<"$result")" != "scale 2" ]; then
      echo "FAIL [$shown scale]: $result, expected scale 2"
      failures=$((failures + 1))
    fi
  done
  # The turned screen's picture is the pattern upright at 320x240.
  checks=$((checks + 1))
  if ! result=$(python3 "$check_py" pattern "$work/window-Up-turned/exit.png" 320 240 "$N7Q_BINARY_DIR/tests/wince-keys/turned"); then
    echo "FAIL [window turned]: $result"
    failures=$((failures + 1))
  fi
  finish
  exit
fi

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT

name="scripted down and up"
d="$work/scripted"
key_folder "$d" 10
printf '0 file \\ready\n0 down 0x26\n0 file \\held\n0 up 0x26\n' >"$d/scenario.txt"
LOADER="$d/loader_wince"
LOADER_TIMEOUT=120 run_loader "$d" WINCE_SCENARIO="$d/scenario.txt"
expect_held "$name" 10

# A tap is no hold: pressed and released at once, the image never finds the key down.
name="scripted tap"
d="$work/tap"
key_folder "$d" 10
printf '0 file \\ready\n0 key 0x26\n' >"$d/scenario.txt"
LOADER="$d/loader_wince"
LOADER_TIMEOUT=120 run_loader "$d" WINCE_SCENARIO="$d/scenario.txt"
expect_output "key_hold: event 10 down 1" "$name"
expect_output "key_hold: event 10 down 0" "$name"
expect_no_output "key_hold: held 1" "$name"

mkdir -p "$work/fb"
in_xvfb 800x700x24 "$work/fb" inside "$work" || failures=$((failures + 1))
checks=$((checks + 1))

finish
