#!/usr/bin/env bash
# CPU exceptions in a real image: the report, the crash log on the writable drive, the dialog
# or AutoStop, the run's exit code and the crash code the next image reads.
source "$(dirname "$0")/lib/common.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

# crash_folder <name> <settings...>: crash.n7q and crash_next.n7q with the settings given.
crash_folder() {
  local d="$dir/$1"
  shift
  mkdir -p "$d"
  cp "$apps/crash.n7q" "$apps/crash_next.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = crash.n7q\n' >"$d/n7q.wqt"
  printf '%b' "$@" >>"$d/n7q.wqt"
  echo "$d"
}

null_report="Memory exception (11) attempting to access: 0x00000000 [ip=0x"

# A null-pointer write with AutoStop 5: report and log, no dialog, exit code 1.
d=$(crash_folder null_autostop 'AutoStop = 5\n[Crash]\nkind = null\n')
must_be_inside "$d"
run_loader "$d"
expect_status 1 "null write, AutoStop 5"
expect_output "$null_report" "null write, AutoStop 5"
expect_report_count 1 "$null_report" "null write, AutoStop 5"
expect_no_output "crash: still running after the fault" "null write, AutoStop 5"
expect_log "$d" "null write, AutoStop 5" "$null_report"

# expect_frame0 <name> [offset]: the backtrace starts at the faulting instruction (the report's
# ip), named by its offset in the image (the one given, when given): not at the signal
# handler's frames, which are the same in every crash.
expect_frame0() {
  local ip want
  ip=$(sed -n 's/.* \[ip=\(0x[0-9a-f]*\)\]$/\1/p' <<<"$out" | head -n 1)
  check '[ -n "$ip" ]' "$1" "no [ip=...] in the report"
  want=$(printf 'Backtrace:\nframe 0: %s (image +%s' "$ip" "${2:-0x}")
  check '[[ $out == *"$want"* ]]' "$1" "the backtrace does not start with: $want"
}

# Without AutoStop the report is shown through the error reporter, then the run ends; the
# next image reads crash code 11 and exit code 1. Shown on the console it is the text printed
# already: it comes once.
d=$(crash_folder null_next '[Crash]\nkind = null\nnext = 1\n')
must_be_inside "$d"
run_loader "$d"
expect_output "$null_report" "null write, shown"
expect_report_count 1 "$null_report" "null write, shown"
expect_frame0 "null write, shown"
expect_output "crash_next: last crash code 11" "null write, next image"
expect_output "crash_next: last exit code 1" "null write, next image"
expect_status 7 "null write, next image"
expect_log "$d" "null write, shown" "$null_report"

# An undefined instruction: the application's offset from its load address, which the
# backtrace's first frame names too; code 4, exit 3. Printed once, shown (by default) or not
# (AutoStop).
undefined_report="App caused an illegal instruction exception (4) at 0x"
for row in "undefined|AutoStop = 5\n" "undefined_shown|"; do
  IFS='|' read -r kind settings <<<"$row"
  name="undefined instruction${settings:+, AutoStop 5}"
  d=$(crash_folder "$kind" "${settings}[Crash]\nkind = undefined\nnext = 1\n")
  must_be_inside "$d"
  run_loader "$d"
  expect_output "$undefined_report" "$name"
  expect_report_count 1 "$undefined_report" "$name"
  expect_output "bytes from its load address 0x" "$name"
  expect_frame0 "$name" "$(sed -n 's/.* which is \(0x[0-9a-f]*\) bytes from its load address.*/\1/p' <<<"$out" | head -n 1)"
  expect_output "crash_next: last crash code 4" "$name"
  expect_output "crash_next: last exit code 3" "$name"
  expect_status 7 "$name"
  expect_log "$d" "$name" "App caused an illegal instruction exception (4)"
done
d=$(crash_folder undefined_alone 'AutoStop = 5\n[Crash]\nkind = undefined\n')
must_be_inside "$d"
run_loader "$d"
expect_status 3 "undefined instruction, last run"
expect_report_count 1 "$undefined_report" "undefined instruction, last run"

# A fault in a timer callback, called through the gate, is handled the same.
d=$(crash_folder timer 'AutoStop = 5\n[Crash]\nkind = timer\nnext = 1\n')
must_be_inside "$d"
run_loader "$d"
expect_output "$null_report" "timer callback"
expect_report_count 1 "$null_report" "timer callback"
expect_frame0 "timer callback"
expect_no_output "crash: still running after the fault" "timer callback"
expect_output "crash_next: last crash code 11" "timer callback"
expect_output "crash_next: last exit code 1" "timer callback"
expect_status 7 "timer callback"
expect_log "$d" "timer callback" "$null_report"

# An unbounded recursion in a sound generate callback, on SDL's audio thread, which the loader
# did not make: that thread gets its signal stack at its first call into the application, so
# the fault is reported, logged and ends the run as on the loader's own threads.
d=$(crash_folder recurse_sound 'AutoStop = 5\n[Crash]\nkind = recurse_sound\nnext = 1\n')
must_be_inside "$d"
LOADER_TIMEOUT=120 run_loader "$d" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$d/sound.raw" SDL_DISKAUDIODELAY=20
name="recursion on the audio thread"
expect_output "crash: recursing on the audio thread" "$name"
expect_report_count 1 "Memory exception (11) attempting to access" "$name"
expect_no_output "crash: the audio thread returned from the recursion" "$name"
expect_output "crash_next: last crash code 11" "$name"
expect_output "crash_next: last exit code 1" "$name"
expect_status 7 "$name"
expect_log "$d" "$name" "Memory exception (11) attempting to access"

# A two-word load from an odd address: the processor's alignment fault comes as a bus error,
# handled as a memory fault at that address (in the image's own block, so named).
d=$(crash_folder unaligned '[Crash]\nkind = unaligned\nnext = 1\nAutoStop = 5\n')
must_be_inside "$d"
run_loader "$d"
odd=$(sed -n 's/^crash: loading two words at //p' <<<"$out")
bus_report=$(printf "Memory exception (11) attempting to access 0x%08x which in or around guarded region 'Code' [ip=0x" \
  "${odd:-0}")
expect_output "$bus_report" "unaligned load"
expect_no_output "crash: loaded " "unaligned load"
expect_output "crash_next: last crash code 11" "unaligned load"
expect_output "crash_next: last exit code 1" "unaligned load"
expect_status 7 "unaligned load"
expect_log "$d" "unaligned load" "$bus_report"

# Running off the end of the application stack writes into the guard page below it: one
# report naming the stack's region, one crash log, the memory fault's exit code, and nothing
# of the loader's own memory below it touched (the run ends in order and the next image runs).
stack_report="which in or around guarded region 'Stack' [ip=0x"
for row in "stack|StackSize = 65536\n|1" "stack_over|next = 1\n|7"; do
  IFS='|' read -r kind settings want <<<"$row"
  name="stack overflow, $kind"
  d=$(crash_folder "$kind" "AutoStop = 5\n[Crash]\nkind = $kind\n$settings")
  must_be_inside "$d"
  run_loader "$d"
  expect_status "$want" "$name"
  expect_output "Memory exception (11) attempting to access 0x" "$name"
  expect_report_count 1 "$stack_report" "$name"
  expect_no_output "crash: returned from the overflow" "$name"
  expect_log "$d" "$name" "$stack_report"
done
expect_output "crash_next: last crash code 11" "stack overflow, stack_over"
expect_output "crash_next: last exit code 1" "stack overflow, stack_over"
# One frame that reaches past the end, inside, just past and far past the first 4 KB below it,
# on the main stack and in a timer callback: the stack's reservation leaves that room
# uncommitted, so the first byte written there faults, names the stack, and nothing below the
# stack is written (the crash report, the log and the next image run over an intact heap).
for kind in stack_depth stack_depth_timer; do
  for depth in 2048 4608 32768; do
    name="one frame $depth bytes past the end, $kind"
    d=$(crash_folder "$kind-$depth" "AutoStop = 5\n[Crash]\nkind = $kind\ndepth = $depth\nnext = 1\n")
    must_be_inside "$d"
    run_loader "$d"
    expect_status 7 "$name"
    expect_report_count 1 "$stack_report" "$name"
    expect_no_output "returned from the depth" "$name"
    expect_log "$d" "$name" "$stack_report"
    expect_output "crash_next: last crash code 11" "$name"
    expect_output "crash_next: last exit code 1" "$name"
  done
done
# The guard takes none of the stack's own bytes: its last kilobyte is there to use.
d=$(crash_folder stack_near 'AutoStop = 5\n[Crash]\nkind = stack_near\n')
must_be_inside "$d"
run_loader "$d"
expect_status 0 "stack used to its last kilobyte"
expect_output "crash: returned from near the end" "stack used to its last kilobyte"
expect_no_log "$d" "stack used to its last kilobyte"

# The debug-break setting or HandleCPUExceptions 0: nothing handled, no log; the fault takes
# its ordinary course and the process ends by the signal.
for row in "db on|[commandline]\ndb = 1\n" "HandleCPUExceptions 0|HandleCPUExceptions = 0\n"; do
  IFS='|' read -r name settings <<<"$row"
  d=$(crash_folder "${name// /_}" "${settings}[Crash]\nkind = null\n")
  must_be_inside "$d"
  run_loader "$d"
  expect_output "$null_report" "$name"
  expect_output "Velmora is not handling this exception" "$name"
  expect_report_count 1 "$null_report" "$name"
  expect_no_log "$d" "$name"
  checks=$((checks + 1))
  if [ "$status" -lt 128 ]; then
    echo "FAIL [$name]: status $status, expected the end by a signal"
    failures=$((failures + 1))
  fi
done

# A fault while the loader heap's lock is held (the test loader faults inside the heap
# allocation of n7qDebugRegister): the report and the log as ever, and the run still ends in
# order, so the next image runs (the lock is given back before the run is ended).
: "${LOADER_HEAP_FAULT:?LOADER_HEAP_FAULT must name the heap-fault test loader}"
plain_loader=$LOADER
mkdir -p "$dir/heap_fault_loader"
LOADER=$LOADER_HEAP_FAULT
use_unsigned_loader "$dir/heap_fault_loader"
for row in "AutoStop 5|AutoStop = 5\n" "shown|"; do
  IFS='|' read -r name settings <<<"$row"
  d=$(crash_folder "heap_lock_${name// /_}" "${settings}[Crash]\nkind = register\nnext = 1\n")
  must_be_inside "$d"
  run_loader "$d"
  expect_output "$null_report" "heap lock held, $name"
  expect_report_count 1 "$null_report" "heap lock held, $name"
  expect_no_output "crash: register result" "heap lock held, $name"
  expect_output "crash_next: last crash code 11" "heap lock held, $name"
  expect_output "crash_next: last exit code 1" "heap lock held, $name"
  expect_status 7 "heap lock held, $name"
  expect_log "$d" "heap lock held, $name" "$null_report"
done
LOADER=$plain_loader

[ -n "${KEEP:-}" ] && { trap - EXIT; echo "kept $dir"; }
finish
