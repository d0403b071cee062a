#!/usr/bin/env bash
# Start-up without an image, and with a data folder that cannot be written.
source "$(dirname "$0")/lib/common.sh"

dir=$(work_dir)
trap 'rm -rf "$dir"' EXIT

# An empty data folder: the configuration and executable searches report, status 1.
mkdir -p "$dir/empty"
run_loader "$dir/empty"
expect_status 1 "empty folder"
expect_output "could not find n7q.wqt, either embedded or as an external file" "empty folder"
expect_output "No executable to load. Place an executable (.n7q) file in your data directory" "empty folder"

# A read-only data folder: rom:// on it and ram:// on $HOME/.velmora, both warnings.
mkdir -p "$dir/ro" "$dir/home"
out=$(unshare -m bash -c '
  mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" || exit 97
  cd "$1" && HOME="$2" qemu-arm "$3" </dev/null 2>&1' _ "$dir/ro" "$dir/home" "$LOADER")
status=$?
if [ "$status" -eq 97 ]; then
  echo "SKIP read-only folder: no private mount namespace here"
else
  expect_status 1 "read-only folder"
  expect_output "Warning: Can't write to current directory: $dir/ro" "read-only folder"
  expect_output "Warning: Using $dir/home/.velmora for RAM drive" "read-only folder"
  checks=$((checks + 1))
  [ -d "$dir/home/.velmora" ] || { echo "FAIL [read-only folder]: .velmora not created"; failures=$((failures + 1)); }

  # No HOME: the start fails with a message instead of mounting ram:// somewhere odd.
  out=$(unshare -m bash -c '
    mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" || exit 97
    cd "$1" && env -u HOME qemu-arm "$2" </dev/null 2>&1' _ "$dir/ro" "$LOADER")
  status=$?
  expect_status 1 "read-only folder without HOME"
  expect_output "HOME is not set" "read-only folder without HOME"
  expect_no_output "No executable to load" "read-only folder without HOME"
fi

finish
