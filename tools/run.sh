#!/usr/bin/env bash
# Sets up the machine, builds loader_linux and runs it on the bundled data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset arm >/dev/null
cmake --build --preset arm -j "$(nproc)"
data=build/arm/demo/data
mkdir -p "$data"
cd "$data"
export N7Q_HEADLESS=${N7Q_HEADLESS-1}
exec qemu-arm ../../bin/loader_linux
