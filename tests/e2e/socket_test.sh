#!/usr/bin/env bash
# Sockets in a real image, inside a network namespace of the test's own with only loopback
# up (no packet or name lookup leaves the machine): the port order of ABI 2.3 and 2.5 images
# against a real server on port 80, and name lookups through a name server of the test's own,
# named by an etc/resolv.conf that qemu-arm finds in its -L overlay; the socket options
# through the options extension.
source "$(dirname "$0")/lib/private_network.sh"
source "$(dirname "$0")/lib/common.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

# The guest sees these files first: the test's name server, and no real console.
overlay="$dir/overlay"
mkdir -p "$overlay/etc" "$overlay/dev"
echo "nameserver 127.0.0.1" >"$overlay/etc/resolv.conf"
printf '127.0.0.1 localhost\n' >"$overlay/etc/hosts"
: >"$overlay/dev/tty0"
console_overlay "$overlay"

run_in_overlay() {
  local d=$1
  shift
  out=$(cd "$d" && env "$@" qemu-arm -L "$overlay" "$LOADER" </dev/null 2>&1)
  status=$?
}

# start_peer <ready-word> <command...>: runs it in the background until it prints the word.
start_peer() {
  local word=$1 log="$dir/peer.$RANDOM"
  shift
  "$@" >"$log" 2>&1 &
  pids+=($!)
  wait_for "the peer's \"$word\"" 30 grep -qx -- "$word" "$log" && return 0
  echo "FAIL: a peer did not start: $*"
  cat "$log"
  exit 1
}

data_folder() {
  local d="$dir/$1"
  mkdir -p "$d"
  cp "$apps/$2.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = %s.n7q\nPermitNewerGameVersion = 1\n' "$2" >"$d/n7q.wqt"
  echo "$d"
}

# A server on port 80 that accepts and keeps every connection.
start_peer ready /usr/bin/python3 -u -c '
import socket
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 80)); s.listen(8); print("ready", flush=True)
kept = []
while True: kept.append(s.accept()[0])'

# Port 80 is 0x0050 to an image of ABI 2.3 and 0x5000 (network order) to one of ABI 2.5; each
# sees the port back the way it wrote it, and its records stay as they were.
for row in "abi23 80 0" "abi25 20480 0" "abi23 20480 1" "abi25 80 1"; do
  set -- $row
  name="ports $1 word $2"
  d=$(data_folder "$1_$2" "socket_ports_$1")
  must_be_inside "$d"
  printf '[Test]\nPort = %s\n' "$2" >"$d/app.wqt"
  run_in_overlay "$d"
  expect_status 0 "$name"
  expect_output "socket_ports: connect result $3" "$name"
  expect_output "socket_ports: record unchanged 1" "$name"
  expect_output "socket_ports: bind 0" "$name"
  expect_output "socket_ports: local port word $2" "$name"
  if [ "$3" = 0 ]; then
    expect_output "socket_ports: peer port word $2" "$name"
    expect_output "socket_ports: peer text 127.0.0.1:80" "$name"
  fi
done

# A slow lookup cancelled while the name server holds it: no event for it, a new lookup at
# once, and the late answer stored nowhere; lookups without a callback answer at once.
start_peer ready /usr/bin/python3 -u "$(dirname "$0")/lib/fake_dns.py" 1.5
d=$(data_folder lookup socket_lookup)
must_be_inside "$d"
run_in_overlay "$d"
expect_status 0 "lookup"
expect_output "socket_lookup: slow start 0" "lookup"
expect_output "socket_lookup: second while pending 1" "lookup"
expect_output "socket_lookup: error 1002" "lookup"
expect_output "socket_lookup: fast start 0" "lookup"
expect_output "socket_lookup: event user 2" "lookup"
expect_output "socket_lookup: event address 10.1.2.3" "lookup"
expect_output "socket_lookup: events after the slow answer 1" "lookup"
expect_output "socket_lookup: fast record 10.1.2.3" "lookup"
expect_output "socket_lookup: slow record 0.0.0.0" "lookup"
expect_output "socket_lookup: localhost 0" "lookup"
expect_output "socket_lookup: localhost address 127.0.0.1" "lookup"
expect_output "socket_lookup: unknown 1" "lookup"
expect_output "socket_lookup: unknown error 1013" "lookup"
expect_output "socket_lookup: slow again 0" "lookup"

# The options through both names of the options extension, as an image reaches them.
d=$(data_folder options socket_options)
must_be_inside "$d"
run_in_overlay "$d"
expect_status 0 "options"
for name in n7qSocketOpt n7qExtSocketOpt; do
  expect_output "socket_options: $name get 0" "options $name"
  for option in 1 2 3; do
    for value in 1 0; do
      expect_output "socket_options: option $option value $value set 0 get 0 read $value" "options $name"
    done
  done
done
expect_output "socket_options: join 0" "options"
expect_output "socket_options: leave 0" "options"
expect_output "socket_options: leave again 1" "options"
expect_output "socket_options: option 6 1" "options"
expect_output "socket_options: option 6 error 1" "options"
expect_output "socket_options: null value 1" "options"
expect_output "socket_options: null value error 1" "options"
# A receive straight after a connect, before its result, would block (what loader_wince
# answers too).
d=$(data_folder early_recv socket_close_in_connect)
must_be_inside "$d"
run_in_overlay "$d"
expect_status 0 "early recv"
expect_output "socket_close: early recv -1" "early recv"
expect_output "socket_close: early recv error 1000" "early recv"
expect_output "socket_close: connect result 0" "early recv"

finish
