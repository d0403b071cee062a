#!/usr/bin/env bash
# The application stack on loader_wince lies at the top of a reservation whose room below is
# never committed: running off its end faults at the first byte written there, however far
# one frame reaches, and writes nothing else. The same holds for the threads the device runs
# application code on (the audio thread, which calls a sound channel's generate callback). The device's kernel then ends the process as it
# ends any program with an unhandled exception: one line on the debug output naming the
# stack overflow, its address and that the address lies in the reserve of the thread's stack
# (or below the stack, for a frame that jumps over all of the reserve: a megabyte's), and a
# status that is not 0; nothing runs after it (no heap damaged below the stack, no next
# image, no crash log: loader_wince writes none).
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

# The images signed with the demo's key, for a device that claims no more than ARMv4T.
for image in crash crash_next; do
  python3 "$N7Q_SOURCE_DIR/tools/n7qconv/n7qconv.py" convert "$apps/$image.elf" -o "$dir/$image.n7q" \
    --arch 0 --fpu no --sign "$N7Q_BINARY_DIR/demo/signing-key.json" >/dev/null || exit 1
done

# stack_folder <name> <settings of [Crash]>: the loader's copy (holding the demo's key), both
# images, the settings; the image queues crash_next first.
stack_folder() {
  local d="$dir/$1"
  wince_install "$d" "$N7Q_BINARY_DIR/demo/signing-key.json"
  cp "$dir/crash.n7q" "$dir/crash_next.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = crash.n7q\n[Crash]\nnext = 1\n%b' "$2" >"$d/n7q.wqt"
  echo "$d"
}

overflow_line="^Exception 0xc00000fd \(stack overflow\) at pc 0x[0-9a-f]+: address 0x([0-9a-f]+) (lies in the reserve of|lies below) the thread's stack \(reservation 0x([0-9a-f]+)-0x([0-9a-f]+), sp 0x[0-9a-f]+\); the process ends$"
room=65536  # never committed below the stack, at the start of its reservation

# expect_overflow <name> <depth or -> <line the image must not reach>: the kernel's one line,
# its address in the reservation's room (with a depth: that far below the stack's end, give
# or take the frames above the image's mark), the process ended by it and nothing after.
expect_overflow() {
  local name=$1 depth=$2 unreached=$3
  expect_status 253 "$name"
  checks=$((checks + 1))
  local lines
  lines=$(grep -cE -- "$overflow_line" <<<"$out")
  if [ "$lines" -ne 1 ]; then
    echo "FAIL [$name]: $lines lines of the kernel's stack overflow, expected one"
    echo "$out" | sed 's/^/    | /'
    failures=$((failures + 1))
  else
    local line address base end
    line=$(grep -E -- "$overflow_line" <<<"$out")
    address=$((0x$(sed -E "s/$overflow_line/\\1/" <<<"$line")))
    where=$(sed -E "s/$overflow_line/\\2/" <<<"$line")
    base=$((0x$(sed -E "s/$overflow_line/\\3/" <<<"$line")))
    end=$((0x$(sed -E "s/$overflow_line/\\4/" <<<"$line")))
    local below=$((base + room - address))
    # A frame that jumps over all of the room faults below the reservation, said so.
    local want_where="lies in the reserve of"
    [ "$depth" != - ] && [ "$depth" -gt "$room" ] && want_where="lies below"
    checks=$((checks + 1))
    if [ "$where" != "$want_where" ]; then
      echo "FAIL [$name]: the address $where the thread's stack, expected: $want_where"
      failures=$((failures + 1))
    elif [ "$want_where" = "lies in the reserve of" ] && { [ "$address" -lt "$base" ] || [ "$below" -le 0 ]; }; then
      echo "FAIL [$name]: address $address outside the room below the stack ($base + $room, end $end)"
      failures=$((failures + 1))
    elif [ "$want_where" = "lies below" ] && [ "$address" -ge "$base" ]; then
      echo "FAIL [$name]: address $address not below the stack's reservation ($base, end $end)"
      failures=$((failures + 1))
    elif [ "$depth" != - ] && { [ "$below" -lt "$depth" ] || [ "$below" -gt $((depth + 1024)) ]; }; then
      echo "FAIL [$name]: the fault lies $below bytes below the stack, expected $depth (the frame's first write)"
      failures=$((failures + 1))
    fi
  fi
  expect_no_output "$unreached" "$name"
  expect_no_output "crash_next:" "$name"
  for heap in "double free" "corrupted" "malloc()" "free()" "uncaught target signal"; do
    expect_no_output "$heap" "$name"
  done
  checks=$((checks + 1))
  if compgen -G "$d/crashlog-*.txt" >/dev/null; then
    echo "FAIL [$name]: a crash log was written"
    failures=$((failures + 1))
  fi
}

# kind | [Crash] depth | line the image prints once its overflow returned
rows=(
  "stack_depth|2048|crash: returned from the depth"
  "stack_depth|4608|crash: returned from the depth"
  "stack_depth|32768|crash: returned from the depth"
  "stack_depth|1048576|crash: returned from the depth"
  "stack_depth_timer|2048|crash: timer returned from the depth"
  "stack_depth_timer|4608|crash: timer returned from the depth"
  "stack_depth_timer|32768|crash: timer returned from the depth"
  "stack_over|-|crash: returned from the overflow"
  "stack_timer|-|crash: timer returned from the overflow"
  "stack_sound|-|crash: the audio thread returned from the overflow"
)
for row in "${rows[@]}"; do
  IFS='|' read -r kind depth returned <<<"$row"
  name="overflow, $kind${depth#-}"
  [ "$depth" != - ] && name="overflow by $depth, $kind"
  settings="kind = $kind\n"
  [ "$depth" != - ] && settings+="depth = $depth\n"
  d=$(stack_folder "$kind-$depth" "$settings")
  must_be_inside "$d"
  LOADER="$d/loader_wince"
  LOADER_TIMEOUT=60 run_loader "$d"
  expect_overflow "$name" "$depth" "$returned"
done

# The room takes none of the stack's own bytes: its last kilobyte is there to use.
d=$(stack_folder stack_near "kind = stack_near\n")
must_be_inside "$d"
LOADER="$d/loader_wince"
LOADER_TIMEOUT=60 run_loader "$d"
expect_status 0 "stack used to its last kilobyte"
expect_output "crash: returned from near the end" "stack used to its last kilobyte"
expect_no_output "Exception 0x" "stack used to its last kilobyte"
expect_output "crash_next: last crash code 0" "stack used to its last kilobyte"

[ -n "${KEEP:-}" ] && { trap - EXIT; echo "kept $dir"; }
finish
