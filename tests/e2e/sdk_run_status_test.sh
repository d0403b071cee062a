#!/usr/bin/env bash
# What demo/sdk/run_image.sh says of each status loader_wince can end with: its last line
# names the status and its meaning, and it ends with that status. A stand-in program in place
# of loader_wince (a script that names WINCE_DEVICE, as the real one does, and ends with the
# status asked), run by a stand-in qemu-arm first in PATH; the real ends are run by
# sdk_standalone_test.sh.
source "$(dirname "$0")/lib/common.sh"

dir=$(work_dir) || exit 1
must_be_inside "$dir" "$(temp_root)"
[ -d "$dir" ] || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/bin" "$dir/loader"
printf '#!/bin/sh\nexec sh "$@"\n' >"$dir/bin/qemu-arm"
chmod +x "$dir/bin/qemu-arm"
# The stand-in loader: the text the script looks for, then the status.
printf '# WINCE_DEVICE\nexit "$STANDIN_STATUS"\n' >"$dir/loader/loader_wince"
: >"$dir/app.n7q"

rows=(
  "0|an application ran (loader_wince passes no exit code on)"
  "1|no application could start"
  "2|a misaligned access nobody handled ended it (exception 0x80000002)"
  "3|the program did not end within 10 s of the shell's close, and was ended"
  "5|an access violation nobody handled ended it (exception 0xc0000005)"
  "29|an illegal instruction nobody handled ended it (exception 0xc000001d)"
  "253|a stack overflow ended it (exception 0xc00000fd)"
  "255|handed over to a copy already running"
  "129|ended by SIGHUP (128 + 1)"
  "130|ended by SIGINT (128 + 2)"
  "131|ended by SIGQUIT (128 + 3)"
  "143|ended by SIGTERM (128 + 15)"
  "7|ended abnormally"
)
for row in "${rows[@]}"; do
  want=${row%%|*} meaning=${row#*|}
  out=$(PATH="$dir/bin:$PATH" STANDIN_STATUS=$want QEMU_LD_PREFIX=/nonexistent \
    sh "$N7Q_SOURCE_DIR/demo/sdk/run_image.sh" "$dir/loader/loader_wince" "$dir/app.n7q" "$dir/data" 2>&1)
  status=$?
  expect_status "$want" "status $want"
  check '[ "$(tail -n 1 <<<"$out")" = "n7q: loader_wince status $want: $meaning" ]' "status $want" \
    "the last line is: $(tail -n 1 <<<"$out")"
done
finish
