#!/usr/bin/env bash
# Exit codes, launching another image, AutoStop, and callbacks and timers in a real image.
source "$(dirname "$0")/lib/common.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
trap 'rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

# data_folder <name> <image>...: a folder holding the images, no configuration file.
data_folder() {
  local d="$dir/$1"
  shift
  mkdir -p "$d"
  for image in "$@"; do cp "$apps/$image.n7q" "$d/"; done
  printf '[N7Q]\nGameExecutable = %s.n7q\n' "$1" >"$d/n7q.wqt"
  echo "$d"
}

# An exit code of 200 comes back as the process status 200 (the loader returns it as -56).
d=$(data_folder exit exit_code)
run_loader "$d"
expect_status 200 "exit 200"
expect_output "exit_code: leaving with 200" "exit 200"
expect_no_output "still running after exit" "exit 200"

# A launched image runs after the first one and reads its exit code.
d=$(data_folder launch launcher other)
run_loader "$d"
expect_output "launcher: launch result 0" "launch"
expect_output "other: previous exit code 7" "launch"
expect_status 8 "launch"

# AutoStop 0 asks the application to quit at its first yield.
d=$(data_folder autostop auto_stop)
printf 'AutoStop = 0\n' >>"$d/n7q.wqt"
run_loader "$d"
expect_output "auto_stop: quit requested after yields: 1" "AutoStop 0"
expect_status 3 "AutoStop 0"

# Timers fire in yields, a callback calls back into the runtime and re-arms its timer, and a
# Debug handler that returns 0 takes the report.
d=$(data_folder callbacks callbacks)
run_loader "$d"
expect_output "callbacks: timer set 0" "callbacks"
expect_output "callbacks: timer tick, user 40" "callbacks"
expect_output "callbacks: timer tick, user 42" "callbacks"
expect_output "callbacks: debug handler saw the report" "callbacks"
expect_output "callbacks: show error answered 0" "callbacks"
expect_no_output "Continue?" "callbacks"
expect_status 31 "callbacks"

[ -n "${KEEP:-}" ] && { trap - EXIT; echo "kept $dir"; }
finish
