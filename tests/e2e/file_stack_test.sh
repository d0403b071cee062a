#!/usr/bin/env bash
# Every File call and both secure storage calls made with nearly all of the default 32 KB
# application stack in use (4 KB and 1 KB of it left), on both programs: a runtime function
# runs on the loader's side of the thread, so what the application left of its stack does not
# matter, however large the function's own frames. Each call answers as it should, the image
# ends itself, and no stack overflow ends the process.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
[ -n "$dir" ] && [ -d "$dir" ] || { echo "FAIL: no work folder"; exit 1; }
trap 'rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

# program | bytes of the stack left | status (loader_wince passes no exit code on)
rows=(
  "loader_linux|4096|9"
  "loader_linux|1024|9"
  "loader_wince|4096|0"
  "loader_wince|1024|0"
)
for row in "${rows[@]}"; do
  IFS='|' read -r program left want <<<"$row"
  name="$program, $left bytes of the stack left"
  d="$dir/$program-$left"
  mkdir -p "$d"
  cp "$apps/file_deep.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = file_deep.n7q\n[Deep]\nleft = %s\n' "$left" >"$d/n7q.wqt"
  if [ "$program" = loader_wince ]; then
    wince_install "$d"
    plain=$LOADER
    LOADER="$d/loader_wince"
    LOADER_TIMEOUT=120 run_loader "$d"
    LOADER=$plain
  else
    LOADER_TIMEOUT=120 run_loader "$d"
  fi
  expect_status "$want" "$name"
  expect_no_output "Exception 0x" "$name"
  expect_no_output "Memory exception" "$name"
  expect_output "deep: calls made 41" "$name"
  expect_output "deep: wrong answers 0" "$name"
  # The calls were made from as deep as asked (give or take the frame's alignment).
  below=$(sed -n 's/^deep: bytes left below the calls //p' <<<"$out")
  check '[ -n "$below" ] && [ "$below" -le "$left" ] && [ "$below" -gt $((left - 64)) ]' "$name" \
    "the calls were made with ${below:-?} bytes left, expected about $left"
done

finish
