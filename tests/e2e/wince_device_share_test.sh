#!/usr/bin/env bash
# loader_wince where another user got to the devices' folder first: in the temporary folder
# (TMPDIR, no runtime folder) "wince-devices-<uid>" is another user's (or open to all, or a
# link), and in it the device's "table" links to a file of the user's own. The program runs
# alone: it says so in one line naming the folder, runs its image, and the user's file stays
# as it was, byte for byte.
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
printf '[N7Q]\nGameExecutable = wince_device.n7q\n' >"$d/n7q.wqt"
device=$(stat -c '%d %i' "$d" | awk '{ printf "%x-%x", $1, $2 }')
[ -n "$device" ] || { echo "FAIL: the device folder's identity"; exit 1; }
printf 'the user'"'"'s own file, 29 b' >"$dir/victim"

for how in other open link; do
  name="devices folder: $how"
  tmp="$dir/tmp_$how"
  devices="$tmp/wince-devices-$(id -u)"
  mkdir -p "$tmp"
  if [ "$how" = link ]; then
    mkdir -p "$tmp/theirs/$device" && ln -s "$tmp/theirs" "$devices"
    ln -s "$dir/victim" "$tmp/theirs/$device/table"
  else
    mkdir -p "$devices/$device" && ln -s "$dir/victim" "$devices/$device/table"
    if [ "$how" = other ]; then
      [ "$(id -u)" = 0 ] || continue  # only root gives a folder away
      chown 65534:65534 "$devices"
    else
      chmod 0777 "$devices"
    fi
  fi
  LOADER="$d/loader_wince"
  LOADER_TIMEOUT=120 run_loader "$d" -u XDG_RUNTIME_DIR TMPDIR="$tmp"
  expect_status 0 "$name"
  expect_output "wince_device: done" "$name"
  lines=$(grep -c "this program has the device to itself" <<<"$out")
  check '[ "$lines" = 1 ]' "$name" "not one line saying the program runs alone: $lines"
  expect_output "$devices" "$name"
  check '[ "$(cat "$dir/victim")" = "the user'"'"'s own file, 29 b" ]' "$name" \
    "the user's file changed: $(wc -c <"$dir/victim") bytes"
done

finish
