#!/usr/bin/env bash
# The real loader in an X window under Xvfb at 320x480x16 and x24: tests/apps/surface_pattern
# draws its pattern in 0x422 and 0x445, with UseHardwareSurface 0 and 1, plain, turned a
# quarter, doubled, and doubled and turned three quarters; Xvfb's screen file, taken while the
# application holds its picture, must equal the expected pixels (lib/screen_compare.py). On a
# difference both pictures are kept as PNGs in <build>/tests/surface-screens.
#
# Run by ctest as "surface_screen_test.sh"; under each xvfb-run it calls itself with
# "inside <depth> <work folder>".
source "$(dirname "$0")/lib/common.sh"
compare="$(dirname "$0")/lib/screen_compare.py"
apps="$N7Q_BINARY_DIR/demo/apps"
kept="$N7Q_BINARY_DIR/tests/surface-screens"

# show <depth> <fbdir> <app type> <hardware> <doubled> <direction>
show() {
  local depth=$1 fb=$2 type=$3 hardware=$4 doubled=$5 direction=$6
  local name="x${depth}-type${type}-hw${hardware}-double${doubled}-dir${direction}"
  local i
  local d="$work/$name"
  mkdir -p "$d"
  cp "$apps/surface_pattern.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = surface_pattern.n7q\nErrorDontStop = 1\nUseHardwareSurface = %s\nSurfacePixelDouble = %s\n[Pattern]\nType = %d\nDirection = %s\n' \
    "$hardware" "$doubled" "$type" "$direction" >"$d/n7q.wqt"
  start_loader_window "$d"
  wait_output "surface_pattern: shown" "$d/out" "$pid"
  sleep 0.2  # the X server has the frame before the application said so; this is margin
  cp "$fb/Xvfb_screen0" "$d/screen.xwd"
  touch "$d/release"
  wait_exit "$pid"
  status=$?
  out=$(cat "$d/out")
  expect_status 5 "$name"
  expect_output "surface_pattern: setup 0" "$name"
  expect_output "surface_pattern: shown 0" "$name"
  checks=$((checks + 1))
  if ! result=$(python3 "$compare" "$d/screen.xwd" "$type" "$direction" "$doubled" "$kept/$name"); then
    echo "FAIL [$name]: $result"
    failures=$((failures + 1))
  fi
  # The window is gone: the screen is black again (once the X server has redrawn it), so the
  # next run cannot pass on this one's picture.
  blank_screen() { python3 "$compare" "$fb/Xvfb_screen0" blank >/dev/null; }
  if ! wait_for "a blank screen after $name" 30 blank_screen; then
    echo "    [$name] after the run: $(python3 "$compare" "$fb/Xvfb_screen0" blank)"
  fi
}

if [ "${1-}" = inside ]; then
  depth=$2 work=$3
  must_be_inside "$work" "$(temp_root)"
  use_unsigned_loader "$work"
  for type in 0x422 0x445; do
    for hardware in 0 1; do
      for form in "0 0" "0 1" "1 0" "1 3"; do
        read -r doubled direction <<<"$form"
        show "$depth" "$work/fb$depth" "$type" "$hardware" "$doubled" "$direction"
      done
    done
  done
  finish
  exit
fi

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT
must_be_inside "$kept" "$N7Q_BINARY_DIR"
rm -rf "$kept"
status_all=0
for depth in 16 24; do
  mkdir -p "$work/fb$depth"
  echo "== 320x480x$depth"
  in_xvfb "320x480x$depth" "$work/fb$depth" inside "$depth" "$work" || status_all=1
done
exit "$status_all"
