#!/usr/bin/env bash
# loader_wince's GDI back end (WinmobUseGDI = 1) on a portrait panel (240 x 320), started as a
# user starts it: in fixed landscape (FixScreenOrientation = 2) the screen turns to 320 x 240
# before the back end is made, the shell fits the full-screen main window to the turn, and the
# image's present blits the whole turned screen; upright it blits 240 x 320. What the program
# drew is read from the layer's call log (BitBlt's width and height after the turn).
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

# The pattern image, its header claiming no more than the layer's device has.
image="$dir/surface_pattern.n7q"
python3 "$N7Q_SOURCE_DIR/tools/n7qconv/n7qconv.py" convert "$apps/surface_pattern.elf" -o "$image" \
  --arch 0 --fpu no >/dev/null || exit 1

# run_gdi NAME FixScreenOrientation: one run in its own data folder; "release" is there from
# the start, so the image shows one frame and ends.
run_gdi() {
  local d="$dir/$1"
  wince_install "$d"
  cp "$image" "$d/"
  printf '[N7Q]\nGameExecutable = surface_pattern.n7q\nWinmobUseGDI = 1\nFixScreenOrientation = %s\n' "$2" \
    >"$d/n7q.wqt"
  : >"$d/release"
  LOADER="$d/loader_wince"
  LOADER_TIMEOUT=120 run_loader "$d" WINCE_CALL_LOG="$dir/$1.log"
}

# blit_sizes LOG: "WIDTHxHEIGHT COUNT" (hex) of the BitBlts while the display stands as the
# program set it: after its turn, before the give-back (the whole run when nothing turned).
blit_sizes() {
  awk '/^ChangeDisplaySettingsEx 800000 / { on = 1; sizes = "" } /^ChangeDisplaySettingsEx 0 0 0$/ { on = 0 }
       /^BitBlt / && on { sizes = sizes $4 "x" $5 "\n" } END { printf "%s", sizes }' on=1 "$1" |
    sort | uniq -c | awk '{ print $2 " " $1 }'
}

name="GDI in fixed landscape"
run_gdi landscape 2
calls="$dir/landscape.log"
expect_status 0 "$name"
expect_output "surface_pattern: width 320" "$name"
expect_output "surface_pattern: height 240" "$name"
expect_output "surface_pattern: shown 0" "$name"
check 'grep -qx "ChangeDisplaySettingsEx 800000 4 40000000" "$calls"' "$name" \
  "the display was not turned to DMDO_270: $(grep '^ChangeDisplaySettingsEx' "$calls")"
check '[ -n "$(blit_sizes "$calls")" ]' "$name" "nothing was blitted after the turn"
check '[ -z "$(blit_sizes "$calls" | grep -v "^140xf0 ")" ]' "$name" \
  "blits other than the whole turned screen (width x height, count): $(blit_sizes "$calls" | tr '\n' ';')"

name="GDI upright"
run_gdi upright 0
calls="$dir/upright.log"
expect_status 0 "$name"
expect_output "surface_pattern: width 240" "$name"
expect_output "surface_pattern: height 320" "$name"
check '! grep -q "^ChangeDisplaySettingsEx" "$calls"' "$name" "the display was turned"
check '[ -n "$(blit_sizes "$calls")" ]' "$name" "nothing was blitted"
check '[ -z "$(blit_sizes "$calls" | grep -v "^f0x140 ")" ]' "$name" \
  "blits other than the whole screen: $(blit_sizes "$calls" | tr '\n' ';')"

finish
