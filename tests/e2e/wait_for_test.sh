#!/usr/bin/env bash
# The scripts' one wait (lib/common.sh): it ends as soon as its command succeeds, keeps what
# the command set, and a state that never comes fails the test with "timed out waiting for
# <what>" once the seconds pass; the waits built on it (a line of output, a process's end)
# likewise.
source "$(dirname "$0")/lib/common.sh"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

# Succeeds on its third run, counting them in $runs.
runs=0
third_run() { runs=$((runs + 1)); [ "$runs" -ge 3 ]; }
out=$(wait_for "the third run" 10 third_run; echo "status $?")
expect_output "status 0" "success"
expect_no_output "timed out" "success"
wait_for "the third run" 10 third_run
check '[ "$runs" -eq 3 ]' "in this shell" "ran $runs times, expected 3 (the count set by the command is kept)"

start=$SECONDS
# In a shell of its own under timeout, so that a wait that never ends fails here too.
out=$(timeout 20 bash -c 'source "$1"; wait_for "the answer" 1 false; echo "status $?"; finish' _ \
  "$(dirname "$0")/lib/common.sh"; echo "script status $?")
expect_output "FAIL: timed out waiting for the answer" "time-out"
expect_output "status 1" "time-out"
# Whatever the caller does with the answer, the script fails.
expect_output "0 passed, 1 failed" "time-out"
expect_output "script status 1" "time-out"
check '[ $((SECONDS - start)) -le 10 ]' "time-out" "a 1 s wait took $((SECONDS - start)) s"

# A line another process writes later; a process that ends without writing it ends the wait.
: >"$dir/log"
(sleep 0.3; echo "ready 1" >>"$dir/log") &
writer=$!
out=$(wait_line "ready 1" "$dir/log" "$writer"; echo "status $?")
expect_output "status 0" "a line written later"
sleep 0.2 &
quiet=$!
out=$(wait_line "never" "$dir/log" "$quiet"; echo "status $?")
expect_output "status 1" "a process ended without the line"
expect_no_output "timed out" "a process ended without the line"

# A process's end: its own status; one that does not end is killed when the seconds pass.
(exit 7) &
status_of=$!
wait_exit "$status_of"
got=$?
check '[ "$got" -eq 7 ]' "exit status" "status $got, not the process's own 7"
sleep 60 &
sleeper=$!
before=$failures
wait_exit "$sleeper" 1 >"$dir/said" 2>/dev/null
got=$?
out=$(cat "$dir/said")
# The failure its wait counted is the one this case asks for.
counted=$((failures - before))
failures=$before
check '[ "$counted" -eq 1 ]' "a process that does not end" "its wait running out counted $counted failures, not 1"
expect_output "timed out waiting for process $sleeper to end" "a process that does not end"
check '[ "$got" -eq 137 ]' "a process that does not end" "status $got, not that of a killed process"
check '! kill -0 "$sleeper" 2>/dev/null' "a process that does not end" "still running after its wait"
finish
