#!/usr/bin/env bash
# One copy of a program per device: a second loader_wince started in the folder of a running
# one (the same device) finds the first's mutex and window, asks the window for its identity,
# brings it to the front and ends with status 255 without starting an image, saying so in one
# line; the first, which the user had left for the desktop, comes back (its image sees the
# unpause) and later ends normally. A copy whose first was killed finds the killed one's leftovers dead and runs its
# own image; a copy under another name runs beside the first.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
first=
other=
trap 'for p in $first $other; do kill -KILL "$p" 2>/dev/null; done; rm -rf "$dir"' EXIT

# device <folder>: loader_wince and the activity-logging image there.
device() {
  wince_install "$1"
  cp "$apps/activity_log.n7q" "$1/"
  printf '[N7Q]\nGameExecutable = activity_log.n7q\n' >"$1/n7q.wqt"
}

# start_first <folder> <scenario> <output>: the first copy, in the background ($first).
start_first() {
  overlay_safe "$N7Q_CONSOLE_OVERLAY"
  (cd "$1" && exec env WINCE_SCENARIO="$2" qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$1/loader_wince" \
    </dev/null >"$3" 2>&1) &
  first=$!
}

# activity_is <folder> <words>: the image's Device events so far are these.
activity_is() { [ "$({ tr '\n' ' ' <"$1/activity.txt"; } 2>/dev/null)" = "$2" ]; }

# ---- The hand-over ----
name="hand-over"
d="$dir/device"
device "$d"
cat >"$dir/first.txt" <<'SCRIPT'
0 wait n7qMainWndClass
0 file \ready.txt
0 desktop
0 file \second_done.txt
100 close n7qMainWndClass
SCRIPT
start_first "$d" "$dir/first.txt" "$dir/first.out"
wait_for "the first copy's image in the background" 60 activity_is "$d" "pause "
LOADER="$d/loader_wince"
LOADER_TIMEOUT=60 run_loader "$d" WINCE_CALL_LOG="$dir/second_calls.log"
expect_status 255 "$name: the second copy"
# One line says why this copy ended at once.
check '[ "$out" = "loader_wince: the program already runs on this device and was brought to the front" ]' \
  "$name: the second copy's line" "the second copy printed: $out"
expect_no_output "activity_log: register" "$name: the second copy started no image"
calls="$dir/second_calls.log"
check 'grep -q "^SendMessageTimeout [0-9a-f]* 8f01 0 c8$" "$calls"' "$name" "the second copy asked no window for its identity"
check 'grep -A2 "^SendMessageTimeout [0-9a-f]* 8f01 " "$calls" | grep -q "^ShowWindow [0-9a-f]* 5$"' "$name" \
  "the second copy did not show the window that answered"
check 'grep -q "^SetForegroundWindow " "$calls"' "$name" "the second copy brought no window to the front"
wait_for "the first copy to come back to the front" 30 activity_is "$d" "pause unpause "
check 'activity_is "$d" "pause unpause "' "$name" "the first copy did not come back: $(cat "$d/activity.txt" 2>/dev/null)"
check '! process_ended "$first"' "$name" "the first copy ended with the hand-over"
: >"$d/second_done.txt"
wait_exit "$first" 60
status=$?
first=
out=$(cat "$dir/first.out")
expect_status 0 "$name: the first copy"
expect_output "activity_log: exit seen 1" "$name: the first copy"
check 'activity_is "$d" "pause unpause exit "' "$name" "the first copy's events: $(cat "$d/activity.txt" 2>/dev/null)"

# ---- The first copy was killed: what it left is dead, the next copy runs ----
name="after a killed copy"
d="$dir/killed"
device "$d"
printf '0 wait n7qMainWndClass\n0 file \\ready.txt\n' >"$dir/killed.txt"
start_first "$d" "$dir/killed.txt" "$dir/killed.out"
wait_for "the copy to be killed to be ready" 60 test -e "$d/ready.txt"
kill -KILL "$first"  # no orderly end: nothing of it is cleared
wait_exit "$first" 30
first=
rm -f "$d/ready.txt" "$d/activity.txt"
printf '0 wait n7qMainWndClass\n0 file \\ready.txt\n100 close n7qMainWndClass\n' >"$dir/next.txt"
LOADER="$d/loader_wince"
LOADER_TIMEOUT=60 run_loader "$d" WINCE_SCENARIO="$dir/next.txt" WINCE_CALL_LOG="$dir/next_calls.log"
expect_status 0 "$name"
expect_output "activity_log: register 0" "$name"
expect_output "activity_log: exit seen 1" "$name"
# The killed copy's mutex died with it: the name was free, so no running copy was looked for.
calls="$dir/next_calls.log"
check 'grep -q "^CreateMutexW 1$" "$calls" && ! sed -n "1,/^RegisterClassW/p" "$calls" | grep -q "^EnumWindows"' "$name" \
  "the next copy took the killed copy's mutex for a running one: $(grep -m3 "^CreateMutexW\|^EnumWindows" "$calls")"

# ---- Another name: its own mutex, so it runs beside the first ----
name="another name"
d="$dir/beside"
device "$d"
printf '0 wait n7qMainWndClass\n0 file \\ready.txt\n0 file \\beside_done.txt\n100 close n7qMainWndClass\n' >"$dir/beside_first.txt"
start_first "$d" "$dir/beside_first.txt" "$dir/beside_first.out"
wait_for "the first copy's image" 60 test -e "$d/ready.txt"
cp "$d/loader_wince" "$d/loader_other"
# Its window is its own program's first, so the user closes that one.
printf '0 file \\other_ready.txt\n100 close n7qMainWndClass\n' >"$dir/other.txt"
overlay_safe "$N7Q_CONSOLE_OVERLAY"
(cd "$d" && exec env WINCE_SCENARIO="$dir/other.txt" qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_other" \
  </dev/null >"$dir/other.out" 2>&1) &
other=$!
wait_output "activity_log: register 0" "$dir/other.out" "$other"
: >"$d/other_ready.txt"
wait_exit "$other" 60
status=$?
other=
out=$(cat "$dir/other.out")
expect_status 0 "$name: the other copy"
expect_output "activity_log: exit seen 1" "$name: the other copy"
check '! process_ended "$first"' "$name" "the first copy did not run on beside the other"
: >"$d/beside_done.txt"
wait_exit "$first" 60
status=$?
first=
out=$(cat "$dir/beside_first.out")
expect_status 0 "$name: the first copy"
expect_output "activity_log: exit seen 1" "$name: the first copy"

finish
