#!/usr/bin/env bash
# Signatures: the loader as built demands them; with the build's public key patched in, the
# signed demo runs and an unsigned image is refused, and so is the demo with one byte of its
# code changed after signing; with another key the demo is refused.
source "$(dirname "$0")/image_e2e_lib.sh"

demo="$N7Q_BINARY_DIR/demo/data/demo.n7q"
cp "$LOADER" "$work/keyed_loader"
python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$work/keyed_loader" --key "$N7Q_BINARY_DIR/demo/signing-key.json"

run_image "$work/keyed_loader" "$demo" embedded
expect_text "Hello from the n7q demo application"
expect_text "demo: counter 42"
expect_rc 42
expect_no_text "likely to crash"
echo "ok: signed demo"

# The demo with one code byte flipped after signing (stored plain; the signature covers the
# plain bytes, whatever the stored form).
mkdir -p "$work/tampered"
python3 - "$demo" "$work/tampered/demo.n7q" <<'PY'
import struct, sys, zlib
plain = bytearray(zlib.decompress(open(sys.argv[1], "rb").read()))
sections, code_bytes = struct.unpack_from("<I", plain, 16)[0], struct.unpack_from("<I", plain, 24)[0]
config_offset, config_length = struct.unpack_from("<II", plain, 44)
assert struct.unpack_from("<I", plain, 36)[0] == 140, "the demo is signed"
code = max(72, config_offset) + config_length + sections
plain[code + code_bytes // 2] ^= 0x01
open(sys.argv[2], "wb").write(plain)
PY
run_image "$work/keyed_loader" "$work/tampered/demo.n7q" embedded
expect_text "Incorrect signature in n7q file"
expect_no_text "Hello from the n7q demo"
echo "ok: tampered code refused"

run_image "$work/keyed_loader" calls_arm_none.n7q
expect_text "Signature required on n7q file"
expect_no_text "calls: start"
echo "ok: unsigned refused"

python3 "$N7Q_SOURCE_DIR/tools/n7qconv/n7qconv.py" genkey -o "$work/other.json"
python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$work/keyed_loader" --key "$work/other.json"
run_image "$work/keyed_loader" "$demo" embedded
expect_text "Incorrect signature in n7q file"
expect_no_text "Hello from the n7q demo"
echo "ok: other key refused"
