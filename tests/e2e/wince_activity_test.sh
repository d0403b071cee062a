#!/usr/bin/env bash
# loader_wince with a scripted user: once the image is ready the user goes to the desktop,
# comes back to the program and closes it. The image logs its Device events into ram://
# (pause, unpause, exit), ends by returning, and with the deploy marker in the data folder
# "exited.txt" holds the exit status 0. What the program asked of the system is read from the
# layer's call log: the Windows keys as hot keys while in front, the power notifications.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

for marker in 0 1; do
  name="marker $marker"
  d="$dir/run_$marker"
  wince_install "$d"
  cp "$apps/activity_log.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = activity_log.n7q\n' >"$d/n7q.wqt"
  [ "$marker" = 1 ] && : >"$d/n7q_deploy_flag.txt"
  cat >"$dir/scenario_$marker.txt" <<'SCRIPT'
# the program's window, then the image's handlers
0 wait n7qMainWndClass
0 file \ready.txt
100 desktop
200 activate n7qMainWndClass
200 close n7qMainWndClass
SCRIPT
  LOADER="$d/loader_wince"
  LOADER_TIMEOUT=120 run_loader "$d" WINCE_CALL_LOG="$dir/calls_$marker.log" WINCE_SCENARIO="$dir/scenario_$marker.txt"
  calls="$dir/calls_$marker.log"
  expect_status 0 "$name"
  expect_output "activity_log: register 0" "$name"
  expect_output "activity_log: exit seen 1" "$name"
  check '[ "$(tr "\n" " " <"$d/activity.txt" 2>/dev/null)" = "pause unpause exit " ]' "$name" \
    "the events were not pause, unpause, exit: $(cat "$d/activity.txt" 2>/dev/null)"
  if [ "$marker" = 1 ]; then
    check '[ "$(cat "$d/exited.txt" 2>/dev/null)" = 0 ]' "$name" "exited.txt is not 0: $(cat "$d/exited.txt" 2>/dev/null)"
  else
    check '[ ! -e "$d/exited.txt" ]' "$name" "exited.txt written without the marker"
  fi
  # In front the Windows keys are the program's hot keys; in the background they are not.
  check 'grep -qx "RegisterHotKey [0-9a-f]* 5b 8 5b" "$calls"' "$name" "the left Windows key was not taken"
  check 'grep -qx "UnregisterHotKey [0-9a-f]* 5b" "$calls"' "$name" "the left Windows key was not given back"
  check 'grep -q "^RequestPowerNotifications [0-9a-f]* 5$" "$calls"' "$name" "no power notifications asked for"
  check 'grep -q "^StopPowerNotifications" "$calls"' "$name" "the power notifications were not stopped"
  check 'grep -q "^CloseMsgQueue" "$calls"' "$name" "the power queue was not closed"
done

finish
