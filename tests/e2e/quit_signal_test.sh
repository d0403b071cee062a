#!/usr/bin/env bash
# SIGTERM and SIGINT as a user or a supervisor sends them: the first asks the application to
# quit (SDL's quit event, seen at its next yield); an application that does not quit, even one
# that never yields, ends by the signal after a grace period, or at once on a second signal,
# each time with a message.
source "$(dirname "$0")/lib/common.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

# start_spin <name> <mode>: the loader on spin.n7q in that mode, in the background, once it
# printed its line before the loop; sets $d and $pid.
start_spin() {
  d="$dir/$1"
  mkdir -p "$d"
  cp "$apps/spin.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = spin.n7q\n[Spin]\nmode = %s\n' "$2" >"$d/n7q.wqt"
  overlay_safe "$N7Q_CONSOLE_OVERLAY"
  (cd "$d" && exec qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$LOADER" </dev/null >"$d/out" 2>&1) &
  pid=$!
  check 'wait_output "spin: " "$d/out" "$pid"' "$1" "the image never started: $(cat "$d/out")"
}

asked="asking the application to quit"
# Rows: name | mode | signals sent | status | last line. A second signal is sent once the
# first one's request is out, so the two cannot be taken in the other order.
while IFS='|' read -r name mode signals want last; do
  start_spin "${name// /_}" "$mode"
  first=${signals%% *}
  kill "-$first" "$pid"
  if [ "$signals" != "$first" ]; then
    wait_for "the quit request in $d/out" 60 output_or_end -F "$asked" "$d/out" "$pid"
    kill "-${signals##* }" "$pid" 2>/dev/null
  fi
  wait_exit "$pid" 60
  status=$?
  out=$(cat "$d/out")
  expect_status "$want" "$name"
  number=$(kill -l "$first")
  expect_output "Signal $number: $asked" "$name"
  check '[ "$(tail -n 1 <<<"$out")" = "$last" ]' "$name" "last line: $(tail -n 1 <<<"$out"), expected: $last"
done <<'ROWS'
spins, TERM|spin|TERM|143|The application has not quit 3 s after signal 15: ending the process
spins, TERM then INT|spin|TERM INT|130|Signal 2 before the application quit: ending the process
spins, INT then TERM|spin|INT TERM|143|Signal 15 before the application quit: ending the process
yields without quitting, TERM|deaf|TERM|143|The application has not quit 3 s after signal 15: ending the process
yields and quits, TERM|quit|TERM|3|spin: asked to quit
yields and quits, INT|quit|INT|3|spin: asked to quit
ROWS

finish
