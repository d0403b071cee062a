#!/usr/bin/env bash
# An image built for ABI 4.30, an ARMv7 processor and a floating-point unit, on an ARMv4T
# device without one: three warnings with their exact texts, and the image still runs.
source "$(dirname "$0")/image_e2e_lib.sh"

run_image "$work/loader_linux" compat_warnings.n7q "OverrideArch = 0" "OverrideVFP = 0"
expect_text "Game N7Q version 4.30.0 is incompatible with loader N7Q version 4.29.1"
expect_text "(Game minor version number is greater)"
expect_text "There may be unexpected behaviour"
expect_text "Architecture ARM7 used by this application is not compatible with this device's architecture(ARM4T). This application is likely to crash."
expect_text "This application was build to run on devices with floating point units.  This application is likely to crash"
expect_text "calls: done"
expect_rc 42
echo "ok: warnings"

# PermitNewerGameVersion drops the version warning only.
run_image "$work/loader_linux" compat_warnings.n7q "OverrideArch = 0" "OverrideVFP = 0" "PermitNewerGameVersion = 1"
expect_no_text "is incompatible with loader"
expect_text "Architecture ARM7 used by this application"
expect_rc 42
echo "ok: PermitNewerGameVersion"

# Without an override the device is what the host answers (ARM7 with VFP from the overlay's
# proc/cpuinfo, as qemu-arm emulates): an ARMv5TE image runs without the architecture
# warning, and the images the build makes (ARMv7 with VFP) without any.
python3 "$N7Q_SOURCE_DIR/tools/n7qconv/n7qconv.py" convert "$apps/calls_arm.elf" -o "$work/calls_v5.n7q" --arch 3
run_image "$work/loader_linux" "$work/calls_v5.n7q"
expect_no_text "likely to crash"
expect_text "calls: done"
expect_rc 42
echo "ok: ARMv5 image on the host's architecture"
out=$(python3 "$N7Q_SOURCE_DIR/tools/n7qconv/n7qconv.py" dump "$apps/gl_missing.n7q")
expect_text "architecture    0xc"
expect_text "needsFpu        0x1"
run_image "$work/loader_linux" gl_missing.n7q
expect_no_text "likely to crash"
echo "ok: the build's image on the emulated device"
