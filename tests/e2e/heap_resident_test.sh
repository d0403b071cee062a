#!/usr/bin/env bash
# A game heap costs the device only what the application writes of it: an image that writes
# one byte of a 64 MB heap peaks within 2 MiB of the same image with a 1 MB heap, on
# loader_linux and on loader_wince (peak resident size of the whole qemu-arm process). A heap
# cleared page by page would take all 64 MB at once.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
[ -n "$dir" ] && [ -d "$dir" ] || { echo "FAIL: no work folder"; exit 1; }
trap 'rm -rf "$dir"' EXIT
python3 "$N7Q_SOURCE_DIR/tools/n7qconv/n7qconv.py" convert "$N7Q_BINARY_DIR/demo/apps/heap_touch.elf" \
  -o "$dir/heap_touch.n7q" --arch 0 --fpu no >/dev/null || { echo "FAIL: heap_touch.n7q not made"; exit 1; }
overlay=$N7Q_CONSOLE_OVERLAY
overlay_safe "$overlay"

# peak_kb <program> <loader binary> <MemSize>: runs the image in a folder of its own and sets
# $kb to the run's peak resident size in kB (the last line /usr/bin/time writes).
peak_kb() {
  local d="$dir/$1_$3" loader=$2
  if [ "$1" = wince ]; then
    wince_install "$d"
    loader="$d/loader_wince"
  else
    mkdir -p "$d"
  fi
  cp "$dir/heap_touch.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = heap_touch.n7q\nMemSize = %s\n' "$3" >"$d/n7q.wqt"
  out=$(cd "$d" && timeout -k 5 120 /usr/bin/time -f %M -o "$d/peak" qemu-arm -L "$overlay" "$loader" </dev/null 2>&1)
  status=$?
  expect_status 0 "$1 MemSize $3"
  expect_output "heap_touch: wrote one byte" "$1 MemSize $3"
  kb=$(tail -n 1 "$d/peak")
}

use_unsigned_loader "$dir"
for program in linux wince; do
  loader=$LOADER
  [ "$program" = wince ] && loader=$LOADER_WINCE
  peak_kb "$program" "$loader" 1048576
  small=$kb
  peak_kb "$program" "$loader" 67108864
  large=$kb
  echo "$program: peak $small kB with a 1 MB heap, $large kB with a 64 MB heap"
  check "[ \$((large - small)) -le 2048 ]" "$program" "a 64 MB heap peaks at $large kB, a 1 MB one at $small kB"
done
finish
