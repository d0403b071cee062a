# Shared helpers of the end-to-end tests: run the real loader_linux under qemu-arm.
set -u
: "${LOADER:?LOADER must name the loader_linux binary}"
export N7Q_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
failures=0
checks=0

source "$(dirname "${BASH_SOURCE[0]}")/console_overlay.sh"

# work_dir: makes the test's own folder in the temporary folder and names it; check what it
# gives with must_be_inside "$dir" "$(temp_root)".
work_dir() {
  local d
  d=$(mktemp -d "$(temp_root)/n7q-e2e.XXXXXX") || return 1
  echo "$d"
}

temp_root() { echo "${TMPDIR:-/tmp}"; }

# must_be_inside <path> [folder]: stops the script at once (status 1), naming the path, unless it lies
# below the folder ($dir, the test's own work folder, unless given) and names no "..". A helper
# that fails inside $(...) ends only itself and leaves an empty result, and "$d/x" is then /x:
# every path a $(...) gives is checked so before anything is made or removed there.
must_be_inside() {
  local path=$1 folder=${2:-${dir:-}}
  case $folder in
    /?*) ;;
    *) echo "FAIL: no folder of the test's own to hold \"$path\""; exit 1 ;;
  esac
  case /$path/ in
    */../*) echo "FAIL: \"$path\" climbs out of $folder"; exit 1 ;;
  esac
  case $path in
    "${folder%/}"/?*) return 0 ;;
  esac
  echo "FAIL: \"$path\" is not inside the test's folder $folder"
  exit 1
}

# run_loader <data-folder> [env assignments...]: runs the loader there, stdin closed, on the
# overlay $LOADER_OVERLAY (the console overlay when unset); sets $out (stdout and stderr) and
# $status. With $LOADER_TIMEOUT set, a run still going after that many seconds is stopped
# by its termination signal, and killed should it still run 5 s later.
run_loader() {
  local dir=$1 overlay=${LOADER_OVERLAY:-$N7Q_CONSOLE_OVERLAY}
  shift
  overlay_safe "$overlay"
  out=$(cd "$dir" && env "$@" ${LOADER_TIMEOUT:+timeout -k 5 "$LOADER_TIMEOUT"} qemu-arm -L "$overlay" "$LOADER" \
    </dev/null 2>&1)
  status=$?
}

expect_status() {
  checks=$((checks + 1))
  if [ "$status" -ne "$1" ]; then
    echo "FAIL [$2]: status $status, expected $1"
    echo "$out" | sed 's/^/    | /'
    failures=$((failures + 1))
  fi
}

expect_output() {
  checks=$((checks + 1))
  if ! grep -qF -- "$1" <<<"$out"; then
    echo "FAIL [$2]: output lacks: $1"
    echo "$out" | sed 's/^/    | /'
    failures=$((failures + 1))
  fi
}

expect_no_output() {
  checks=$((checks + 1))
  if grep -qF -- "$1" <<<"$out"; then
    echo "FAIL [$2]: output has: $1"
    failures=$((failures + 1))
  fi
}

# check CONDITION NAME MESSAGE: the condition (evaluated as shell) must hold.
check() {
  checks=$((checks + 1))
  if ! eval "$1"; then
    echo "FAIL [$2]: $3"
    failures=$((failures + 1))
  fi
}

# The crash handler: its report and the crash log it writes in the data folder.
# expect_log <folder> <name> <report start>: one crash log there, its lines as written.
expect_log() {
  checks=$((checks + 1))
  local logs=("$1"/crashlog-*.txt)
  if [ ${#logs[@]} -ne 1 ] || [ ! -f "${logs[0]}" ]; then
    echo "FAIL [$2]: expected one crashlog-<ms>.txt in $1, found: $(ls "$1")"
    failures=$((failures + 1))
    return
  fi
  local want
  want=$(printf 'Velmora Crashlog\n----------------\n\nSystem Information:\n\n   Velmora Version: 4.4.3 [269633] (N7Q ABI v4.29.1)\n   OS             : LINUX (5)\n')
  if [ "$(head -n 7 "${logs[0]}")" != "$want" ] || ! grep -qF -- "$3" "${logs[0]}" ||
    ! grep -q '^   Device Class   : LINUX_EMBED (5002)$' "${logs[0]}" || ! grep -q '^Backtrace:$' "${logs[0]}"; then
    echo "FAIL [$2]: crash log:"
    sed 's/^/    | /' "${logs[0]}"
    failures=$((failures + 1))
  fi
}

# expect_report_count <n> <text> <name>: how often the report's text came (the handler prints
# it; shown on the console it is not printed again).
expect_report_count() {
  checks=$((checks + 1))
  local n
  n=$(grep -cF -- "$2" <<<"$out")
  if [ "$n" -ne "$1" ]; then
    echo "FAIL [$3]: the report came $n times, expected $1"
    echo "$out" | sed 's/^/    | /'
    failures=$((failures + 1))
  fi
}

# expect_no_log <folder> <name>: no crash log there.
expect_no_log() {
  checks=$((checks + 1))
  if compgen -G "$1/crashlog-*.txt" >/dev/null; then
    echo "FAIL [$2]: a crash log was written"
    failures=$((failures + 1))
  fi
}

finish() {
  echo "$((checks - failures)) passed, $failures failed"
  [ "$failures" -eq 0 ]
}

# use_unsigned_loader <dir>: from here on, run a copy of the loader whose key block lets
# unsigned images load (the build's loader demands signatures).
use_unsigned_loader() {
  cp "$LOADER" "$1/loader_unsigned"
  python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$1/loader_unsigned" --flag 0xFF >/dev/null || exit 1
  LOADER="$1/loader_unsigned"
}

# Tests in a real X window. in_xvfb <screen WxHxD> <fb folder or ""> <args...>: runs
# "bash <script> <args...>" under a fresh Xvfb (its screen file in the folder when one is
# given). Display numbers from 99 up are where other xvfb-run -a start their search.
in_xvfb() {
  local screen=$1 fb=$2
  shift 2
  xvfb-run -a -n $((200 + $$ % 700)) -s "-screen 0 $screen ${fb:+-fbdir $fb} -nocursor -noreset" \
    bash "$0" "$@"
}

# wait_for <what> <seconds> <command...>: runs the command until it succeeds; when the
# seconds pass first, prints "FAIL: timed out waiting for <what>", counts that as a failed
# check and answers 1: a wait that runs out fails the test, whatever the caller does next.
# The one wait of these scripts: every other waits through it. The command runs in this shell, so what it sets
# stays set. It is polled every 20 ms for the first second (a moment counted from what it
# waits for stays close to it), then every 100 ms.
wait_for() {
  local what=$1 deadline=$((SECONDS + $2)) polls=0
  shift 2
  until "$@"; do
    if ((SECONDS >= deadline)); then
      echo "FAIL: timed out waiting for $what"
      checks=$((checks + 1))
      failures=$((failures + 1))
      return 1
    fi
    if ((polls++ < 50)); then sleep 0.02; else sleep 0.1; fi
  done
}

# process_ended <pid>: the process has ended.
process_ended() { ! kill -0 "$1" 2>/dev/null; }

# output_or_end <grep options> <text> <file> <pid>: the file holds the text (grep -q with the
# options) or the process has ended, so that the text can no longer come.
output_or_end() {
  grep -q "$1" -- "$2" "$3" 2>/dev/null || process_ended "$4"
}

# wait_exit <pid> [seconds]: the background process's exit status, as wait gives it; one still
# running after the seconds (120 unless given) is killed, and its status tells so.
wait_exit() {
  wait_for "process $1 to end" "${2:-120}" process_ended "$1" || kill -KILL "$1" 2>/dev/null
  wait "$1"
}

# wait_x_server: until the X server accepts connections (xvfb-run may hand over before).
x_server_up() { xdotool getdisplaygeometry >/dev/null 2>&1; }
wait_x_server() { wait_for "the X server" 60 x_server_up; }

# start_loader_window <dir> [env assignments...]: the loader in a window on $DISPLAY, run in
# <dir> with its output in <dir>/out; sets $pid.
start_loader_window() {
  local dir=$1
  shift
  : >"$dir/out"
  (cd "$dir" && exec env -u N7Q_HEADLESS SDL_VIDEODRIVER=x11 "$@" qemu-arm "$LOADER" </dev/null >"$dir/out" 2>&1) &
  pid=$!
}

# wait_output <text> <file> <pid>: until the file holds the text or the process has ended;
# 0 when it holds it.
wait_output() {
  wait_for "\"$1\" in $2" 60 output_or_end -F "$1" "$2" "$3"
  grep -qF -- "$1" "$2"
}

# wait_line <line> <file> <pid>: as wait_output, for a whole line.
wait_line() {
  wait_for "the line \"$1\" in $2" 60 output_or_end -xF "$1" "$2" "$3"
  grep -qxF -- "$1" "$2"
}
