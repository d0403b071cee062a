#!/usr/bin/env bash
# Keys, typed characters, mouse moves, clicks and the wheel reach an application as
# per-frame states, events and the character queue. The SDL events are pushed through
# SDL_PushEvent by a preloaded script player (one batch per event pump, from the moment the
# application shows the cursor), with SDL's dummy video driver giving a real window surface.
source "$(dirname "$0")/lib/common.sh"

: "${SDL_EVENT_SCRIPT:?SDL_EVENT_SCRIPT must name the preloaded event player}"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"
cp "$N7Q_BINARY_DIR/demo/apps/input_echo.n7q" "$dir/"
printf '[N7Q]\nGameExecutable = input_echo.n7q\nKeyboardCharDisabledAtStart = 0\nAbsGameA = Ok\n' >"$dir/n7q.wqt"

# Frame by frame: F1 down and up (key 49 and the soft key LSK 73 on this device, with the
# abstract soft keys bound to LSK); "h" and "i" typed; a move; a click at the window's far
# corner within one frame; both wheel steps; F2 (key 50 and Ok 78, so AbsGameA 200 and
# AbsOk 208) down and up.
cat >"$dir/events" <<'SCRIPT'
k282d
k282u
c104 c105
m160,240
b1d319,479 b1u319,479
b4d10,10 b4u10,10 b5d10,10 b5u10,10
k283d
k283u
-
SCRIPT

# The device reports soft key B on the right (property 11 is 0), so of the soft-key
# abstracts only 209 follows the left soft key (73).
expected=$(cat <<'OUT'
cursor hidden 1
cursor hidden 0
frame 0 key 49 state 3
frame 0 key 73 state 3
frame 0 key 209 state 3
frame 0 pointer 0 0
frame 1 key 49 state 4
frame 1 key 73 state 4
frame 1 key 209 state 4
frame 2 char 104 0
frame 2 char 105 0
frame 3 pointer 160 240
frame 4 button 0 state 6
frame 4 pointer 319 479
frame 5 button 3 state 6
frame 5 button 4 state 6
frame 5 pointer 10 10
frame 6 key 50 state 3
frame 6 key 78 state 3
frame 6 key 200 state 3
frame 6 key 208 state 3
frame 7 key 50 state 4
frame 7 key 78 state 4
frame 7 key 200 state 4
frame 7 key 208 state 4
cursor hidden 1
event key 49 down 1 kind 0
event key 73 down 1 kind 0
event key 209 down 1 kind 0
event key 49 down 0 kind 0
event key 73 down 0 kind 0
event key 209 down 0 kind 0
event char 104 0 0
event char 105 0 0
event motion 160 240 0
event motion 319 479 0
event button 0 down 1 at 319479
event button 0 down 0 at 319479
event motion 10 10 0
event button 3 down 1 at 10010
event button 3 down 0 at 10010
event button 4 down 1 at 10010
event button 4 down 0 at 10010
event key 50 down 1 kind 0
event key 78 down 1 kind 0
event key 200 down 1 kind 0
event key 208 down 1 kind 0
event key 50 down 0 kind 0
event key 78 down 0 kind 0
event key 200 down 0 kind 0
event key 208 down 0 kind 0
OUT
)

run_loader "$dir" -u N7Q_HEADLESS SDL_VIDEODRIVER=dummy \
  QEMU_SET_ENV="LD_PRELOAD=$SDL_EVENT_SCRIPT,N7Q_SDL_EVENTS=$dir/events"
expect_status 0 "scripted SDL events"
checks=$((checks + 1))
if [ "$out" != "$expected" ]; then
  echo "FAIL [scripted SDL events]: output differs from the table"
  diff <(echo "$expected") <(echo "$out") | sed 's/^/    | /'
  failures=$((failures + 1))
fi

finish
