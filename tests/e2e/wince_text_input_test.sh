#!/usr/bin/env bash
# loader_wince's text input and launch for an image: the image asks for a name (with a
# default) and a secret PIN through n7qOSReadString while a scripted user answers at the
# dialogs, then opens a URL and tries one holding a quote through n7qOSExec. The answers come
# back through the extension's table; the launcher's log shows the browser started with the
# URL as one quoted argument and nothing for the refused one.
source "$(dirname "$0")/lib/common.sh"
: "${LOADER_WINCE:?LOADER_WINCE must name the loader_wince binary}"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
trap 'rm -rf "$dir"' EXIT

d="$dir/run"
mkdir -p "$d"
cp "$LOADER_WINCE" "$d/loader_wince"
python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$d/loader_wince" --flag 0xFF >/dev/null || exit 1
cp "$apps/text_input.n7q" "$d/"
printf '[N7Q]\nGameExecutable = text_input.n7q\n' >"$d/n7q.wqt"
cat >"$dir/user.txt" <<'USER'
# the name: the default kept and a letter more; the PIN typed in secret
type !
press 1
type 4711
press 1
USER
LOADER="$d/loader_wince"
LOADER_TIMEOUT=120 run_loader "$d" WINCE_CALL_LOG="$dir/calls.log" WINCE_DIALOG_USER="$dir/user.txt" \
  WINCE_PROCESS_LOG="$dir/processes.log"
name="text input"
expect_status 0 "$name"
expect_output "text_input: get 0" "$name"
expect_output "text_input: name Ada!" "$name"
expect_output "text_input: pin 4711" "$name"
expect_output "text_input: exec get 0" "$name"
expect_output "text_input: url 0" "$name"
expect_output "text_input: quoted url 1" "$name"
check '[ "$(grep -c "^DialogBoxIndirectParamW" "$dir/calls.log")" = 2 ]' "$name" "not two dialogs"
check '[ "$(cat "$dir/processes.log" 2>/dev/null)" = "$(printf "1\t\\\\Windows\\\\IExplore.exe\t\"http://example.org/a b\"")" ]' \
  "$name" "the launcher was not asked for the browser with the quoted URL alone: $(cat "$dir/processes.log" 2>/dev/null)"

finish
