#!/usr/bin/env bash
# The touch screen through loader_wince: a scripted drag reaches tests/apps/pointer_log as a
# press, the moves in order and a release where the drag ends; a tap as a press and a release
# at one point; a point off the screen at its edge. Turned (WINCE_PANEL turn 90: the screen 320
# across) the same steps arrive as the same events. In the window
# (WINCE_WINDOW=1 under Xvfb, scale 2) the left button pressed, dragged and released with
# xdotool is the same touch at the point of the screen under the pointer, whether the panel
# is turned or not: the image hears it as it hears the scenario's tap at that point.
#
# Run by ctest as "wince_touch_test.sh"; under xvfb-run it calls itself with "inside
# <work folder>".
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"
apps="$N7Q_BINARY_DIR/demo/apps"

# touch_folder <folder>: loader_wince and the pointer-logging image there.
touch_folder() {
  wince_install "$1"
  cp "$apps/pointer_log.n7q" "$1/"
  printf '[N7Q]\nGameExecutable = pointer_log.n7q\n' >"$1/n7q.wqt"
}

# The image's pointer events, one a line, without the prefix; the Pointer module's motion to
# the point of a press, just before it, is left out.
events() {
  grep -E '^pointer_log: (button|motion) ' <<<"$1" | sed 's/^pointer_log: //' | awk '
    { line[NR] = $0 }
    END {
      for (i = 1; i <= NR; i++) {
        split(line[i], a, " ")
        if (a[1] == "motion" && i < NR && line[i + 1] == "button 0 down 1 at " a[2] " " a[3]) continue
        print line[i]
      }
    }'
}
# What the image heard, without the points: the Pointer module turns a turned screen's points
# into its surface's.
kinds() { sed 's/ at .*//; s/^motion .*/motion/'; }

if [ "${1-}" = inside ]; then
  work=$2
  wait_x_server || { echo "FAIL [window]: the X server never answered"; exit 1; }
  # On an 800x700 screen both shapes of a 240x320 panel show at scale 2.
  for panel in "240x320" "240x320 turn 90"; do
    name="window $panel"
    d="$work/window-${panel// /-}"
    touch_folder "$d"
    # The scenario taps both points first: what the image hears of each is what it must hear
    # of the window's press at the one and release at the other.
    if [ "$panel" = "240x320" ]; then at=(20 30) to=(70 130); else at=(300 10) to=(250 200); fi
    printf '0 wait n7qMainWndClass\n0 file \\ready.txt\n0 tap %s %s\n0 tap %s %s\n0 file \\done.txt\n0 close n7qMainWndClass\n' \
      "${at[@]}" "${to[@]}" >"$d/scenario.txt"
    : >"$d/out"
    (cd "$d" && exec env -u N7Q_HEADLESS SDL_VIDEODRIVER=x11 WINCE_WINDOW=1 WINCE_PANEL="$panel" \
      WINCE_SCENARIO="$d/scenario.txt" timeout -k 5 180 qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" \
      </dev/null >"$d/out" 2>&1) &
    pid=$!
    window=$(timeout 30 xdotool search --sync --name '^loader_wince$' | head -n 1)
    check '[ -n "$window" ]' "$name" "no window named loader_wince"
    releases() { [ "$(grep -c '^pointer_log: button 0 down 0 ' "$d/out")" -ge "$1" ] || process_ended "$pid"; }
    wait_for "the scenario's taps" 60 releases 2
    tapped=$(events "$(cat "$d/out")")
    first=$(grep -m1 '^button 0 down 1 at ' <<<"$tapped")
    second=$(grep '^button 0 down 1 at ' <<<"$tapped" | sed -n 2p)
    check '[ -n "$second" ]' "$name" "the image heard of the taps: $tapped"
    # Window pixels (2x, 2y) and (2x + 1, 2y + 1) are screen point (x, y).
    xdotool mousemove --window "$window" $((2 * at[0] + 1)) $((2 * at[1] + 1)) mousedown 1
    xdotool mousemove --window "$window" $((2 * to[0])) $((2 * to[1])) mouseup 1
    wait_for "the window's release" 60 releases 3
    : >"$d/done.txt"
    wait_exit "$pid" 60
    status=$?
    out=$(cat "$d/out")
    expect_status 0 "$name"
    heard=$(events "$out" | tail -n +5)
    want="$first
motion ${second#button 0 down 1 at }
button 0 down 0 at ${second#button 0 down 1 at }"
    check '[ "$heard" = "$want" ]' "$name" "the image heard of the window:
$heard
expected (as of the taps):
$want"
  done
  finish
  exit
fi

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT

# A drag and a tap from the scenario, upright and turned; a point off the screen is taken at
# its edge.
for row in "240x320|0 drag 20 30 100 190|5 tap 7 9|0 tap 2000 2000|239 319" \
           "240x320 turn 90|0 drag 300 10 20 230|5 tap 310 5|0 tap 2000 2000|319 239"; do
  IFS='|' read -r panel drag tap edge corner <<<"$row"
  name="scenario $panel"
  d="$work/scenario-${panel// /-}"
  touch_folder "$d"
  printf '0 wait n7qMainWndClass\n0 file \\ready.txt\n%s\n%s\n%s\n300 close n7qMainWndClass\n' "$drag" "$tap" "$edge" \
    >"$d/scenario.txt"
  LOADER="$d/loader_wince"
  LOADER_TIMEOUT=120 run_loader "$d" WINCE_PANEL="$panel" WINCE_SCENARIO="$d/scenario.txt"
  expect_status 0 "$name"
  read -r _ _ x0 y0 x1 y1 <<<"$drag"
  read -r _ _ tx ty <<<"$tap"
  want="button 0 down 1 at $x0 $y0"
  for i in 1 2 3 4 5 6 7 8; do
    want+=$'\n'"motion $((x0 + (x1 - x0) * i / 8)) $((y0 + (y1 - y0) * i / 8))"
  done
  want+=$'\n'"button 0 down 0 at $x1 $y1"
  want+=$'\n'"button 0 down 1 at $tx $ty"$'\n'"button 0 down 0 at $tx $ty"
  want+=$'\n'"button 0 down 1 at $corner"$'\n'"button 0 down 0 at $corner"
  if [ "$panel" = "240x320" ]; then
    check '[ "$(events "$out")" = "$want" ]' "$name" "the image heard:
$(events "$out")
expected:
$want"
  else
    check '[ "$(events "$out" | kinds)" = "$(kinds <<<"$want")" ]' "$name" "the image heard:
$(events "$out")
expected the events of:
$want"
  fi
done

in_xvfb 800x700x24 "" inside "$work" || failures=$((failures + 1))
checks=$((checks + 1))
finish
