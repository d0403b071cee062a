#!/usr/bin/env bash
# loader_wince's picture across a trip to the desktop and back, on each display back end
# (DirectDraw, the raw frame buffer, GDI alone and GDI after DirectDraw), upright, on a panel
# held turned, and turned by the loader (FixScreenOrientation, given back while away); with an
# image that keeps the surface pointer it read at its start, and with one that reads it again
# when it is told it runs again. The image draws its pattern into that pointer every frame:
# after coming back the screen must show it, and the image must end when closed (no crash,
# no hang).
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"
source "$(dirname "$0")/lib/wince_away.sh"

dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

# The calls to <name> in the log after the program took the Windows keys again (came back).
calls_after_back() {
  awk -v name="$2" '/^RegisterHotKey [0-9a-f]* 5b 8 5b$/ { n = 0; next } $1 == name { n++ } END { print n + 0 }' "$1"
}

# back end: panel words, [N7Q] line, a call made at the start only by it, the call each of
# its presents makes (three frames at least come after coming back).
backends=(
  "ddraw|||DirectDrawCreate|IDirectDrawSurface::Lock"
  "raw|raw565||ExtEscape|IDirectDrawSurface::Lock"
  "gdi||WinmobUseGDI = 1|CreateDIBSection|BitBlt"
  "gdi-after-ddraw||WinmobUseGDI = 2|DirectDrawCreate|BitBlt"
)
# orientation: panel words, [N7Q] line, the screen's size.
orientations=(
  "upright|||240 320"
  "panel turned|turn 90||320 240"
  "turned by the loader||FixScreenOrientation = 2|320 240"
)
for b in "${backends[@]}"; do
  IFS='|' read -r backend raw setting made present <<<"$b"
  for o in "${orientations[@]}"; do
    IFS='|' read -r orientation turn fixed size <<<"$o"
    for keep in 1 0; do
      name="$backend, $orientation, pointer $([ $keep = 1 ] && echo kept || echo read again)"
      d="$dir/$backend-${orientation// /-}-$keep"
      main=""
      [ -n "$setting" ] && main+="$setting"$'\n'
      [ -n "$fixed" ] && main+="$fixed"$'\n'
      panel="240x320${raw:+ $raw}${turn:+ $turn}"
      away_run "$d" desktop "$main" "KeepPointer = $keep
" WINCE_PANEL="$panel" WINCE_CALL_LOG="$d/calls.log"
      expect_came_back "$name"
      check '[ -f "$d/calls.log" ] && grep -q "^$made " "$d/calls.log" && [ "$(calls_after_back "$d/calls.log" "$present")" -ge 3 ]' \
        "$name" "the frames after coming back were not presented through the back end asked for"
      expect_pattern "$d/back.png" ${size% *} ${size#* } "$name"
    done
  done
done

finish
