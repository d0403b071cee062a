#!/usr/bin/env bash
# ARM, Thumb and split images call the runtime through every import kind, on a device that
# needs the 20-byte stubs (ARMv4T) and on one that takes the 16-byte form (ARMv6).
source "$(dirname "$0")/image_e2e_lib.sh"

for arch in 0 5; do
  for image in calls_arm_none.n7q calls_thumb.n7q calls_split.n7q; do
    run_image "$work/loader_linux" "$image" "OverrideArch = $arch"
    expect_text "calls: start"
    expect_text "calls: allocated 1"
    expect_text "calls: block holds 1234"
    expect_text "calls: sum 42"
    expect_text "calls: gl unused 0"
    expect_text "calls: done"
    expect_no_text "not compatible"
    expect_rc 42
    echo "ok: $image with OverrideArch $arch"
  done
done

# An ARMv4 device has no Thumb state: the Thumb image is refused, the ARM one runs.
run_image "$work/loader_linux" calls_thumb.n7q "OverrideArch = 1"
expect_text "This n7q image contains thumb code, it cannot run on a ARM4 processor"
expect_no_text "calls: start"
run_image "$work/loader_linux" calls_arm_none.n7q "OverrideArch = 1"
expect_text "calls: done"
expect_rc 42
echo "ok: ARMv4"
