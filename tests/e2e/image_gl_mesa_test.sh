#!/usr/bin/env bash
# Debian's armhf Mesa (llvmpipe) through the loader, on pbuffers of EGL's surfaceless
# platform: an ES 2.0 image compiles shaders, draws a triangle and clears with float colours,
# then launches an ES 1.1 image in the same process, which clears; both read pixels back.
# The libraries are named by the settings: Debian has no libGLES_CM.so.
source "$(dirname "$0")/image_e2e_lib.sh"
export EGL_PLATFORM=surfaceless

# expect_pixel <label> <r> <g> <b> <a>: the pixel the image printed as 0xRRGGBBAA (a signed
# decimal) is within 1 of each channel.
expect_pixel() {
  local line value
  line=$(grep -F -- "$1" <<<"$out" | head -1) || fail "missing: $1"
  value=$(( ${line##* } & 0xFFFFFFFF ))
  local got=($((value >> 24 & 255)) $((value >> 16 & 255)) $((value >> 8 & 255)) $((value & 255)))
  local want=("$2" "$3" "$4" "$5") i d
  for i in 0 1 2 3; do
    d=$((got[i] - want[i]))
    [ "${d#-}" -le 1 ] || fail "$1: got ${got[*]}, expected ${want[*]}"
  done
}

es2_libraries=("GLESVersion = 2" "OGLES2_lib_1 = libGLESv2.so.2" "OGLES2_lib_2 = libEGL.so.1"
               "OGLES2_lib_3 = libGLESv1_CM.so.1")
# The ES 2.0 image, and the ES 1.1 one it launches in the same process.
mkdir -p "$work/d$((runs + 1))"
cp "$apps/gl_es1_clear.n7q" "$work/d$((runs + 1))/"
run_image "$work/loader_linux" gl_es2_draw.n7q "${es2_libraries[@]}"
expect_rc 0
for step in initialize choose current compiled linked; do expect_text "gl_es2: $step 1"; done
# Mesa's ES 2.0 context reports "OpenGL ES 3.2 Mesa ...".
expect_text "gl_es2: version 770"
expect_pixel "gl_es2: inside " 255 0 128 255
expect_pixel "gl_es2: outside " 64 128 191 255
expect_text "gl_es2: error 0"
expect_text "gl_es2: launch 0"
expect_text "gl_es2: done"
expect_text "gl_es1: current 1"
expect_text "gl_es1: version 257"
expect_pixel "gl_es1: pixel " 128 64 255 255
expect_text "gl_es1: done"
echo "ok: ES 2.0 then ES 1.1 in one process"

# ES 1.1 on its own, from the 1.x libraries.
run_image "$work/loader_linux" gl_es1_clear.n7q "GLESVersion = 1" "OGLES_lib_1 = libGLESv1_CM.so.1" \
  "OGLES_lib_2 = /usr/lib/arm-linux-gnueabihf/libEGL.so.1"
expect_rc 0
expect_text "gl_es1: current 1"
expect_text "gl_es1: version 257"
expect_pixel "gl_es1: pixel " 128 64 255 255
echo "ok: ES 1.1"
