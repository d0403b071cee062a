#!/usr/bin/env bash
# loader_wince with a scripted user pressing the Up arrow 70 times (each a press and a
# release) while WinMobVolKeyIgnoreForUpDown holds arrows back for 2 s. Followed at once by a
# volume-up key, none of the 140 held-back events reaches the image; without it every one
# arrives, in order, once its time has come.
source "$(dirname "$0")/lib/common.sh"
: "${LOADER_WINCE:?LOADER_WINCE must name the loader_wince binary}"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
trap 'rm -rf "$dir"' EXIT

for volume in 1 0; do
  name="volume key $volume"
  d="$dir/run_$volume"
  mkdir -p "$d"
  cp "$LOADER_WINCE" "$d/loader_wince"
  python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$d/loader_wince" --flag 0xFF >/dev/null || exit 1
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

finish
