#!/usr/bin/env bash
# loader_wince's sockets on loopback, inside a network namespace of the test's own: a connect
# handler closes a listening socket that the same poll had come to before it, and asks for
# its own socket's writable event. That poll still reports the writable socket, and leaves no
# error behind. A receive before the connect's result would block, as on loader_linux.
source "$(dirname "$0")/lib/private_network.sh"
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

d="$dir/run"
wince_install "$d"
cp "$apps/socket_close_in_connect.n7q" "$d/"
printf '[N7Q]\nGameExecutable = socket_close_in_connect.n7q\n' >"$d/n7q.wqt"
LOADER="$d/loader_wince"
LOADER_TIMEOUT=120 run_loader "$d"
name="close in a connect handler"
expect_status 0 "$name"
for line in "listeners 1" "early recv -1" "early recv error 1000" "connect result 0" "writable in the connect's step 1" "error after the handler 0" \
  "first closed 1"; do
  expect_output "socket_close: $line" "$name"
done

finish
