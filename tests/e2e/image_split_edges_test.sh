#!/usr/bin/env bash
# A split image whose words lie at its parts' edges runs on both programs: the compiler's
# literal of "table - 4" for a loop over the data part's first table, end pointers one past
# the code part's last words and past the data part's last object, and a pointer a little
# before that table each reach their own part (the converter leaves room at the code part's
# end and the data part's start), so the loop sums the table, not the import stubs that
# follow the code part.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

image="$N7Q_BINARY_DIR/demo/apps/split_edges.n7q"
dir=$(work_dir) || exit 1
must_be_inside "$dir" "$(temp_root)"
[ -d "$dir" ] || exit 1
trap 'rm -rf "$dir"' EXIT

expect_edges() {
  expect_output "split_edges: sum 36" "$1"
  expect_output "split_edges: sum after fill 84" "$1"
  expect_output "split_edges: words 100" "$1"
  expect_output "split_edges: before table 1" "$1"
  expect_output "split_edges: tail 300" "$1"
  expect_output "split_edges: done" "$1"
}

# The image is split, and its table's literal holds an address below the data part.
dump=$(python3 "$N7Q_SOURCE_DIR/tools/n7qconv/n7qconv.py" dump "$image")
check 'grep -q "codePartSize 0x[1-9a-f]" <<<"$dump"' "the image" "it is not split: $dump"

mkdir -p "$dir/linux"
cp "$image" "$dir/linux/"
printf '[N7Q]\nGameExecutable = split_edges.n7q\n' >"$dir/linux/n7q.wqt"
cp "$LOADER" "$dir/loader_linux"
python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$dir/loader_linux" --flag 0xFF >/dev/null || exit 1
LOADER="$dir/loader_linux" LOADER_TIMEOUT=120 run_loader "$dir/linux"
expect_status 0 "loader_linux"
expect_edges "loader_linux"

wince_install "$dir/ce"
cp "$image" "$dir/ce/"
printf '[N7Q]\nGameExecutable = split_edges.n7q\n' >"$dir/ce/n7q.wqt"
out=$(cd "$dir/ce" && timeout -k 5 120 qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$dir/ce/loader_wince" </dev/null 2>&1)
status=$?
expect_status 0 "loader_wince"
expect_edges "loader_wince"
finish
