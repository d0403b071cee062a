#!/usr/bin/env bash
# loader_wince's network, seen from outside, inside a network namespace of the test's own
# with only loopback up: on the default device the data connection comes up at once over
# loopback, a datagram goes to the test's echo peer and comes back, and a stream connection
# to a name the profile adds to the device's name table (WINCE_DEVICE) carries a line there
# and back. Without that name in the profile the lookup fails.
source "$(dirname "$0")/lib/private_network.sh"
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
peer=""
trap '[ -n "$peer" ] && kill "$peer" 2>/dev/null; rm -rf "$dir"' EXIT

# The echo peer: a datagram socket and a stream listener on free ports, written to a file
# once both listen; each echoes what it gets, the stream peer one line per connection.
python3 - "$dir/ports" <<'PY' &
import os, socket, sys, threading
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(("127.0.0.1", 0))
tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
tcp.bind(("127.0.0.1", 0))
tcp.listen(4)
def datagrams():
    while True:
        data, where = udp.recvfrom(512)
        udp.sendto(b"echo " + data, where)
def streams():
    while True:
        c, _ = tcp.accept()
        data = c.recv(512)
        c.sendall(b"echo " + data)
        c.close()
threading.Thread(target=datagrams, daemon=True).start()
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write("%d %d\n" % (udp.getsockname()[1], tcp.getsockname()[1]))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
streams()
PY
peer=$!
for _ in $(seq 100); do
  [ -s "$dir/ports" ] && break
  sleep 0.1
done
read -r udp tcp <"$dir/ports" 2>/dev/null || { echo "FAIL: the echo peer did not start"; exit 1; }

d="$dir/net"
wince_install "$d"
cp "$apps/wince_device.n7q" "$d/"
printf '[N7Q]\nGameExecutable = wince_device.n7q\n[Device]\nmode = 5\nudp = %s\ntcp = %s\n' "$udp" "$tcp" >"$d/n7q.wqt"
printf '# the echo peer by name\nnetwork.name = echo.test 127.0.0.1\n' >"$dir/net.profile"

run_device() {
  out=$(cd / && env "$@" timeout -k 5 120 qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" </dev/null 2>&1)
  status=$?
}

run_device WINCE_DEVICE="$dir/net.profile" WINCE_CALL_LOG="$dir/net.calls"
expect_status 0 "network"
expect_output "lookup 0" "the name from the profile"
expect_output "echo.test is 127.0.0.1" "the name from the profile"
expect_output "datagram socket 1 bind 0" "datagram"
expect_output "datagram sent 4" "datagram"
expect_output "datagram received 9echo ping" "datagram round trip"
expect_output "connected 1 status 0" "stream"
expect_output "stream sent 5" "stream"
expect_output "stream received 10echo hello" "stream round trip"
expect_output "wince_device: done" "network"
# One data connection, made once.
check '[ "$(grep -c "^ConnMgrEstablishConnection" "$dir/net.calls")" = 1 ]' "data connection" \
  "establish calls: $(grep -c '^ConnMgrEstablishConnection' "$dir/net.calls")"

run_device
expect_status 0 "default device"
expect_output "lookup 1" "a name the default device does not know"

finish
