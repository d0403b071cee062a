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
# $status.
run_loader() {
  local dir=$1 overlay=${LOADER_OVERLAY:-$N7Q_CONSOLE_OVERLAY}
  shift
  overlay_safe "$overlay"
  out=$(cd "$dir" && env "$@" qemu-arm -L "$overlay" "$LOADER" </dev/null 2>&1)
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
