# Shared helpers of the end-to-end tests: run the real loader_linux under qemu-arm.
set -u
: "${LOADER:?LOADER must name the loader_linux binary}"
export N7Q_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
failures=0
checks=0

source "$(dirname "${BASH_SOURCE[0]}")/console_overlay.sh"

work_dir() {
  local d
  d=$(mktemp -d "${TMPDIR:-/tmp}/n7q-e2e.XXXXXX")
  echo "$d"
}

# run_loader <data-folder> [env assignments...]: runs the loader there, stdin closed, on the
# overlay $LOADER_OVERLAY (the console overlay when unset); sets $out (stdout and stderr) and
# $status. With $LOADER_TIMEOUT set, a run still going after that many seconds is stopped
# (killed 5 s later: SDL turns the termination signal into a quit request).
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

# wait_x_server: until the X server accepts connections (xvfb-run may hand over before), at
# most 30 s.
wait_x_server() {
  local i
  for ((i = 0; i < 300; i++)); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# start_loader_window <dir> [env assignments...]: the loader in a window on $DISPLAY, run in
# <dir> with its output in <dir>/out; sets $pid.
start_loader_window() {
  local dir=$1
  shift
  : >"$dir/out"
  (cd "$dir" && exec env -u N7Q_HEADLESS SDL_VIDEODRIVER=x11 "$@" qemu-arm "$LOADER" </dev/null >"$dir/out" 2>&1) &
  pid=$!
}

# wait_output <text> <file> <pid>: until the file holds the text or the process has ended
# (at most 30 s); 0 when it holds it.
wait_output() {
  local i
  for ((i = 0; i < 300; i++)); do
    grep -qF -- "$1" "$2" && return 0
    kill -0 "$3" 2>/dev/null || break
    sleep 0.1
  done
  grep -qF -- "$1" "$2"
}
