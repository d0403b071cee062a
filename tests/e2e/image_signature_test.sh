#!/usr/bin/env bash
# Signatures: the loader as built demands them; with the build's public key patched in, the
# signed demo runs and an unsigned image is refused; with another key the demo is refused.
source "$(dirname "$0")/image_e2e_lib.sh"

demo="$N7Q_BINARY_DIR/demo/data/demo.n7q"
cp "$LOADER" "$work/keyed_loader"
python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$work/keyed_loader" --key "$N7Q_BINARY_DIR/demo/signing-key.json"

run_image "$work/keyed_loader" "$demo" embedded
expect_text "Hello from the n7q demo application"
expect_text "demo: counter 42"
expect_rc 42
echo "ok: signed demo"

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
