#!/usr/bin/env bash
# Application file systems through the real call gate, and secure storage surviving kills and
# a full disk.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/secure_kills.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

data_folder() {
  local d="$dir/$1"
  mkdir -p "$d"
  cp "$apps/$2.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = %s.n7q\n' "$2" >"$d/n7q.wqt"
  echo "$d"
}

# run_read_only <data-folder> <home> [tmpfs size]: runs the loader in a private mount namespace
# where the data folder is read-only, so that it becomes rom:// and ram:// is $HOME/.velmora
# (a small tmpfs when a size is given).
run_read_only() {
  local d=$1 home=$2 size=${3:-}
  mkdir -p "$home/.velmora"
  out=$(unshare -rm bash -c '
    set -e
    mount --bind "$1" "$1"
    mount -o remount,bind,ro "$1"
    if [ -n "$3" ]; then mount -t tmpfs -o size="$3" tmpfs "$2/.velmora"; fi
    cd "$1"
    HOME="$2" exec qemu-arm "$4" </dev/null' _ "$d" "$home" "$size" "$LOADER" 2>&1)
  status=$?
}

if ! unshare -rm true 2>/dev/null; then
  echo "FAIL: no private mount namespace (unshare -rm) on this machine"
  exit 1
fi

# An archive served as a file system reads its archive from rom:// inside its own functions,
# and a file system that removes itself inside its read function still delivers the bytes.
d=$(data_folder userfs user_fs)
must_be_inside "$d"
printf 'hello.txt=Hello archive\nworld.txt=World!\n' >"$d/archive.bin"
run_read_only "$d" "$dir/home_userfs"
expect_output "user_fs: add arc 0" "archive"
expect_output "user_fs: listed hello.txt" "archive"
expect_output "user_fs: listed world.txt" "archive"
expect_output "user_fs: hello.txt holds Hello archive" "archive"
expect_output "user_fs: size of world.txt 6" "archive"
expect_output "user_fs: archive read through rom:// 1" "archive"
expect_output "user_fs: remove arc 0" "archive"
expect_output "user_fs: once read single" "self-removal"
expect_output "user_fs: removed itself 0" "self-removal"
expect_output "user_fs: its handle closed 1" "self-removal"
expect_output "user_fs: close after removal 1" "self-removal"
expect_output "user_fs: once gone 1" "self-removal"
expect_status 42 "application file systems"

# Killed at seeded random moments while putting numbered blocks: each next run reads one
# whole block, never a checksum mismatch. The moment is counted from the image's own start
# (its first line), so a slow start-up on a busy machine still lets every run reach the image.
d=$(data_folder loop secure_loop)
must_be_inside "$d"
secure_kill_runs "$d" "$LOADER" 50 4711
checks=$((checks + 1))
if [ "$highest" -eq 0 ]; then
  echo "FAIL [kills]: no run ever read a stored block"
  failures=$((failures + 1))
fi
# Only the block itself and what a cut-short put leaves beside it (the next run tidies it).
checks=$((checks + 1))
left=$(cd "$d" && ls -A | grep -v -e '^secure_loop.n7q$' -e '^n7q.wqt$' -e '^appdata.bvk$' -e '^appdata.bvk.new$' -e '^appdata.bvk.old$' || true)
if [ -n "$left" ]; then
  echo "FAIL [kills]: unexpected files: $left"
  failures=$((failures + 1))
fi

# raw:// hands a path to the host as it stands, relative ones to the data folder (ram:// here):
# its queries answer what the path is, a file, a folder or nothing.
d=$(data_folder raw_paths write_then_exit)
must_be_inside "$d"
run_loader "$d"
expect_status 7 "raw paths"
expect_output "write_then_exit: size while open 27" "raw paths"
expect_output "write_then_exit: read back 1" "raw paths"
expect_output "write_then_exit: raw out/written.txt file 1 folder 0" "raw paths"
expect_output "write_then_exit: raw out file 0 folder 1" "raw paths"
expect_output "write_then_exit: raw out/missing.txt file 0 folder 0" "raw paths"

# A ram:// that fills up: buffered bytes that find no room fail the flush and the close (and
# the writes after them, each failing at once), and
# a secure storage put that does not fit leaves the old block readable and no temporary file.
d=$(data_folder full secure_full)
must_be_inside "$d"
run_read_only "$d" "$dir/home_full" 128k
expect_output "secure_full: put old 0" "full disk"
expect_output "secure_full: disk full after chunks 1" "full disk"
expect_output "secure_full: buffered write 1" "full disk"
expect_output "secure_full: flush on full disk 1" "full disk"
expect_output "secure_full: flush error 12" "full disk"
expect_output "secure_full: close on full disk 1" "full disk"
expect_output "secure_full: close error 12" "full disk"
expect_output "secure_full: small writes kept 5" "full disk"
expect_output "secure_full: small write error 12" "full disk"
expect_output "secure_full: later small writes failing 1000" "full disk"
expect_output "secure_full: small flush 1" "full disk"
expect_output "secure_full: put new 1" "full disk"
expect_output "secure_full: put error 6" "full disk"
expect_output "secure_full: temporary left 0" "full disk"
expect_output "secure_full: get old 0" "full disk"
expect_output "secure_full: old block intact 1" "full disk"
expect_output "secure_full: put new with room 0" "full disk"
expect_status 21 "full disk"

finish
