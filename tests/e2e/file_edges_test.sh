#!/usr/bin/env bash
# Files at their edges, through both programs as a user starts them, with one image and the
# same answers: a folder that fills up (full/, a 16 KB file system of its own in a private
# mount namespace), renames on raw://, a truncate of a file that is open and a file past
# 2 GiB (sparse); and on loader_wince a read-only file, which the device never writes.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

if ! unshare -m true 2>/dev/null; then
  echo "FAIL: no private mount namespace (unshare -m) on this machine"
  exit 1
fi

# edges_folder <folder>: the image, its configuration and its fixtures there.
edges_folder() {
  must_be_inside "$1"
  mkdir -p "$1/full"
  cp "$apps/file_edges.n7q" "$1/"
  printf '[N7Q]\nGameExecutable = file_edges.n7q\n' >"$1/n7q.wqt"
  printf 'read only' >"$1/ro.txt"
  chmod 444 "$1/ro.txt"
  truncate -s 3G "$1/big3g.bin"
}

# run_edges <data folder> <loader>: the loader run there, full/ a 16 KB tmpfs that only this
# run sees; sets $out and $status.
run_edges() {
  overlay_safe "$N7Q_CONSOLE_OVERLAY"
  out=$(unshare -m bash -c '
    mount -t tmpfs -o size=16k tmpfs "$1/full" || exit 99
    cd "$1" || exit 99
    exec timeout -k 5 120 qemu-arm -L "$2" "$3" </dev/null' _ "$1" "$N7Q_CONSOLE_OVERLAY" "$2" 2>&1)
  status=$?
}

# What both programs answer, line by line ("file_edges: <what> <result> error <code>").
both=(
  "open big 1 error 0"
  "write 70000 0 error 12"
  "small write after it 0 error 12"
  "character after it -1 error 12"
  "seek 0 error 0"
  "small write after the seek 10 error 0"
  "flush 0 error 0"
  "close big 0 error 0"
  "buffered write 1 error 0"
  "flush lost 1 error 12"
  "close after the flush 0 error 0"
  "buffered write again 1 error 0"
  "close lost 1 error 12"
  "rename raw to a new name 0 error 0"
  "moved is there 1 error 0"
  "rename raw onto a file 1 error 1001"
  "rename raw from nothing 1 error 4"
  "rename ram to raw 1 error 1003"
  "truncate while open 0 error 0"
  "size after it 10 error 0"
  "open 3 GiB 1 error 0"
  "size 3 GiB -1 error 6"
  "seek to the end 1 error 6"
  "tell at the end -1 error 0"
  "seek below 2 GiB 0 error 0"
  "tell below 2 GiB 2147483632 error 0"
  "read across 2 GiB 100 error 0"
  "tell past 2 GiB -1 error 0"
  "path size MiB 3072 error 0"
)

# loader_linux, run as root here: the read-only file is the host user's to write, so only the
# common answers are asked.
d="$dir/linux"
edges_folder "$d"
run_edges "$d" "$LOADER"
expect_status 23 "loader_linux"
for line in "${both[@]}"; do expect_output "file_edges: $line" "loader_linux"; done

# loader_wince: the same, and a read-only file is neither opened for writing (the open fails,
# 6), nor deleted nor cut (refused, 1003), whoever the host user is.
d="$dir/wince"
wince_install "$d"
edges_folder "$d"
run_edges "$d" "$d/loader_wince"
expect_status 0 "loader_wince"
for line in "${both[@]}"; do expect_output "file_edges: $line" "loader_wince"; done
for line in "open read-only r+b 0 error 6" "open read-only wb 0 error 6" "delete read-only 1 error 1003" \
  "truncate read-only 1 error 1003"; do
  expect_output "file_edges: $line" "loader_wince, read-only"
done
check '[ "$(cat "$d/ro.txt")" = "read only" ]' "loader_wince, read-only" "ro.txt now holds: $(cat "$d/ro.txt")"

finish
