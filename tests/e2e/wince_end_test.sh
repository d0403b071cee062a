#!/usr/bin/env bash
# How loader_wince's run ends, and what it leaves. Each way of ending (the program's own end
# with the scripted user still waiting, SIGTERM, SIGINT, SIGHUP, SIGQUIT, a program that does
# not close, a second signal, standard output a broken pipe, and in a window on an X display its connection killed as xkill does or the
# window destroyed) is crossed with every live output: the screen shot at the end, the call
# log, the periodic shots, the LED log, the window and the scenario's thread. Every output must
# be there and whole, and the status the one the end stands for (0, 128 + the signal, 3 for a
# program that did not close after its window went). Also: a streamed call log is whole
# lines while the program runs; outputs aimed where nothing can be written are said (at the
# start, or at the end for a full disk); a folder for the periodic shots that is not there is
# said once, at the start; a window without a reachable X display is said.
#
# Run by ctest as "wince_end_test.sh"; under xvfb-run it calls itself with "inside <work
# folder>".
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"
apps="$N7Q_BINARY_DIR/demo/apps"

# end_folder <dir> <app>: loader_wince and the image. activity_log writes ready.txt, then ends
# on the close (its exit event noted in activity.txt); surface_pattern presents and never
# closes (it waits for a file named release).
end_folder() {
  wince_install "$1"
  cp "$apps/$2.n7q" "$1/"
  printf '[N7Q]\nGameExecutable = %s.n7q\n' "$2" >"$1/n7q.wqt"
}

# start_end <dir> <scenario> [env arguments...]: loader_wince in the background in <dir> with every
# output in it, its standard output in <dir>/out; sets $pid.
start_end() {
  local d=$1
  printf '%b' "$2" >"$d/scenario.txt"
  shift 2
  mkdir -p "$d/shots"
  : >"$d/out"
  (cd "$d" && exec env "$@" WINCE_CALL_LOG="$d/calls.log" WINCE_SCREEN_SHOT="$d/exit.png" WINCE_SCREEN_SHOTS="$d/shots" \
    WINCE_SCREEN_SHOT_MS=50 WINCE_LED_LOG="$d/leds.log" WINCE_SCENARIO="$d/scenario.txt" \
    qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" </dev/null >"$d/out" 2>&1) &
  pid=$!
}

# running <dir> <app>: the image is under way (and a periodic shot was taken), or the process
# ended.
under_way() {
  case $2 in
    activity_log) [ -f "$1/ready.txt" ] ;;
    *) grep -q "surface_pattern: shown" "$1/out" ;;
  esac && [ -f "$1/shots/shot-000001.png" ]
}
running() { under_way "$1" "$2" || process_ended "$pid"; }

# expect_outputs <name> <dir> <app> <closed: 1 when the program ended itself>: every output
# there and whole.
expect_outputs() {
  local name=$1 d=$2 app=$3 closed=$4
  check '[ "$(head -c 4 "$d/exit.png" 2>/dev/null | od -An -c | tr -d " ")" = "211PNG" ]' "$name" \
    "no screen shot at the end"
  check 'grep -q "^RegisterClassW " "$d/calls.log" 2>/dev/null && [ "$(tail -c 1 "$d/calls.log" | od -An -c | tr -d " ")" = "\n" ]' \
    "$name" "the call log is not there whole"
  check '[ -f "$d/shots/shot-000001.png" ] && [ -z "$(find "$d/shots" -name "*.part")" ]' "$name" \
    "the periodic shots: $(ls "$d/shots" | tail -n 3)"
  check '[ -f "$d/leds.log" ]' "$name" "no LED log"
  expect_no_output "Segmentation" "$name"
  if [ "$closed" = 1 ]; then
    # The program's own end ran to its last step: the window class went.
    check 'grep -q "^UnregisterClassW" "$d/calls.log" 2>/dev/null' "$name" "the program's end did not run"
    [ "$app" = activity_log ] &&
      check '[ "$(tail -n 1 "$d/activity.txt" 2>/dev/null)" = exit ]' "$name" "the program never saw the close"
  fi
}

# end_row <name> <app> <scenario> <action> <status> <closed> <message> [env...]: one way of
# ending. The action, once the image is under way: none (the scenario closes it), TERM, INT,
# "TERM TERM" (the second once the first was answered), xkill or windowclose (the window).
end_row() {
  local name=$1 app=$2 scenario=$3 action=$4 want=$5 closed=$6 message=$7 d
  shift 7
  d="$work/$row_prefix-$((++rows_run))"
  end_folder "$d" "$app"
  start_end "$d" "$scenario" "$@"
  check 'wait_for "the image under way" 60 running "$d" "$app" && under_way "$d" "$app"' "$name" \
    "the image never got under way: $(cat "$d/out")"
  case $action in
    none) ;;
    xkill | windowclose)
      local window
      window=$(timeout 30 xdotool search --sync --name '^loader_wince$' | head -n 1)
      check '[ -n "$window" ]' "$name" "no window named loader_wince"
      if [ "$action" = xkill ]; then xkill -id "$window" >/dev/null; else xdotool windowclose "$window"; fi
      ;;
    *)
      local first=1 sig
      for sig in $action; do
        [ $first = 1 ] || wait_output "the shell closes the program" "$d/out" "$pid" >/dev/null
        kill -"$sig" "$pid"
        first=0
      done
      ;;
  esac
  wait_exit "$pid" 60
  status=$?
  out=$(cat "$d/out")
  expect_status "$want" "$name"
  [ -n "$message" ] && expect_output "$message" "$name"
  expect_outputs "$name" "$d" "$app" "$closed"
}

waiting='0 wait NoSuchClass\n'
closing='0 file \\ready.txt\n0 close n7qMainWndClass\n0 wait NoSuchClass\n'
rows_run=0
row_prefix=end

if [ "${1-}" = inside ]; then
  work=$2
  must_be_inside "$work" "$(temp_root)"
  row_prefix=window
  wait_x_server || { echo "FAIL [window]: the X server never answered"; exit 1; }
  win=(-u N7Q_HEADLESS SDL_VIDEODRIVER=x11 WINCE_WINDOW=1)
  end_row "window: the program's own end" activity_log "$closing" none 0 1 "" "${win[@]}"
  end_row "window: killed as xkill does" activity_log "$waiting" xkill 0 1 \
    "window: the X display closed the connection" "${win[@]}"
  end_row "window: destroyed" activity_log "$waiting" windowclose 0 1 "window: the X window was destroyed" "${win[@]}"
  end_row "window: SIGTERM" activity_log "$waiting" TERM 143 1 "SIGTERM: the shell closes the program" "${win[@]}"
  end_row "window: killed, the program does not close" surface_pattern "$waiting" xkill 3 0 \
    "the program did not end within 10000 ms of the close: it is ended" "${win[@]}"
  finish
  exit
fi

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT

# ---- The ways of ending, each with every output ----------------------------------------------
# The scripted user still waits when the program ends: its thread is stopped before the layer
# goes (it used to poll the freed windows: SIGSEGV in most runs, so three rounds).
for round in 1 2 3; do
  end_row "the program's own end, the scenario still waiting ($round)" activity_log "$closing" none 0 1 ""
done
end_row "SIGTERM" activity_log "$waiting" TERM 143 1 "SIGTERM: the shell closes the program"
end_row "SIGINT" activity_log "$waiting" INT 130 1 "SIGINT: the shell closes the program"
end_row "SIGHUP" activity_log "$waiting" HUP 129 1 "SIGHUP: the shell closes the program"
end_row "SIGQUIT" activity_log "$waiting" QUIT 131 1 "SIGQUIT: the shell closes the program"
end_row "SIGTERM, the program does not close" surface_pattern "$waiting" TERM 143 0 \
  "the program did not end within 10000 ms of the close: it is ended"
end_row "SIGTERM twice" surface_pattern "$waiting" "TERM TERM" 143 0 "SIGTERM again: the program is ended now"

# A broken pipe ends nothing: standard output is a pipe whose reader has gone before the start,
# so every write there fails (EPIPE); the program runs to its own end and leaves every output.
name="standard output a broken pipe"
d="$work/pipe"
end_folder "$d" activity_log
printf '%b' "$closing" >"$d/scenario.txt"
mkdir -p "$d/shots"
(cd "$d" && exec timeout -k 5 60 python3 -c 'import os, subprocess, sys
r, w = os.pipe()
os.close(r)
sys.exit(subprocess.call(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=w))' \
  env WINCE_CALL_LOG="$d/calls.log" WINCE_SCREEN_SHOT="$d/exit.png" WINCE_SCREEN_SHOTS="$d/shots" \
  WINCE_SCREEN_SHOT_MS=50 WINCE_LED_LOG="$d/leds.log" WINCE_SCENARIO="$d/scenario.txt" \
  qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" 2>"$d/out")
status=$?
out=$(cat "$d/out")
expect_status 0 "$name"
expect_outputs "$name" "$d" activity_log 1

# ---- A streamed call log: whole lines as they come ---------------------------------------------
# On the desktop the program waits in the background and calls nothing more: its last calls
# (the Windows keys given back) must be in the file while it runs, and a kill leaves whole lines.
name="call log stream"
d="$work/stream"
end_folder "$d" activity_log
printf '0 file \\ready.txt\n0 desktop\n600000 key 0x26\n' >"$d/scenario.txt"
(cd "$d" && exec env WINCE_CALL_LOG="$d/calls.log" WINCE_CALL_LOG_STREAM=1 WINCE_SCENARIO="$d/scenario.txt" \
  qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" </dev/null >"$d/out" 2>&1) &
pid=$!
check 'wait_for "the Windows keys given back in the streamed log" 60 output_or_end -x "UnregisterHotKey [0-9a-f]* 5c" "$d/calls.log" "$pid" &&
  grep -qx "UnregisterHotKey [0-9a-f]* 5c" "$d/calls.log"' "$name" \
  "the last calls are not in the file: $(tail -c 200 "$d/calls.log" | tail -n 2)"
kill -KILL "$pid"
wait "$pid" 2>/dev/null
check '[ "$(tail -c 1 "$d/calls.log" | od -An -c | tr -d " ")" = "\n" ]' "$name" "the killed run's log ends inside a line"

# ---- Outputs aimed where nothing can be written ----------------------------------------------
# Said at the start (status 1, the image never runs), or for a full disk at the end (the rest
# written, status 0). A read-only place: /sys, where even root makes no file.
ro_place=/sys/n7q-end-test.log
if (: >"$ro_place") 2>/dev/null; then
  rm -f "$ro_place"
  echo "SKIP the read-only rows: $ro_place takes files here"
  ro_place=""
fi
d="$work/places"
end_folder "$d" activity_log
mkdir -p "$d/folder"
# setting [extra] | place | when (start|end) | message
rows=(
  "WINCE_CALL_LOG|folder|start|WINCE_CALL_LOG $d/folder cannot be written: it is a folder"
  "WINCE_CALL_LOG|/dev/full|end|WINCE_CALL_LOG /dev/full could not be written: No space left on device"
  "WINCE_CALL_LOG WINCE_CALL_LOG_STREAM=1|folder|start|WINCE_CALL_LOG $d/folder cannot be written: it is a folder"
  "WINCE_CALL_LOG WINCE_CALL_LOG_STREAM=1|/dev/full|end|WINCE_CALL_LOG /dev/full could not be written"
  "WINCE_LED_LOG|folder|start|WINCE_LED_LOG $d/folder cannot be written: it is a folder"
  "WINCE_PROCESS_LOG|folder|start|WINCE_PROCESS_LOG $d/folder cannot be written: it is a folder"
  "WINCE_WAVE_CAPTURE|folder|start|WINCE_WAVE_CAPTURE $d/folder cannot be written: it is a folder"
  "WINCE_SCREEN_SHOT|folder|start|WINCE_SCREEN_SHOT $d/folder cannot be written: it is a folder"
  "WINCE_SCREEN_SHOT|/dev/full|end|loader_wince: screen shot:"
)
if [ -n "$ro_place" ]; then
  for setting in WINCE_CALL_LOG WINCE_LED_LOG WINCE_PROCESS_LOG WINCE_WAVE_CAPTURE WINCE_SCREEN_SHOT; do
    rows+=("$setting|$ro_place|start|$setting $ro_place cannot be written: Permission denied")
  done
fi
for row in "${rows[@]}"; do
  IFS='|' read -r setting place when message <<<"$row"
  read -r variable extra <<<"$setting"
  [ "$place" = folder ] && place="$d/folder"
  name="$setting at $place"
  rm -f "$d/ready.txt"
  printf '0 file \\ready.txt\n0 close n7qMainWndClass\n' >"$d/scenario.txt"
  LOADER="$d/loader_wince" LOADER_TIMEOUT=120 run_loader "$d" WINCE_SCENARIO="$d/scenario.txt" "$variable=$place" $extra
  expect_output "$message" "$name"
  if [ "$when" = start ]; then
    expect_status 1 "$name"
    expect_no_output "activity_log: register" "$name"
  else
    expect_status 0 "$name"
    expect_output "activity_log: exit seen 1" "$name"
  fi
done

# ---- The periodic shots' folder ----------------------------------------------------------------
name="shots into a missing folder"
d="$work/shots-missing"
end_folder "$d" activity_log
LOADER="$d/loader_wince" LOADER_TIMEOUT=120 run_loader "$d" WINCE_SCREEN_SHOTS="$d/missing" WINCE_SCREEN_SHOT_MS=10
expect_status 1 "$name"
expect_report_count 1 "WINCE_SCREEN_SHOTS $d/missing: no folder for the shots: No such file or directory" "$name"
expect_no_output "activity_log: register" "$name"
# A folder that goes while the shots run: said once, and the shots stop.
name="shots folder removed while running"
d="$work/shots-gone"
end_folder "$d" activity_log
start_end "$d" "$waiting"
check 'wait_for "the image under way" 60 running "$d" activity_log && under_way "$d" activity_log' "$name" \
  "the image never got under way: $(cat "$d/out")"
rm -rf "$d/shots"
check 'wait_output "the periodic shots stop" "$d/out" "$pid"' "$name" "the lost folder was not said"
kill -TERM "$pid"
wait_exit "$pid" 60 >/dev/null
out=$(cat "$d/out")
expect_report_count 1 "loader_wince: screen shot:" "$name"

# ---- A window without an X display ------------------------------------------------------------
# A display number nobody serves; with SDL's driver unset or set to another, the same.
n=$((400 + $$ % 400))
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
for driver in unset dummy; do
  name="window without a reachable display, SDL_VIDEODRIVER $driver"
  d="$work/no-display-$driver"
  end_folder "$d" activity_log
  if [ "$driver" = unset ]; then
    LOADER="$d/loader_wince" LOADER_TIMEOUT=120 run_loader "$d" -u SDL_VIDEODRIVER -u N7Q_HEADLESS WINCE_WINDOW=1 DISPLAY=":$n"
  else
    LOADER="$d/loader_wince" LOADER_TIMEOUT=120 run_loader "$d" SDL_VIDEODRIVER=dummy WINCE_WINDOW=1 DISPLAY=":$n"
  fi
  expect_status 1 "$name"
  expect_output "loader_wince: window: no X display :$n" "$name"
  expect_no_output "activity_log: register" "$name"
  expect_no_output $'\e[' "$name"
done

in_xvfb 640x480x24 "" inside "$work" || failures=$((failures + 1))
checks=$((checks + 1))

finish
