#!/usr/bin/env bash
# The image load on the ARM build as it ships (tests/arm/image_open_bench.cpp), once with a
# signed image on a copy keyed for it and once with an unsigned image on a copy patched for
# unsigned images. Prints each copy's load against its anchor.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset arm --target image_open_bench >/dev/null
dir=$(mktemp -d /tmp/n7q-image-open-bench.XXXXXX)
[ -d "$dir" ] || exit 1
trap 'rm -rf "$dir"' EXIT
bench=build/arm/bin/image_open_bench
# The device's console keyboard is an empty file there, as in every run of the loader's code.
overlay=build/arm/console_overlay
[ -f "$overlay/dev/tty0" ] || { echo "no console overlay at $overlay (run the ARM tests once)" >&2; exit 1; }
run() { N7Q_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy qemu-arm -L "$overlay" "$@"; }
python3 tools/n7qconv/n7qconv.py genkey -o "$dir/key.json"
cp "$bench" "$dir/keyed"
python3 tools/sigkey_patch.py "$dir/keyed" --key "$dir/key.json" >/dev/null
cp "$bench" "$dir/unsigned"
python3 tools/sigkey_patch.py "$dir/unsigned" --flag 0xFF >/dev/null
run "$dir/unsigned" --write "$dir"
python3 - "$dir" <<'PY'
import json, sys
sys.path.insert(0, "tools/n7qconv")
import n7qconv
d = sys.argv[1]
body = open(d + "/signed.body", "rb").read()
key = json.load(open(d + "/key.json"))
open(d + "/signed.n7q", "wb").write(body + n7qconv.signature_block(body, key))
PY
run "$dir/keyed" "$dir/signed.n7q" "${BENCH_ROUNDS:-9}"
run "$dir/unsigned" "$dir/plain.n7q" "${BENCH_ROUNDS:-9}"
