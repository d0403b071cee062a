#!/usr/bin/env bash
# loader_wince has no page protection: its application stack keeps a zone of canary words below
# it, checked when application code returns to the loader and when the run ends. An image that
# recurses a few kilobytes past its 32 KB stack, and then returns, gets one report of the
# overflow; a run that found it in a callback ends there, as a fault would end it; the next
# image reads the memory fault's crash code and exit code.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
trap 'rm -rf "$dir"' EXIT

# The images signed with the demo's key, for a device that claims no more than ARMv4T.
for image in crash crash_next; do
  python3 "$N7Q_SOURCE_DIR/tools/n7qconv/n7qconv.py" convert "$apps/$image.elf" -o "$dir/$image.n7q" \
    --arch 0 --fpu no --sign "$N7Q_BINARY_DIR/demo/signing-key.json" >/dev/null || exit 1
done

# stack_folder <kind>: the loader's copy (holding the demo's key), both images, the settings.
stack_folder() {
  local d="$dir/$1"
  wince_install "$d" "$N7Q_BINARY_DIR/demo/signing-key.json"
  cp "$dir/crash.n7q" "$dir/crash_next.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = crash.n7q\n[Crash]\nkind = %s\nnext = 1\n' "$1" >"$d/n7q.wqt"
  echo "$d"
}

overflow="Stack overflow: the application ran past the end of its 32768-byte stack"
# kind | line the image prints after its recursion returned | line it must not reach
rows=(
  "stack_over|crash: returned from the overflow|-"
  "stack_timer|crash: timer returned from the overflow|crash: still running after the fault"
)
for row in "${rows[@]}"; do
  IFS='|' read -r kind returned unreached <<<"$row"
  name="overflow, $kind"
  d=$(stack_folder "$kind")
  LOADER="$d/loader_wince"
  LOADER_TIMEOUT=60 run_loader "$d"
  expect_status 0 "$name"
  expect_output "$returned" "$name"
  [ "$unreached" != - ] && expect_no_output "$unreached" "$name"
  checks=$((checks + 1))
  n=$(grep -cF -- "$overflow" <<<"$out")
  if [ "$n" -ne 1 ]; then
    echo "FAIL [$name]: the overflow was reported $n times, expected once"
    echo "$out" | sed 's/^/    | /'
    failures=$((failures + 1))
  fi
  expect_output "crash_next: last crash code 11" "$name"
  expect_output "crash_next: last exit code 1" "$name"
done

# The canary takes none of the stack's own bytes: its last kilobyte is there to use.
d=$(stack_folder stack_near)
LOADER="$d/loader_wince"
LOADER_TIMEOUT=60 run_loader "$d"
expect_status 0 "stack used to its last kilobyte"
expect_output "crash: returned from near the end" "stack used to its last kilobyte"
expect_no_output "Stack overflow" "stack used to its last kilobyte"
expect_output "crash_next: last crash code 0" "stack used to its last kilobyte"

[ -n "${KEEP:-}" ] && { trap - EXIT; echo "kept $dir"; }
finish
