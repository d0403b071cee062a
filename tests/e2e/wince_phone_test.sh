#!/usr/bin/env bash
# The phone through loader_wince: Talk's release brings the phone to the front and the
# program behind it (tests/apps/activity_log hears the pause); the screen (a scripted shot,
# and the window) then shows the phone's face, not the program's last frame; End's release in
# the phone brings the program back (the image hears the unpause) and its screen with it, and
# the back key does the same; the periodic shots show the phone while it is in front. In the window (WINCE_WINDOW=1 under Xvfb) F3 and F4 typed with
# xdotool are those keys.
#
# Run by ctest as "wince_phone_test.sh"; under xvfb-run it calls itself with "inside <work
# folder>".
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"
apps="$N7Q_BINARY_DIR/demo/apps"

# phone_face <picture file> <png|xwd>: a whole row of the picture is the phone's caption
# (0x187038) and a pixel below it its white text.
phone_face() { python3 - "$1" "$2" <<'PY'
import os, sys
sys.path.insert(0, os.path.join(os.environ["N7Q_SOURCE_DIR"], "tests", "e2e", "lib"))
sys.path.insert(0, os.path.join(os.environ["N7Q_SOURCE_DIR"], "tools"))
if sys.argv[2] == "png":
    import wince_screen_check
    rows = wince_screen_check.read_png(sys.argv[1])[2]
else:
    import xwd_png
    rows = xwd_png.rgb8(xwd_png.read_xwd(sys.argv[1]))
caption = bytes((0x18, 0x70, 0x38)) * 200
at = [y for y, row in enumerate(rows) if caption in bytes(row)]
ok = bool(at) and any(b"\xff\xff\xff" in bytes(row) for row in rows[at[-1] + 1:])
sys.exit(0 if ok else 1)
PY
}

# activity_is <folder> <words>: the image's Device events so far are these.
activity_is() { [ "$({ tr '\n' ' ' <"$1/activity.txt"; } 2>/dev/null)" = "$2" ]; }

# phone_folder <folder>: loader_wince and the activity-logging image there.
phone_folder() {
  wince_install "$1"
  cp "$apps/activity_log.n7q" "$1/"
  printf '[N7Q]\nGameExecutable = activity_log.n7q\n' >"$1/n7q.wqt"
}

if [ "${1-}" = inside ]; then
  work=$2
  name="window"
  wait_x_server || { echo "FAIL [window]: the X server never answered"; exit 1; }
  d="$work/window"
  phone_folder "$d"
  screen="$work/fb/Xvfb_screen0"
  : >"$d/out"
  (cd "$d" && exec env -u N7Q_HEADLESS SDL_VIDEODRIVER=x11 WINCE_WINDOW=1 \
    timeout -k 5 180 qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" </dev/null >"$d/out" 2>&1) &
  pid=$!
  window=$(timeout 30 xdotool search --sync --name '^loader_wince$' | head -n 1)
  check '[ -n "$window" ]' "$name" "no window named loader_wince"
  wait_for "the image to be ready" 60 test -e "$d/ready.txt"
  check '! phone_face "$screen" xwd' "$name" "the phone's face before Talk"
  xdotool key --window "$window" F3
  wait_for "the phone's face in the window" 60 phone_face "$screen" xwd
  check 'activity_is "$d" "pause "' "$name" "the image's events with the phone in front: $(cat "$d/activity.txt" 2>/dev/null)"
  xdotool key --window "$window" F4
  wait_for "the program back from the phone" 60 activity_is "$d" "pause unpause "
  wait_for "the phone's face to leave the window" 60 eval '! phone_face "$screen" xwd'
  # Back in the program, End ends it.
  xdotool key --window "$window" F4
  wait_exit "$pid" 60
  status=$?
  out=$(cat "$d/out")
  expect_status 0 "$name"
  check 'activity_is "$d" "pause unpause exit "' "$name" "the image's events: $(cat "$d/activity.txt" 2>/dev/null)"
  finish
  exit
fi

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT

# shows_phone <folder>: the newest of the periodic shots there shows the phone's face.
shows_phone() {
  local newest
  newest=$(find "$1" -name 'shot-*.png' | sort | tail -n 1)
  [ -n "$newest" ] && phone_face "$newest" png && cp "$newest" "$1/../phone.png"
}

# Scripted: Talk; once the screen shows the phone, the key that goes back; once the image is
# back, a shot of the program.
for back in 0x73 0x1B; do
  name="scripted back with $back"
  d="$work/scripted-$back"
  phone_folder "$d"
  mkdir "$d/shots"
  cat >"$d/scenario.txt" <<SCRIPT
0 wait n7qMainWndClass
0 idle n7qMainWndClass
0 key 0x72
0 file \\phone_shown.txt
0 key $back
0 file \\back.txt
0 shot $d/back.png
0 close n7qMainWndClass
SCRIPT
  : >"$d/out"
  (cd "$d" && exec env WINCE_SCENARIO="$d/scenario.txt" WINCE_SCREEN_SHOTS="$d/shots" WINCE_SCREEN_SHOT_MS=50 \
    timeout -k 5 120 qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" </dev/null >"$d/out" 2>&1) &
  pid=$!
  wait_for "the phone's face in a shot" 60 eval 'shows_phone "$d/shots" || process_ended "$pid"'
  check '[ -f "$d/phone.png" ]' "$name" "no shot showed the phone"
  check 'activity_is "$d" "pause "' "$name" "the image's events with the phone in front: $(cat "$d/activity.txt" 2>/dev/null)"
  : >"$d/phone_shown.txt"
  wait_for "the program back from the phone" 60 eval 'activity_is "$d" "pause unpause " || process_ended "$pid"'
  : >"$d/back.txt"
  wait_exit "$pid" 60
  status=$?
  out=$(cat "$d/out")
  expect_status 0 "$name"
  check 'activity_is "$d" "pause unpause exit "' "$name" "the image's events: $(cat "$d/activity.txt" 2>/dev/null)"
  check '[ -f "$d/back.png" ] && ! phone_face "$d/back.png" png' "$name" "the shot back in the program shows the phone"
done

mkdir -p "$work/fb"
in_xvfb 800x700x24 "$work/fb" inside "$work" || failures=$((failures + 1))
checks=$((checks + 1))
finish
