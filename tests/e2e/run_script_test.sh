#!/usr/bin/env bash
# tools/run.sh as a user runs it: off screen and under Xvfb it ends 0 once the demo ended with
# its own 42 (so "run.sh && ..." goes on); a demo that could not run makes it fail.
source "$(dirname "$0")/lib/common.sh"

# The script builds and runs the tree's own arm build.
if [ "$(realpath "$N7Q_BINARY_DIR")" != "$(realpath "$N7Q_SOURCE_DIR/build/arm")" ]; then
  echo "SKIP run.sh: this build is not $N7Q_SOURCE_DIR/build/arm, the one run.sh builds"
  exit 0
fi

# run_script <env assignments...>: tools/run.sh with them; sets $out and $status.
run_script() {
  out=$(cd "$N7Q_SOURCE_DIR" && env "$@" timeout -k 5 600 bash tools/run.sh </dev/null 2>&1)
  status=$?
}

name="off screen"
run_script N7Q_HEADLESS=1
expect_status 0 "$name"
expect_output "demo: exiting with code 42" "$name"
expect_no_output "run.sh: the demo ended" "$name"

name="under Xvfb"
shot="$N7Q_SOURCE_DIR/build/arm/demo/screenshot.png"
run_script -u DISPLAY -u N7Q_HEADLESS
expect_status 0 "$name"
expect_output "demo: exiting with code 42" "$name"
expect_output "screenshot: build/arm/demo/screenshot.png" "$name"
check '[ "$(head -c 8 "$shot" | od -An -tx1 | tr -d " \n")" = 89504e470d0a1a0a ]' "$name" "no PNG at $shot"

# A display whose video driver SDL does not have: the loader cannot start the demo.
name="the demo cannot start"
run_script -u N7Q_HEADLESS DISPLAY=:0 SDL_VIDEODRIVER=none
expect_status 1 "$name"
expect_output "error initialising SDL" "$name"
expect_output "run.sh: the demo ended with status 1, not its 42" "$name"
finish
