#!/usr/bin/env bash
# Application threads in a real image through n7qThread (looked up with n7qExtGet), with
# application stacks on and off, and the end of a run: cancellation, the main thread's own
# exit, a fault on an application thread, and a wait that never ends.
source "$(dirname "$0")/lib/common.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

# thread_folder <name> <kind> <settings...>: threads.n7q (and crash_next.n7q) there.
thread_folder() {
  local d="$dir/$1"
  mkdir -p "$d"
  cp "$apps/threads.n7q" "$apps/crash_next.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = threads.n7q\n%b[Threads]\nkind = %s\n' "${3:-}" "$2" >"$d/n7q.wqt"
  echo "$d"
}

# expect_lines <name> <line>...: every line is in the output.
expect_lines() {
  local name=$1
  shift
  for line in "$@"; do expect_output "$line" "$name"; done
}

# The entries, their ids and their errors, on application stacks and on the threads' own.
for switch in 1 0; do
  d=$(thread_folder "basic_$switch" basic "StackSwitch = $switch\n")
  must_be_inside "$d"
  run_loader "$d"
  name="basic, StackSwitch $switch"
  expect_status 0 "$name"
  expect_lines "$name" "threads: capitals 0 1" "threads: 72 bytes 0 1" "threads: 76 bytes 1 1" \
    "threads: current and count 4000 1" "threads: created 4001 4002" \
    "threads: join a 0 0" "threads: join b 0 0" "threads: values 41 48879" \
    "threads: exit callbacks and count 2 1" "threads: join again 1 1" "threads: next id 4003" \
    "threads: cancel self 1 1" "threads: detach 0 0" "threads: detach again 1 1" \
    "threads: join detached 1 1" "threads: bad id 1 1" "threads: lock and semaphore 5000 6000" \
    "threads: acquire 0 0" "threads: acquire again 1 1001" "threads: release 0 0" \
    "threads: release again 1 1001" "threads: wait 0 0" "threads: wait empty 1 1000" \
    "threads: waited about 50 1 0" "threads: post 0 0" "threads: value 0 0" "threads: count 1 0" \
    "threads: destroy 0 0" "threads: destroy again 1 1" "threads: lock destroy 0 0" \
    "threads: negative count 0 0" "threads: end of main"
done

# With DisableThreads the extension is not there; the rest runs as one thread.
d=$(thread_folder disabled basic "DisableThreads = 1\n")
must_be_inside "$d"
run_loader "$d"
expect_output "threads: no n7qThread extension" "DisableThreads"
expect_no_output "threads: current and count" "DisableThreads"

# Main returns while a thread loops on 10-second yields: the loader cancels it, its yield
# returns at once and its next yield ends it; the run is over long before 10 s. A yield that
# is not cut makes the run last 10 s or more; the bound sits just below that, so that a slow
# start on a busy machine does not count.
for switch in 1 0; do
  d=$(thread_folder "yield_end_$switch" yield_end "StackSwitch = $switch\n")
  must_be_inside "$d"
  start=$(date +%s%N)
  run_loader "$d"
  elapsed=$((($(date +%s%N) - start) / 1000000))
  name="yield loop at the end, StackSwitch $switch"
  expect_status 0 "$name"
  expect_lines "$name" "threads: looping" "threads: main returns" "threads: end of main"
  checks=$((checks + 1))
  if [ "$elapsed" -ge 9000 ]; then
    echo "FAIL [$name]: the run took $elapsed ms"
    failures=$((failures + 1))
  fi
done

# The main thread's own exit: the others are not cancelled and the run waits for them.
for switch in 1 0; do
  d=$(thread_folder "main_exit_$switch" main_exit "StackSwitch = $switch\n")
  must_be_inside "$d"
  run_loader "$d"
  name="main thread exits, StackSwitch $switch"
  expect_status 0 "$name"
  expect_lines "$name" "threads: main exits" "threads: worker done after 300" "threads: worker done after 500"
  expect_no_output "threads: main still running after its exit" "$name"
  expect_no_output "threads: end of main" "$name"
done

# A null write on an application thread: the report and the crash log, the thread's exit
# callback runs (called from the crash's own stack: no stack switch error), the other
# threads (main included) are cancelled, and the next image runs with crash code 11.
# A fault inside a runtime function on main, reached through its inline-locking bridge (fast
# with application stacks, direct without) once a thread exists: the same, and no hang (the
# faulting thread holds the lock it would otherwise wait for).
# Without application stacks the loader's own code runs on the thread's stack too, and its
# path handling takes frames of 12 KB: such a thread needs more than the default 32 KB.
for row in "crash|fault on a thread|0x00000000" "loader_fault|fault in the loader|0x00000008"; do
  IFS='|' read -r kind what address <<<"$row"
  for switch in 1 0; do
    d=$(thread_folder "${kind}_$switch" "$kind" "StackSwitch = $switch\nStackSize = 0x20000\n")
    must_be_inside "$d"
    LOADER_TIMEOUT=60 run_loader "$d"
    name="$what, StackSwitch $switch"
    expect_lines "$name" "Memory exception (11) attempting to access: $address" \
      "crash_next: last crash code 11" "crash_next: last exit code 1"
    expect_no_output "threads: main still running after the fault" "$name"
    expect_no_output "stack switch error" "$name"
    [ "$kind" = crash ] && expect_lines "$name" "threads: faulting now" "threads: exit callback ran"
    checks=$((checks + 1))
    if ! compgen -G "$d/crashlog-*.txt" >/dev/null; then
      echo "FAIL [$name]: no crash log"
      failures=$((failures + 1))
    fi
    expect_status 7 "$name"
  done
done

# A thread made with its own stack size runs off its end into the guard page below it: one
# report naming the stack's region, a crash log, and the run ends as for any fault.
d=$(thread_folder stack_overflow stack_overflow "AutoStop = 5\n")
must_be_inside "$d"
LOADER_TIMEOUT=60 run_loader "$d"
name="stack overflow on a thread"
expect_lines "$name" "threads: made 1" "threads: recursing now" "crash_next: last crash code 11" \
  "crash_next: last exit code 1"
expect_report_count 1 "which in or around guarded region 'Stack' [ip=0x" "$name"
expect_no_output "threads: main still running after the fault" "$name"
expect_log "$d" "$name" "guarded region 'Stack'"
expect_status 7 "$name"

# A thread's own stack lies in a reservation too: one frame reaching inside, just past and far
# past the first 4 KB below it faults at its first byte there, named as the stack's.
# With StackSwitch 0 the thread's code runs on the OS thread's own stack (the system's, with
# its own guard; not a block of the loader's, so the report names no region).
for row in "1|2048|which in or around guarded region 'Stack' [ip=0x" "1|4608|which in or around guarded region 'Stack' [ip=0x" \
  "1|32768|which in or around guarded region 'Stack' [ip=0x" "0|4608|Memory exception (11) attempting to access: 0x" \
  "0|32768|Memory exception (11) attempting to access: 0x"; do
  IFS='|' read -r switch depth report <<<"$row"
  # Without switching, the loader's own calls run on the main stack too: the launch of the next
  # image needs more than the default 32 KB.
  d=$(thread_folder "stack_depth_${switch}_$depth" stack_depth "AutoStop = 5\nStackSwitch = $switch\nStackSize = 131072\n")
  must_be_inside "$d"
  echo "depth = $depth" >>"$d/n7q.wqt"
  LOADER_TIMEOUT=60 run_loader "$d"
  name="one frame $depth bytes past a thread's stack, StackSwitch $switch"
  expect_lines "$name" "threads: made 1" "threads: reaching past the end by $depth" "crash_next: last crash code 11" \
    "crash_next: last exit code 1"
  expect_report_count 1 "$report" "$name"
  expect_no_output "threads: returned from the depth" "$name"
  expect_no_output "threads: main still running after the fault" "$name"
  expect_log "$d" "$name" "$report"
  expect_status 7 "$name"
done

# A thread waiting on a semaphore without a time limit keeps the run from ending: the wait
# at the end has no limit either. Only an outside time-out stops it: its termination signal
# asks for a quit, which the wait does not heed, so the loader ends by the signal once the
# grace period is over (a kill, 5 s later, would give 137).
d=$(thread_folder sem_hang sem_hang)
must_be_inside "$d"
out=$(cd "$d" && timeout --preserve-status -k 5 8 qemu-arm "$LOADER" </dev/null 2>&1)
status=$?
expect_status 143 "semaphore wait at the end"
expect_lines "semaphore wait at the end" "threads: waiting" "threads: end of main" \
  "Signal 15: asking the application to quit" "The application has not quit 3 s after signal 15: ending the process"

finish
