#!/usr/bin/env bash
# Sets up the machine, builds the host, arm and fuzz builds, checks that every library the
# built programs load comes from a package that tools/setup.sh installs, and runs every test
# of the host and arm builds (the fuzz build's coverage-guided runs are `ctest --preset fuzz`).
# The exit status is 0 only when the check and all tests pass.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's programs first: the tests call python3 and the rest by name, and a Python or
# tool that some other installer put earlier on PATH is not what setup.sh installs.
export PATH="/usr/sbin:/usr/bin:/sbin:/bin:$PATH"
bash tools/setup.sh
jobs=$(nproc)
status=0
for preset in host arm fuzz; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
echo "== run-time dependencies"
bash tools/check-deps.sh build/host build/arm build/fuzz || status=1
for preset in host arm; do
  echo "== $preset tests"
  ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
