#!/usr/bin/env bash
# The SDK's Makefile as a developer uses it beyond the walkthrough: an image that calls the
# math functions of <math.h> (newlib's libm, LIBS=-lm) for both targets, the default ARMv7 with
# VFP and TARGET=armv5te (ARMv5TE without an FPU), run on loader_linux and on loader_wince,
# whose device reports ARMv5TE without an FPU: an armv5te image runs there without
# compatibility warnings. One build folder serves every run: the objects follow TARGET, and the
# loader copy follows LOADER even when the loader named is older than the copy.
source "$(dirname "$0")/lib/common.sh"
: "${LOADER_WINCE:?LOADER_WINCE must name the loader_wince binary}"

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT
app=$work/math
mkdir -p "$app"
cat >"$app/math.c" <<'EOF'
/* Math functions from newlib's libm, on values worked out at run time. */
#include <errno.h>
#include <math.h>

#include "n7q_app.h"

static volatile double two = 2.0, half = 0.5, sixth = 0.52359877559829887; /* pi / 6 */
static volatile float twof = 2.0f;

static int Round(double v) { return (int)(v < 0 ? v - 0.5 : v + 0.5); }

int AppMain(void) {
  AppPrintInt("math: sqrt(2) x 1e6 = ", Round(sqrt(two) * 1e6));
  AppPrintInt("math: sin(pi/6) x 1e6 = ", Round(sin(sixth) * 1e6));
  AppPrintInt("math: cos(pi/6)^2 x 1e6 = ", Round(cos(sixth) * cos(sixth) * 1e6));
  AppPrintInt("math: 4 atan2(1, 1) x 1e6 = ", Round(4 * atan2(half, half) * 1e6));
  AppPrintInt("math: pow(2, 10.5) x 1e3 = ", Round(pow(two, 10 + half) * 1e3));
  AppPrintInt("math: log(exp(3)) x 1e6 = ", Round(log(exp(3 * two / 2)) * 1e6));
  AppPrintInt("math: floor(-0.5) = ", (int)floor(-half));
  AppPrintInt("math: fmod(7.5, 2) x 1e6 = ", Round(fmod(7 + half, two) * 1e6));
  AppPrintInt("math: sqrtf(2) x 1e4 = ", Round(sqrtf(twof) * 1e4f));
  errno = 0;
  volatile double nan = log(-two);
  AppPrintInt("math: log(-2) is nan ", nan != nan);
  AppPrintInt("math: errno EDOM ", errno == EDOM);
  return 23;
}
EOF
printf '[N7Q]\nGameExecutable = math.n7q\n' >"$app/math.wqt"

expect_math() {
  local name=$1
  expect_output "math: sqrt(2) x 1e6 = 1414214" "$name"
  expect_output "math: sin(pi/6) x 1e6 = 500000" "$name"
  expect_output "math: cos(pi/6)^2 x 1e6 = 750000" "$name"
  expect_output "math: 4 atan2(1, 1) x 1e6 = 3141593" "$name"
  expect_output "math: pow(2, 10.5) x 1e3 = 1448155" "$name"
  expect_output "math: log(exp(3)) x 1e6 = 3000000" "$name"
  expect_output "math: floor(-0.5) = -1" "$name"
  expect_output "math: fmod(7.5, 2) x 1e6 = 1500000" "$name"
  expect_output "math: sqrtf(2) x 1e4 = 14142" "$name"
  expect_output "math: log(-2) is nan 1" "$name"
  expect_no_output "warning" "$name"
  expect_no_output "undefined reference" "$name"
}

sdk=(make -s -f "$N7Q_SOURCE_DIR/demo/sdk/Makefile" APP=math LIBS=-lm BUILD="$work/build" DATA="$work/data")
header() { python3 "$N7Q_SOURCE_DIR/tools/n7qconv/n7qconv.py" dump "$work/build/math.n7q"; }

# A loader_wince copy older than any copy the Makefile makes: make alone would keep a stale one.
old_wince=$work/old/loader_wince
mkdir -p "$work/old"
cp "$LOADER_WINCE" "$old_wince"
touch -d '2001-01-01' "$old_wince"

# The default target on loader_linux: ARMv7 with VFP, as the header says.
out=$(cd "$app" && "${sdk[@]}" LOADER="$LOADER" run 2>&1)
expect_math "armv7 on loader_linux"
# The VFP variant sets errno (the support library's); the soft-float one is built to leave it.
expect_output "math: errno EDOM 1" "armv7 on loader_linux"
expect_output "n7q: exit code 23" "armv7 on loader_linux"
out=$(header)
expect_output "architecture    0xc" "armv7 header"
expect_output "needsFpu        0x1" "armv7 header"

# The same build folder, LOADER now loader_wince: its device reports ARMv5TE without an FPU, so
# the ARMv7 image with VFP is warned about twice. loader_wince's status is 0 after a run.
out=$(cd "$app" && "${sdk[@]}" LOADER="$old_wince" run 2>&1)
expect_output "n7q: loader_wince status 0" "the copy follows LOADER"
expect_output "math: sqrt(2) x 1e6 = 1414214" "armv7 on loader_wince"
expect_output "used by this application is not compatible with this device's architecture(ARM5TE)" \
  "armv7 on loader_wince"
expect_output "This application was build to run on devices with floating point units." "armv7 on loader_wince"

# TARGET=armv5te in the same folder: everything is built again for ARMv5TE without an FPU.
out=$(cd "$app" && "${sdk[@]}" TARGET=armv5te LOADER="$old_wince" run 2>&1)
expect_math "armv5te on loader_wince"
expect_no_output "likely to crash" "armv5te on loader_wince"
expect_output "n7q: loader_wince status 0" "armv5te on loader_wince"
out=$(header)
expect_output "architecture    0x3" "armv5te header"
expect_output "needsFpu        0x0" "armv5te header"
arm-linux-gnueabi-readelf -A "$work/build/math.elf" >"$work/attributes" 2>&1
check '! grep -q "Tag_FP_arch" "$work/attributes"' "armv5te code" \
  "the ARMv5TE image has floating-point instructions: $(grep Tag_ "$work/attributes" | tr '\n' ';')"
out=$(cd "$app" && "${sdk[@]}" TARGET=armv5te LOADER="$LOADER" run 2>&1)
expect_math "armv5te on loader_linux"
expect_output "n7q: exit code 23" "armv5te on loader_linux"
# Thumb code of the same target.
out=$(cd "$app" && "${sdk[@]}" TARGET=armv5te MODE=thumb LOADER="$LOADER" run 2>&1)
expect_math "armv5te Thumb on loader_linux"

# An unknown target is refused by name.
out=$(cd "$app" && "${sdk[@]}" TARGET=armv6 2>&1)
expect_output "TARGET=armv6: give armv7" "unknown target"

finish
