#!/usr/bin/env bash
# loader_wince's sockets on loopback, inside a network namespace of the test's own: a connect
# handler closes a listening socket that the same poll had come to before it, and asks for
# its own socket's writable event. That poll still reports the writable socket, and leaves no
# error behind.
if [ -z "${N7Q_SOCKET_NETNS:-}" ]; then
  export N7Q_SOCKET_NETNS=1
  if unshare -n true 2>/dev/null; then
    exec unshare -n bash "$0" "$@"
  fi
  exec unshare -rn bash "$0" "$@"
fi
source "$(dirname "$0")/lib/common.sh"
: "${LOADER_WINCE:?LOADER_WINCE must name the loader_wince binary}"
ip link set lo up || { echo "FAIL: loopback not up in the namespace"; exit 1; }

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
trap 'rm -rf "$dir"' EXIT

d="$dir/run"
mkdir -p "$d"
cp "$LOADER_WINCE" "$d/loader_wince"
python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$d/loader_wince" --flag 0xFF >/dev/null || exit 1
cp "$apps/socket_close_in_connect.n7q" "$d/"
printf '[N7Q]\nGameExecutable = socket_close_in_connect.n7q\n' >"$d/n7q.wqt"
LOADER="$d/loader_wince"
LOADER_TIMEOUT=120 run_loader "$d"
name="close in a connect handler"
expect_status 0 "$name"
for line in "listeners 1" "connect result 0" "writable in the connect's step 1" "error after the handler 0" \
  "first closed 1"; do
  expect_output "socket_close: $line" "$name"
done

finish
