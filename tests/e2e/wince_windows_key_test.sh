#!/usr/bin/env bash
# loader_wince with a scripted user who presses the left Windows key once the image is ready,
# then comes back to the program and closes it. Whether the Windows keys are the program's
# hot keys (WinMobDisableHotkey 0) or reach its window as plain keys (1), the key takes the
# program to the desktop: the image hears pause, unpause and exit in that order.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
[ -n "$dir" ] && [ -d "$dir" ] || { echo "FAIL: no work folder"; exit 1; }
trap 'rm -rf "$dir"' EXIT

for disabled in 0 1; do
  name="WinMobDisableHotkey $disabled"
  d="$dir/run_$disabled"
  wince_install "$d"
  cp "$apps/activity_log.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = activity_log.n7q\nWinMobDisableHotkey = %s\n' "$disabled" >"$d/n7q.wqt"
  cat >"$dir/scenario_$disabled.txt" <<'SCRIPT'
0 wait n7qMainWndClass
0 file \ready.txt
100 key 0x5B
200 activate n7qMainWndClass
200 close n7qMainWndClass
SCRIPT
  LOADER="$d/loader_wince"
  LOADER_TIMEOUT=120 run_loader "$d" WINCE_CALL_LOG="$dir/calls_$disabled.log" WINCE_SCENARIO="$dir/scenario_$disabled.txt"
  calls="$dir/calls_$disabled.log"
  expect_status 0 "$name"
  expect_output "activity_log: exit seen 1" "$name"
  check '[ "$(tr "\n" " " <"$d/activity.txt" 2>/dev/null)" = "pause unpause exit " ]' "$name" \
    "the Windows key did not take the program to the desktop: events $(tr "\n" " " <"$d/activity.txt" 2>/dev/null)"
  taken=$(grep -c "^RegisterHotKey [0-9a-f]* 5b 8 5b$" "$calls" 2>/dev/null)
  if [ "$disabled" = 1 ]; then
    check '[ "$taken" = 0 ]' "$name" "the Windows key was taken as a hot key $taken times"
  else
    check '[ "$taken" -ge 1 ]' "$name" "the Windows key was never taken as a hot key"
  fi
done

finish
