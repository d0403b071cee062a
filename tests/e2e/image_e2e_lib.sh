# Shared by the image end-to-end tests: a copy of the loader that accepts unsigned images,
# a fresh data folder per run, and checks on what the run printed.
set -euo pipefail
: "${LOADER:?}" "${N7Q_BINARY_DIR:?}" "${N7Q_SOURCE_DIR:?}"
source "$(dirname "${BASH_SOURCE[0]}")/lib/console_overlay.sh"
apps="$N7Q_BINARY_DIR/demo/apps"
# Short folder names keep the data folder's host paths well inside the loader's limits.
work=/tmp/n7qe$$
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
runs=0
cp "$LOADER" "$work/loader_linux"
python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$work/loader_linux" --flag 0xFF

# run_image LOADER IMAGE [SETTINGS...]: runs IMAGE (a name in demo/apps, or a path) in a new
# data folder whose n7q.wqt holds [N7Q] and the given settings (no n7q.wqt when the only
# setting is "embedded": the image brings its own); sets out (all output) and rc.
run_image() {
  local loader=$1 src=$2
  shift 2
  [[ $src == */* ]] || src="$apps/$src"
  local image dir
  image=$(basename "$src")
  runs=$((runs + 1))
  dir="$work/d$runs"
  mkdir -p "$dir"
  cp "$src" "$dir/"
  if [ "${1-}" != embedded ]; then
    { echo "[N7Q]"; echo "GameExecutable = $image"; for s in "$@"; do echo "$s"; done; } >"$dir/n7q.wqt"
  fi
  set +e
  out=$(cd "$dir" && timeout 120 qemu-arm "$loader" </dev/null 2>&1)
  rc=$?
  set -e
}

fail() {
  echo "FAIL: $*"
  echo "---- output (exit $rc) ----"
  echo "$out"
  exit 1
}

expect_text() { grep -qF -- "$1" <<<"$out" || fail "missing: $1"; }
expect_no_text() { if grep -qF -- "$1" <<<"$out"; then fail "unexpected: $1"; fi; }
expect_rc() { [ "$rc" = "$1" ] || fail "exit status $rc, expected $1"; }
