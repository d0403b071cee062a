#!/usr/bin/env bash
# Exit codes, launching another image, AutoStop, callbacks and timers, Device events and random
# words in a real image.
source "$(dirname "$0")/lib/common.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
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
must_be_inside "$d"
run_loader "$d"
expect_status 200 "exit 200"
expect_output "exit_code: leaving with 200" "exit 200"
expect_no_output "still running after exit" "exit 200"

# A launched image runs after the first one and reads its exit code.
d=$(data_folder launch launcher other)
must_be_inside "$d"
run_loader "$d"
expect_output "launcher: launch result 0" "launch"
expect_output "other: previous exit code 7" "launch"
expect_status 8 "launch"

# AutoStop 0 asks the application to quit at its first yield.
d=$(data_folder autostop auto_stop)
must_be_inside "$d"
printf 'AutoStop = 0\n' >>"$d/n7q.wqt"
run_loader "$d"
expect_output "auto_stop: quit requested after yields: 1" "AutoStop 0"
expect_status 3 "AutoStop 0"

# Timers fire in yields, a callback calls back into the runtime and re-arms its timer, and a
# Debug handler that returns 0 takes the report.
d=$(data_folder callbacks callbacks)
must_be_inside "$d"
run_loader "$d"
expect_output "callbacks: timer set 0" "callbacks"
expect_output "callbacks: timer tick, user 40" "callbacks"
expect_output "callbacks: timer tick, user 42" "callbacks"
expect_output "callbacks: debug handler saw the report" "callbacks"
expect_output "callbacks: show error answered 0" "callbacks"
expect_no_output "Continue?" "callbacks"
expect_status 31 "callbacks"

# Device events reach the application's handler: the exit event of the AutoStop timer's quit
# request at the first yield, and that of the application's own request; no pause or unpause
# comes with either (the device was never paused).
d=$(data_folder events_autostop device_events)
must_be_inside "$d"
printf 'AutoStop = 0\n' >>"$d/n7q.wqt"
run_loader "$d"
expect_output "device_events: register 0" "exit event, AutoStop"
expect_output "device_events: event 2, data set, quit requested 1" "exit event, AutoStop"
expect_output "device_events: yields before exit 1" "exit event, AutoStop"
expect_no_output "device_events: asking to quit" "exit event, AutoStop"
expect_status 11 "exit event, AutoStop"

d=$(data_folder events_request device_events)
must_be_inside "$d"
run_loader "$d"
expect_output "device_events: asking to quit" "exit event, own request"
expect_output "device_events: event 2, data set, quit requested 1" "exit event, own request"
expect_output "device_events: exit seen 1" "exit event, own request"
expect_status 11 "exit event, own request"

# Random words come from the kernel's source. qemu-arm -L looks guest paths up under its
# folder first: an empty file there is a source that gives nothing, a socket one that cannot
# be opened. Either way the application gets the Crypto failure (6), never a word.
d=$(data_folder random random)
must_be_inside "$d"
run_loader "$d"
expect_output "random: errors 0" "random words"
expect_output "random: words differ 1" "random words"
expect_output "random: zero words 0" "random words"
expect_status 5 "random words"

# Both words come through one descriptor, opened once (qemu's own trace of the guest's calls).
out=$(cd "$d" && QEMU_STRACE=1 qemu-arm "$LOADER" </dev/null 2>&1)
checks=$((checks + 1))
opens=$(grep -c 'open[a-z]*(.*"/dev/urandom"' <<<"$out")
fd=$(sed -n 's|.*open[a-z]*(.*"/dev/urandom".*) = \([0-9][0-9]*\)$|\1|p' <<<"$out" | head -n 1)
reads=$(grep -c "^[0-9]* read(${fd:-none},0x[0-9a-f]*,4) = 4" <<<"$out")
if [ "$opens" -ne 1 ] || [ "$reads" -ne 2 ]; then
  echo "FAIL [random, one descriptor]: /dev/urandom opened $opens times, $reads reads of 4 bytes from fd ${fd:-?}"
  failures=$((failures + 1))
fi

mkdir -p "$dir/empty_source/dev" "$dir/closed_source/dev"
console_overlay "$dir/empty_source"
console_overlay "$dir/closed_source"
: >"$dir/empty_source/dev/urandom"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$dir/closed_source/dev/urandom"
for source in empty_source closed_source; do
  out=$(cd "$d" && qemu-arm -L "$dir/$source" "$LOADER" </dev/null 2>&1)
  status=$?
  expect_output "random: errors 66" "random, $source"
  expect_output "random: zero words 2" "random, $source"
  expect_status 5 "random, $source"
done
expect_output "error opening /dev/urandom: 6" "random, closed_source"

[ -n "${KEEP:-}" ] && { trap - EXIT; echo "kept $dir"; }
finish
