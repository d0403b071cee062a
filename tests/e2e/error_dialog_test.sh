#!/usr/bin/env bash
# The loader's error dialog in the real loader with SDL's dummy video driver: the answers of
# n7qDebugShowError when SDL events are pushed through SDL_PushEvent by the preloaded script
# player (one script line per event pump; the dialog pumps twice a frame). The application
# (tests/apps/error_dialog) shows the cursor just before its first dialog, which starts the
# script, and prints every answer.
#
# The dummy driver's screen is 176 x 208: 28 characters per line. "Disk full" at scale 1 with
# AbsGameA on Ok (F2 here) and AbsGameB on CLR: the choice line wraps into "Ok-Stop
# Clr-Ignore" and "Other-Cont.", so 6 lines from y 77, the choice line's top at 113; the row
# of boxes is 33 cells, wider than the surface: Clr-Ignore at x -7-60, Ok-Stop 65-114 and
# Other-Cont 119-186, y 115-127. A dialog still up when the script has run out of lines is
# ended by an answer other than the row's (the key "a" gives 0, a quit 1), so that a missed
# answer shows as a wrong one instead of a hang.
source "$(dirname "$0")/lib/common.sh"

: "${SDL_EVENT_SCRIPT:?SDL_EVENT_SCRIPT must name the preloaded event player}"
apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

# dialog_run <name> <[Dialog] settings> <fallback line> <script line>...
dialog_run() {
  local name=$1 settings=$2 fallback=$3
  shift 3
  local d="$dir/$name"
  mkdir -p "$d"
  cp "$apps/error_dialog.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = error_dialog.n7q\nAbsGameA = Ok\nAbsGameB = CLR\n[Dialog]\n%b' "$settings" >"$d/n7q.wqt"
  printf '%s\n' "$@" - - - - - - - - - - "$fallback" >"$d/events"
  run_loader "$d" -u N7Q_HEADLESS SDL_VIDEODRIVER=dummy \
    QEMU_SET_ENV="LD_PRELOAD=$SDL_EVENT_SCRIPT,N7Q_SDL_EVENTS=$d/events"
}

# expect_answers <name> <answer>...: the application's answer lines, exactly these.
expect_answers() {
  local name=$1
  shift
  local want="" a
  for a in "$@"; do want+="dialog: answer $a"$'\n'; done
  checks=$((checks + 1))
  local got
  got=$(grep '^dialog: answer ' <<<"$out")
  if [ "$got" != "${want%$'\n'}" ]; then
    echo "FAIL [$name]: answers"
    diff <(printf '%s' "$want") <(echo "$got") | sed 's/^/    | /'
    echo "$out" | sed 's/^/    | /'
    failures=$((failures + 1))
  fi
}

# Rows: name | [Dialog] settings | script lines (space-separated words within a line, lines
# split at "/") | the answers.
rows=(
  "pointer on the first box|Set = 2\n|- / - / m20,120 b1d20,120 / - / b1u20,120|2"
  "pointer on the second box|Set = 2\n|- / - / b1d90,120 / b1u90,120|1"
  "pointer on the third box|Set = 2\n|- / - / b1d150,120 / - / - / b1u150,120|0"
  "pointer between boxes, then F2|Set = 2\n|- / - / b1d62,120 / b1u62,120 / - / - / k283d / k283u|1"
  "set 1, F2 is key 200|Set = 1\n|- / - / k283d / k283u|1"
  "set 1, another key|Set = 1\n|- / - / k97d / k97u / - / -|0"
  "set 0, any release|Set = 0\n|- / - / b1d5,5 / b1u5,5 / - / -|0"
  "a quit answers every dialog|Set = 2\nCount = 3\n|- / - / q / - / -|1 1 1"
  "scale 40 on 320 wide|Set = 2\nScale = 40\n|- / - / k283d / k283u / - / -|1"
  "overlong text|Set = 1\nLong = 1\n|- / - / k97d / k97u / - / -|0"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name settings script answers <<<"$row"
  IFS='/' read -r -a lines <<<"$script"
  trimmed=()
  for l in "${lines[@]}"; do
    l=${l# }
    trimmed+=("${l% }")
  done
  fallback="k97d k97u"
  [ "${answers%% *}" = 1 ] || fallback=q
  dialog_run "${name//[ ,]/_}" "$settings" "$fallback" "${trimmed[@]}"
  expect_status 0 "$name"
  expect_output "dialog: width 176" "$name"
  expect_output "dialog: height 208" "$name"
  # shellcheck disable=SC2086
  expect_answers "$name" $answers
done

# A crash report is shown in the dialog too, once the handler has been left: a null write,
# then F2 (the dialog offers continue only, so any key continues); the run ends and the next
# image reads the crash code.
d="$dir/crash"
mkdir -p "$d"
cp "$apps/crash.n7q" "$apps/crash_next.n7q" "$d/"
printf '[N7Q]\nGameExecutable = crash.n7q\n[Crash]\nkind = null\nnext = 1\ncursor = 1\n' >"$d/n7q.wqt"
printf '%s\n' - - k283d k283u - - - - - - - - - - q >"$d/events"
run_loader "$d" -u N7Q_HEADLESS SDL_VIDEODRIVER=dummy \
  QEMU_SET_ENV="LD_PRELOAD=$SDL_EVENT_SCRIPT,N7Q_SDL_EVENTS=$d/events"
expect_output "Memory exception (11) attempting to access: 0x00000000 [ip=0x" "crash shown in the dialog"
# Printed once, by the handler: the console prompt, which prints it again, was not asked.
checks=$((checks + 1))
if [ "$(grep -cF "Memory exception (11)" <<<"$out")" -ne 1 ]; then
  echo "FAIL [crash shown in the dialog]: the report was printed more than once"
  echo "$out" | sed 's/^/    | /'
  failures=$((failures + 1))
fi
expect_output "crash_next: last crash code 11" "crash shown in the dialog"
expect_status 7 "crash shown in the dialog"

finish
