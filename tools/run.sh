#!/usr/bin/env bash
# Sets up the machine, builds loader_linux and the demo, and runs the demo on its data folder.
#
# The build makes a signing key pair in build/arm/demo (never part of the tree) and signs
# the demo image with it; here its public key goes into the loader's SigKeyBlock, so the
# loader accepts images signed with that key only. N7Q_UNSIGNED=1 sets the block's flag to
# 0xFF instead, which lets the loader run unsigned images.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset arm >/dev/null
cmake --build --preset arm -j "$(nproc)"
loader=build/arm/bin/loader_linux
if [ "${N7Q_UNSIGNED-0}" = 1 ]; then
  python3 tools/sigkey_patch.py "$loader" --flag 0xFF
else
  python3 tools/sigkey_patch.py "$loader" --key build/arm/demo/signing-key.json
fi
data=build/arm/demo/data
mkdir -p "$data"
cd "$data"
export N7Q_HEADLESS=${N7Q_HEADLESS-1}
exec qemu-arm ../../bin/loader_linux
