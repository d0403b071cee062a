#!/usr/bin/env bash
# Every key of the device window, typed on an X display (WINCE_WINDOW=1, under Xvfb) with
# xdotool one after another, reaches tests/apps/key_log as the key id that docs/wince.md's
# "Keys" table gives it (that table is held to window_keys.def and to the keyboard host's
# table by wince_host_key_docs_test). Talk (F3) would send the program away and End (F4) ends
# it: End comes last, and the run must end by it (its key id arriving with its release when
# the release comes before the close).
#
# Run by ctest as "wince_window_keys_test.sh"; under xvfb-run it calls itself with "inside
# <work folder>".
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"
apps="$N7Q_BINARY_DIR/demo/apps"

# The window keys and their key ids, one pair a line, runs spelled out ("0-9" is 0 to 9,
# "KP_0-KP_9" KP_0 to KP_9, with ids counting up alongside).
window_keys() {
  awk -F' *[|] *' '
    /^### Keys$/ { table = 1; next }
    table && /^[|]/ { if (++rows > 2) print $4 "|" $5; next }
    table && rows > 0 { exit }' "$N7Q_SOURCE_DIR/docs/wince.md" |
    while IFS='|' read -r ids key; do
      if [[ $ids == *-* ]]; then
        local first=${ids%-*} from=${key%-*} to=${key#*-} prefix
        prefix=${from%?}
        local a b c
        a=$(printf '%d' "'${from: -1}")
        b=$(printf '%d' "'${to: -1}")
        for ((c = a; c <= b; c++)); do
          printf '%s%b %d\n' "$prefix" "\\$(printf '%03o' "$c")" $((first + c - a))
        done
      else
        echo "$key $ids"
      fi
    done
}

if [ "${1-}" = inside ]; then
  work=$2
  must_be_inside "$work" "$(temp_root)"
  wait_x_server || { echo "FAIL [window]: the X server never answered"; exit 1; }
  d="$work/run"
  wince_install "$d"
  cp "$apps/key_log.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = key_log.n7q\n' >"$d/n7q.wqt"
  mapfile -t keys < <(window_keys | grep -vE '^F[34] ')
  # 81 keys of the device (as the keyboard host counts them), Talk and End left out.
  check '[ "${#keys[@]}" = 79 ]' "window keys" "the Keys table gave ${#keys[@]} keys, not 79"
  : >"$d/out"
  (cd "$d" && exec env -u N7Q_HEADLESS SDL_VIDEODRIVER=x11 WINCE_WINDOW=1 \
    timeout -k 5 180 qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" </dev/null >"$d/out" 2>&1) &
  pid=$!
  window=$(timeout 30 xdotool search --sync --name '^loader_wince$' | head -n 1)
  check '[ -n "$window" ]' "window keys" "no window named loader_wince"
  wait_line "key_log: register 0" "$d/out" "$pid"
  wait_for "the image to be ready" 30 test -e "$d/ready.txt"
  # Each key in turn, once its release has arrived: the ids seen are the keys' own, in order.
  want="" count=0
  for row in "${keys[@]}"; do
    read -r xkey id <<<"$row"
    want+="$id "
    count=$((count + 1))
    xdotool key --window "$window" "$xkey"
    # A key that arrives as another is caught by the comparison below; this only paces.
    wait_for "the release of $xkey ($id)" 10 \
      eval '[ "$(grep -cE "^key_log: key [0-9]+ down 0$" "$d/out")" -ge '"$count"' ]' || break
  done
  # End: its press ends the run (it posts the close); its key arrives only with its release,
  # and only when the release reaches the program before the close does.
  xdotool key --window "$window" F4
  wait_exit "$pid" 60
  status=$?
  out=$(cat "$d/out")
  expect_status 0 "End ends the run"
  # The presses of real keys (the abstract ones bound to some of them come too); the Shift
  # that xdotool holds for a keypad digit's keysym is not the key typed.
  seen=$(grep -E "^key_log: key [0-9]+ down 1$" <<<"$out" | awk '$3 < 200 { print $3 }' | tr '\n' ' ')
  shift_l=$(grep -E '^Shift_L ' <<<"$(printf '%s\n' "${keys[@]}")" | cut -d' ' -f2)
  seen=$(tr ' ' '\n' <<<"$seen" | awk -v want="$want" -v s="$shift_l" '
    BEGIN { n = split(want, w, " ") }
    $0 != "" { if ($0 != s || w[i + 1] == s) { i++; printf "%s ", $0 } }')
  check '[ "$seen" = "$want" ] || [ "$seen" = "${want}87 " ]' "window keys" \
    "the keys did not arrive as their ids, in order (End's 87 may end them):
want $want
seen $seen"
  finish
  exit
fi

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT
in_xvfb 800x700x24 "" inside "$work" || failures=$((failures + 1))
checks=$((checks + 1))
finish
