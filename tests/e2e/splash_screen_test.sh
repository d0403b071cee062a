#!/usr/bin/env bash
# The real loader in an X window under Xvfb (320x480x16): an image whose configuration names a
# splash colour shows it on the whole screen, and its entry runs only after the minimum time
# (lib/splash_watch.py watches the screen file and the output). Without splash settings the
# entry runs at once.
#
# Run by ctest as "splash_screen_test.sh"; under xvfb-run it calls itself with
# "inside <work folder>".
source "$(dirname "$0")/lib/common.sh"
watch="$(dirname "$0")/lib/splash_watch.py"
apps="$N7Q_BINARY_DIR/demo/apps"
kept="$N7Q_BINARY_DIR/tests/splash-screens"

# run_splash <name> <config lines>: starts the loader in the background in its own folder.
run_splash() {
  local name=$1 config=$2
  d="$work/$name"
  mkdir -p "$d"
  cp "$apps/splash_entry.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = splash_entry.n7q\nErrorDontStop = 1\n%b' "$config" >"$d/n7q.wqt"
  start_loader_window "$d"
}

if [ "${1-}" = inside ]; then
  work=$2
  use_unsigned_loader "$work"
  mkdir -p "$kept"

  start=$(date +%s%N)
  run_splash colour 'SplashScreenBkR = 255\nSplashScreenBkB = 255\nSplashMinDuration = 2500\n'
  checks=$((checks + 1))
  if ! result=$(python3 "$watch" "$work/fb/Xvfb_screen0" "$d/out" 255 0 255 2500 "$kept/colour"); then
    echo "FAIL [colour]: $result"
    failures=$((failures + 1))
  else
    echo "$result"
  fi
  wait "$pid"
  status=$? out=$(cat "$d/out")
  expect_status 0 colour
  expect_output "splash_entry: entry" colour
  colour_ms=$((($(date +%s%N) - start) / 1000000))

  # No splash settings: nothing to wait for.
  start=$(date +%s%N)
  run_splash plain ''
  wait "$pid"
  status=$? out=$(cat "$d/out")
  expect_status 0 plain
  expect_output "splash_entry: entry" plain
  took=$((($(date +%s%N) - start) / 1000000))
  # The coloured run waited 2500 ms of its time; a run without a splash waits none of it.
  checks=$((checks + 1))
  if [ "$took" -ge $((colour_ms - 1500)) ]; then
    echo "FAIL [plain]: took $took ms, the coloured run $colour_ms ms"
    failures=$((failures + 1))
  fi
  finish
  exit
fi

work=$(work_dir)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fb"
in_xvfb 320x480x16 "$work/fb" inside "$work"
