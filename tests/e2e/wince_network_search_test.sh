#!/usr/bin/env bash
# loader_wince on a device whose own data connection fails and whose status list holds
# another connection, listed as disconnected, that connects by its name (WINCE_DEVICE): the
# network search brings that one up, and the image then sees it connected, as its own kind
# (wifi: 3) and by its own name. With it listed connected the same holds; without any, the
# image sees no connection (kind 1, no name). In a network namespace of the test's own, as
# the image sends a datagram to wait for the connection.
source "$(dirname "$0")/lib/private_network.sh"
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
[ -n "$dir" ] && [ -d "$dir" ] || { echo "FAIL: no work folder"; exit 1; }
trap 'rm -rf "$dir"' EXIT

d="$dir/device"
wince_install "$d"
cp "$apps/wince_device.n7q" "$d/"
printf '[N7Q]\nGameExecutable = wince_device.n7q\n[Device]\nmode = 7\n' >"$d/n7q.wqt"

# <name> <profile lines> <network type> <connection name>
while IFS='|' read -r name entry type connection; do
  printf 'network = fails\nnetwork.connection = Operator\nnetwork.name = echo.test 127.0.0.1\n%b' "$entry" >"$dir/$name.profile"
  LOADER="$d/loader_wince"
  LOADER_TIMEOUT=120 run_loader "$d" WINCE_DEVICE="$dir/$name.profile"
  expect_status 0 "$name"
  expect_output "lookup 0" "$name"
  expect_output "network type $type" "$name"
  check 'grep -qx "connection $connection" <<<"$out"' "$name" \
    "not the connection \"$connection\": $(grep '^connection' <<<"$out")"
done <<'CASES'
available|network.entry = wifi available Home WiFi\n|3|Home WiFi
connected|network.entry = wifi connected Home WiFi\n|3|Home WiFi
none||1|
CASES

finish
