#!/usr/bin/env bash
# The real loader in an X window under Xvfb (320x480x16): an image whose configuration names a
# splash colour shows it on the whole screen before its entry runs (lib/splash_watch.py watches
# the screen file and the output), and the entry runs only after the minimum time by the
# loader's own timer. Without splash settings the entry runs as well.
#
# Run by ctest as "splash_screen_test.sh"; under xvfb-run it calls itself with
# "inside <work folder>".
source "$(dirname "$0")/lib/common.sh"
watch="$(dirname "$0")/lib/splash_watch.py"
apps="$N7Q_BINARY_DIR/demo/apps"
kept="$N7Q_BINARY_DIR/tests/splash-screens"
must_be_inside "$kept" "$N7Q_BINARY_DIR"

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
  must_be_inside "$work" "$(temp_root)"
  use_unsigned_loader "$work"
  mkdir -p "$kept"

  run_splash colour 'SplashScreenBkR = 255\nSplashScreenBkB = 255\nSplashMinDuration = 2500\n'
  checks=$((checks + 1))
  # The order on the screen: the colour over all of it before the entry ran. How long it
  # stayed is the loader's own clock's to tell (below): a watcher slowed by a busy machine
  # sees the colour late.
  if ! result=$(python3 "$watch" "$work/fb/Xvfb_screen0" "$d/out" 255 0 255 0 "$kept/colour"); then
    echo "FAIL [colour]: $result"
    failures=$((failures + 1))
  else
    echo "$result"
  fi
  wait_exit "$pid"
  status=$? out=$(cat "$d/out")
  expect_status 0 colour
  expect_output "splash_entry: entry" colour
  # The timer starts before the splash goes up, so an entry held for the minimum time reads
  # at least 2500 ms on it.
  colour_ms=$(sed -n 's/.*splash_entry: timer ms \([0-9]*\).*/\1/p' <<<"$out" | head -1)
  check '[ -n "$colour_ms" ] && [ "$colour_ms" -ge 2500 ]' colour "the entry ran at ${colour_ms:-?} ms of the loader's timer"

  # No splash settings: nothing to wait for (how soon is the splash unit tests' to say, on
  # their clock).
  run_splash plain ''
  wait_exit "$pid"
  status=$? out=$(cat "$d/out")
  expect_status 0 plain
  expect_output "splash_entry: entry" plain
  finish
  exit
fi

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fb"
in_xvfb 320x480x16 "$work/fb" inside "$work"
