#!/usr/bin/env bash
# GL through the real loader: with DisableGL, or without a usable library, every GL and EGL
# import binds to a function that returns 0; with the logging GL library, an image that calls
# every GL and EGL slot once leaves exactly the log and the answers made from the prototypes
# (every slot reaches the library function of its name with every argument word: float bit
# patterns and stack words included); a library setting with a relative folder is refused.
source "$(dirname "$0")/image_e2e_lib.sh"
lib="$N7Q_BINARY_DIR/lib"
none=/nonexistent/libn7q_none.so
# Every library key named, so that the host's defaults (Mesa's ES 2.0 libraries) stay out.
only() {
  echo "OGLES_lib_1 = $1"
  echo "OGLES_lib_2 = $none"
  echo "OGLES_lib_3 = $none"
  echo "OGLES2_lib_1 = ${2:-$none}"
  echo "OGLES2_lib_2 = $none"
  echo "OGLES2_lib_3 = $none"
}
mapfile -t full < <(only "$lib/libn7q_gl_log.so")

run_image "$work/loader_linux" gl_missing.n7q "DisableGL = 1" "${full[@]}"
expect_text "gl: glGetError 0"
expect_text "gl: eglGetError 0"
expect_text "gl: eglSwapBuffers 0"
expect_text "gl: done"
expect_rc 9
echo "ok: DisableGL"

# The same image with the library: GL is on, so its answers are the library's.
run_image "$work/loader_linux" gl_missing.n7q "${full[@]}"
expect_no_text "gl: glGetError 0"
expect_text "gl: done"
echo "ok: the logging library loads"

# A library without eglQueryContext leaves GL off.
mapfile -t noquery < <(only "$lib/libn7q_gl_log_noquery.so")
run_image "$work/loader_linux" gl_missing.n7q "${noquery[@]}"
expect_text "gl: glGetError 0"
expect_text "gl: eglSwapBuffers 0"
echo "ok: no eglQueryContext, no GL"

# Every slot once.
export N7Q_GLLOG_FILE="$work/gl.log"
run_image "$work/loader_linux" gl_all_calls.n7q "${full[@]}"
unset N7Q_GLLOG_FILE
expect_text "gl: done"
expect_rc 0
diff -u "$apps/gl_all_calls.log" "$work/gl.log" >"$work/log.diff" || { out=$(cat "$work/log.diff"); fail "the library's log differs from the prototypes' table"; }
grep '^gl: r ' <<<"$out" | diff -u "$apps/gl_all_calls.answers" - >"$work/answers.diff" ||
  { out=$(cat "$work/answers.diff"); fail "answers differ"; }
[ "$(wc -l <"$work/gl.log")" -eq 263 ] || fail "the log does not hold 263 calls"
echo "ok: every GL and EGL slot reaches its library function with its arguments"

# The library settings come from unsigned files: a relative path with a folder would resolve
# in the writable data folder, and is refused.
mkdir -p "$work/d$((runs + 1))/sub"
cp "$lib/libn7q_gl_log.so" "$work/d$((runs + 1))/sub/"
mapfile -t relative < <(only "sub/libn7q_gl_log.so")
run_image "$work/loader_linux" gl_missing.n7q "${relative[@]}"
expect_text "GL: OGLES_lib_1 refused: a library path with a folder must be absolute: sub/libn7q_gl_log.so"
expect_text "gl: glGetError 0"
echo "ok: a relative library path with a folder is refused"
