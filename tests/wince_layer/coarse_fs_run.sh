#!/usr/bin/env bash
# coarse_fs_run.sh <test program> [arguments...]: runs the program with WINCE_COARSE_FOLDER
# naming a folder on a file system that stamps changes to the second (ext4 with 128-byte
# inodes), loop-mounted in a private mount namespace that ends with the run.
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/wince-coarse.XXXXXX") || { echo "FAIL: no work folder"; exit 1; }
[ -n "$work" ] && [ -d "$work" ] || { echo "FAIL: no work folder"; exit 1; }
trap 'rm -rf "$work"' EXIT
truncate -s 8M "$work/fs.img" || exit 1
mke2fs -q -t ext4 -I 128 -F "$work/fs.img" >/dev/null 2>&1 || { echo "FAIL: mke2fs made no file system"; exit 1; }
mkdir "$work/mnt" || exit 1
if ! unshare -m true 2>/dev/null; then
  echo "FAIL: no private mount namespace (unshare -m) on this machine: the test needs root"
  exit 1
fi
unshare -m bash -c 'mount -o loop "$1" "$2" || { echo "FAIL: the image does not mount"; exit 1; }
  WINCE_COARSE_FOLDER="$2" "${@:3}"' _ "$work/fs.img" "$work/mnt" "$@"
