#!/usr/bin/env bash
# Start-up without an image, with a data folder that cannot be written, and images that
# cannot start.
source "$(dirname "$0")/lib/common.sh"

dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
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

# Images that cannot start. Each is reported; a process in which no application ran ends
# with status 1, and one in which an application ran keeps the exit code of the last run.
apps="$N7Q_BINARY_DIR/demo/apps"
signing_loader=$LOADER
cp "$LOADER" "$dir/loader_unsigned"
python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$dir/loader_unsigned" --flag 0xFF >/dev/null || exit 1
# The test loader whose OS allocations of 1 GB or more fail (tests/e2e/hooks).
: "${LOADER_HEAP_FAULT:?LOADER_HEAP_FAULT must name the heap-fault test loader}"
cp "$LOADER_HEAP_FAULT" "$dir/loader_refusing"
python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$dir/loader_refusing" --flag 0xFF >/dev/null || exit 1

# Row steps, run in the row's data folder (app.n7q is the image the configuration names).
put() { cp "$apps/$1.n7q" "${2:-app.n7q}"; }
setting() { printf '%s\n' "$1" >>n7q.wqt; }
cut_to() { head -c "$1" app.n7q >app.tmp && mv app.tmp app.n7q; }
# Header word at byte 28: the image's memory size.
memory_size() {
  python3 -c 'import struct, sys
p, v = sys.argv[1], int(sys.argv[2], 0)
d = bytearray(open(p, "rb").read()); struct.pack_into("<I", d, 28, v); open(p, "wb").write(d)' app.n7q "$1"
}
link_outside() { mkdir -p ../outside && cp "$apps/$1.n7q" ../outside/ && ln -s "../outside/$1.n7q" app.n7q; }

# name | loader | steps | status | message
case_count=0
rows=(
  "StackSize 0|unsigned|put exit_code; setting 'StackSize = 0'|1|Can't start the application: StackSize 0 is outside 1 to 2147479552"
  "StackSize -4096|unsigned|put exit_code; setting 'StackSize = -4096'|1|Can't start the application: StackSize -4096 is outside 1 to 2147479552"
  "StackSize 5000|unsigned|put exit_code; setting 'StackSize = 5000'|200|exit_code: leaving with 200"
  "no room for a 1 GB stack|refusing|put exit_code; setting 'StackSize = 1073741824'|1|Can't start the application: no stack of 1073741824 bytes could be made"
  "SCREENSIZE of the headless 320 x 480 surface: VGA, not QCIF|unsigned|put exit_code; setting '{SCREENSIZE=VGA}'; setting 'StackSize = 5000'; setting '{SCREENSIZE=QCIF}'; setting 'StackSize = 0'; setting '{}'|200|exit_code: leaving with 200"
  "truncated image|unsigned|put exit_code; cut_to 100|1|Invalid N7Q file - read failed"
  "unsigned image|signed|put exit_code|1|Signature required on n7q file"
  "memory size 3.75 GB|unsigned|put exit_code; memory_size 0xF0000000|1|Application size = 3932160k"
  "link leading outside, which the search does not see|unsigned|link_outside exit_code|1|No executable to load. Place an executable (.n7q) file in your data directory"
  "FIFO named as the image|unsigned|mkfifo app.n7q|1|Can't run app.n7q: it is a FIFO (named pipe), not a file"
  "folder named as the image|unsigned|mkdir app.n7q|1|Can't run app.n7q: it is a folder, not a file"
  "launched image truncated|unsigned|put launcher; put exit_code other.n7q; head -c 100 other.n7q >o && mv o other.n7q|7|Invalid N7Q file - read failed"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name loader steps want message <<<"$row"
  d="$dir/case$((++case_count))/data"
  mkdir -p "$d"
  printf '[N7Q]\nGameExecutable = app.n7q\n' >"$d/n7q.wqt"
  (cd "$d" && eval "$steps") || { echo "FAIL [$name]: set-up"; failures=$((failures + 1)); continue; }
  case $loader in
    signed) LOADER=$signing_loader ;;
    refusing) LOADER="$dir/loader_refusing" ;;
    *) LOADER="$dir/loader_unsigned" ;;
  esac
  run_loader "$d"
  expect_status "$want" "$name"
  expect_output "$message" "$name"
done
LOADER=$signing_loader

# Sizes beyond what the device has (an overlay's meminfo reports 64 MB) are refused by name
# before anything is made: the image never runs, and a process in which none ran ends with 1.
small_device="$dir/overlay_64mb"
mkdir -p "$small_device/proc"
printf 'MemTotal:          65536 kB\nMemFree:           60000 kB\n' >"$small_device/proc/meminfo"
console_overlay "$small_device"
limit="is more than the device's 67108864 bytes of memory"
LOADER="$dir/loader_unsigned"
# name | setting | message
rows=(
  "StackSize 128 MB|StackSize = 134217728|Can't start the application: StackSize 134217728 $limit"
  "MemSize 2 GB|MemSize = 2147483647|Can't start the application: MemSize 2147483647 $limit"
  "MemSize3 100 MB|MemSize3 = 100000000|Can't start the application: MemSize3 100000000 $limit"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name line message <<<"$row"
  d="$dir/case$((++case_count))/data"
  mkdir -p "$d"
  printf '[N7Q]\nGameExecutable = app.n7q\n%s\n' "$line" >"$d/n7q.wqt"
  cp "$apps/exit_code.n7q" "$d/app.n7q"
  LOADER_OVERLAY=$small_device run_loader "$d"
  expect_status 1 "$name"
  expect_output "$message" "$name"
  expect_no_output "exit_code: leaving with" "$name"
  expect_no_output "Insufficient memory" "$name"
done
# The same sizes within what the device has run.
d="$dir/case$((++case_count))/data"
mkdir -p "$d"
printf '[N7Q]\nGameExecutable = app.n7q\nStackSize = 1048576\nMemSize = 8388608\n' >"$d/n7q.wqt"
cp "$apps/exit_code.n7q" "$d/app.n7q"
LOADER_OVERLAY=$small_device run_loader "$d"
expect_status 200 "sizes within the device's memory"
expect_output "exit_code: leaving with 200" "sizes within the device's memory"
LOADER=$signing_loader

finish
