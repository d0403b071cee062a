#!/usr/bin/env bash
# loader_wince with a scripted user pressing the Up arrow 70 times (each a press and a
# release) while WinMobVolKeyIgnoreForUpDown holds arrows back for 2 s. Followed at once by a
# volume-up key, none of the 140 held-back events reaches the image; without it every one
# arrives, in order, once its time has come. One press of volume down is one volume event and
# one step; the Talk key pressed while the image works between yields still reaches it before
# the program goes to the background. Then the input method at the start with T9.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

for volume in 1 0; do
  name="volume key $volume"
  d="$dir/run_$volume"
  wince_install "$d"
  cp "$apps/key_log.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = key_log.n7q\nWinMobVolKeyIgnoreForUpDown = 2000\n' >"$d/n7q.wqt"
  script="$dir/scenario_$volume.txt"
  {
    echo "0 wait n7qMainWndClass"
    echo "0 file \\ready.txt"
    for i in $(seq 70); do echo "0 key 0x26"; done
    [ "$volume" = 1 ] && echo "0 key 0x75"
    echo "3000 close n7qMainWndClass"
  } >"$script"
  LOADER="$d/loader_wince"
  LOADER_TIMEOUT=120 run_loader "$d" WINCE_SCENARIO="$script"
  expect_status 0 "$name"
  expect_output "key_log: register 0" "$name"
  expect_output "key_log: up state 0" "$name"
  ups=$(grep -E "^key_log: key 10 down [01]$" <<<"$out" | sed 's/.* down //' | tr -d '\n')
  if [ "$volume" = 1 ]; then
    check '[ -z "$ups" ]' "$name" "held-back Up events reached the image: ${#ups} of them"
  else
    want=$(printf '10%.0s' $(seq 70))
    check '[ "$ups" = "$want" ]' "$name" "the Up events were not 70 presses each with its release: $ups"
  fi
done

# key_run <name> <folder> <extra settings> <scenario lines...>: key_log under a scripted user.
key_run() {
  local name=$1 d=$2 settings=$3
  shift 3
  wince_install "$d"
  cp "$apps/key_log.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = key_log.n7q\n%b' "$settings" >"$d/n7q.wqt"
  printf '%s\n' "0 wait n7qMainWndClass" "0 file \\ready.txt" "$@" >"$d/scenario.txt"
  LOADER="$d/loader_wince"
  LOADER_TIMEOUT=120 run_loader "$d" WINCE_SCENARIO="$d/scenario.txt"
  expect_status 0 "$name"
  expect_output "key_log: register 0" "$name"
}

name="volume down once"
key_run "$name" "$dir/volume_down" "" "0 key 0x76" "500 close n7qMainWndClass"
seen=$(grep -E "^key_log: (volume|key 81|sound volume)" <<<"$out" | tr "\n" "|")
check '[ "$seen" = "key_log: volume down|key_log: key 81 down 1|key_log: key 81 down 0|key_log: sound volume 224|" ]' \
  "$name" "not one volume event, one key and one step from 256: $seen"

# The image is busy when the user presses Talk: the key, the shell's answer to it (the phone
# in front) and the loss of the front all wait for its next yield, where the window is given
# the press and the release first.
name="Talk key while busy"
key_run "$name" "$dir/talk" "[KeyLog]\nBusyMs = 300\n" "0 file \\busy.txt" "0 key 0x72" \
  "1000 activate n7qMainWndClass" "500 close n7qMainWndClass"
seen=$(grep -E "^key_log: (key 86 down 1|paused)$" <<<"$out" | tr "\n" "|")
check '[ "$seen" = "key_log: key 86 down 1|key_log: paused|" ]' "$name" \
  "not the Talk press and then the pause: $seen"

# With T9 input the input method opened at the start stays open when character input is on
# from the start; with it off the start closes the input method again (composition cancelled).
for chars_off in 0 1; do
  name="T9 with KeyboardCharDisabledAtStart $chars_off"
  d="$dir/t9_$chars_off"
  mkdir -p "$d"
  cp "$dir/run_0/loader_wince" "$apps/key_log.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = key_log.n7q\nWinMobET9 = 1\nKeyboardCharDisabledAtStart = %s\n' "$chars_off" \
    >"$d/n7q.wqt"
  printf '0 wait n7qMainWndClass\n0 file \\ready.txt\n100 close n7qMainWndClass\n' >"$dir/t9_$chars_off.txt"
  LOADER="$d/loader_wince"
  LOADER_TIMEOUT=120 run_loader "$d" WINCE_CALL_LOG="$dir/t9_calls_$chars_off.log" WINCE_SCENARIO="$dir/t9_$chars_off.txt"
  calls="$dir/t9_calls_$chars_off.log"
  expect_status 0 "$name"
  check 'grep -q "^ImmSetOpenStatus [0-9a-f]* 1$" "$calls"' "$name" "the input method was never opened"
  closes=$(grep -c "^ImmSetOpenStatus [0-9a-f]* 0$" "$calls")
  cancels=$(grep -c "^ImmNotifyIME [0-9a-f]* 15 4 0$" "$calls")
  if [ "$chars_off" = 0 ]; then
    check '[ "$closes" = 0 ] && [ "$cancels" = 0 ]' "$name" "closed at the start: $closes closes, $cancels cancels"
  else
    check '[ "$closes" = 1 ] && [ "$cancels" = 1 ]' "$name" "not closed once at the start: $closes closes, $cancels cancels"
  fi
done

finish
