#!/usr/bin/env bash
# With DisableGL every GL and EGL import binds to a function that returns 0, and so does
# the slot that never has a function of its own.
source "$(dirname "$0")/image_e2e_lib.sh"

run_image "$work/loader_linux" gl_missing.n7q "DisableGL = 1"
expect_text "gl: glGetError 0"
expect_text "gl: eglGetError 0"
expect_text "gl: eglSwapBuffers 0"
expect_text "gl: done"
expect_rc 9
echo "ok: DisableGL"
