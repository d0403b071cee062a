#!/usr/bin/env bash
# loader_wince with a scripted user who sends a frame loop to the background and brings it
# back, without ever closing it: once through the desktop, once through the Talk key (the
# phone's window takes the front). The program must run again on its own: its first frame
# after coming back ends it with status 0. While it is away its pump must come to rest: from
# the layer's call log, the message fetches between the window giving up the Windows keys
# (going to the background) and taking them again (coming back) stay a handful.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

# The fetches (GetMessageW, PeekMessageW) and the paints dispatched, on any thread, while the
# program was first in the background.
away_counts() {
  awk '!done && /^UnregisterHotKey [0-9a-f]* 5b$/ { away = 1; fetches = 0; paints = 0; next }
       away && /^RegisterHotKey [0-9a-f]* 5b 8 5b$/ { away = 0; done = 1; next }
       away && /^(GetMessageW|PeekMessageW)/ { fetches++ }
       away && /^DispatchMessageW f$/ { paints++ }
       END { if (done) print fetches, paints; else print "never back" }' "$1"
}

for way in desktop talk; do
  name="away by $way"
  d="$dir/run_$way"
  wince_install "$d"
  cp "$apps/resume_frame.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = resume_frame.n7q\n' >"$d/n7q.wqt"
  case $way in
    desktop) away="100 desktop" ;;
    talk) away="100 key 0x72" ;;
  esac
  cat >"$dir/scenario_$way.txt" <<SCRIPT
0 wait n7qMainWndClass
0 file \\ready.txt
$away
1000 activate n7qMainWndClass
SCRIPT
  calls="$dir/calls_$way.log"
  LOADER="$d/loader_wince"
  LOADER_TIMEOUT=90 run_loader "$d" WINCE_CALL_LOG="$calls" WINCE_SCENARIO="$dir/scenario_$way.txt"
  expect_status 0 "$name"
  expect_output "resume_frame: register 0" "$name"
  expect_output "resume_frame: paused 1" "$name"
  expect_output "resume_frame: frame after coming back 1" "$name"
  read -r fetches paints <<<"$(away_counts "$calls")"
  check '[ "$fetches" != never ] && [ "$fetches" -le 20 ] && [ "$paints" -le 5 ]' "$name" \
    "the pump did not rest in the background: $fetches fetches, $paints paints"
done

finish
