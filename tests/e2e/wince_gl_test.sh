#!/usr/bin/env bash
# GL on loader_wince: the display driver's GL ES 1 and EGL libraries lie in "\Windows" (the
# layer's recording doubles), the loader loads them by their default names through the
# library loader, and an image's EGL and GL calls reach them with their arguments, in the
# image's order, for a GL ES 1 and a GL ES 2 image. A file under a default name in the data
# folder (a game's own GL library) does not make GL unavailable: the name is asked for as it
# is, and the system finds it where it looks. (The layer loads only the libraries registered
# with it, so the file itself is not a module here and the display driver's library serves.)
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

# run_gl <name> [planted file] [image] [main-section lines]
run_gl() {
  local d="$dir/$1" image=${3:-gl_es1_clear}
  wince_install "$d"
  cp "$apps/$image.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = %s.n7q\n%s' "$image" "${4:-}" >"$d/n7q.wqt"
  if [ -n "${2:-}" ]; then printf "the game's own" >"$d/$2"; fi
  LOADER="$d/loader_wince"
  LOADER_TIMEOUT=120 run_loader "$d" WINCE_CALL_LOG="$dir/$1.log"
}

name="the device's libraries"
run_gl device
calls="$dir/device.log"
expect_status 0 "$name"
expect_output "gl_es1: initialize 1" "$name"
expect_output "gl_es1: current 1" "$name"
# 1.1, as the common profile's glGetString says.
expect_output "gl_es1: version 257" "$name"
expect_output "gl_es1: done" "$name"
check 'grep -q "^LoadLibraryW" "$calls"' "$name" "no library was loaded"
check 'grep -q "^eglMakeCurrent" "$calls"' "$name" "eglMakeCurrent did not reach the library"
# GL_COLOR_BUFFER_BIT, as the image passed it.
check 'grep -qx "glClear 4000" "$calls"' "$name" "glClear did not reach the library: $(grep "^gl" "$calls" | head -5)"

# The image's EGL and GL calls: those after the loader's own version query (glGetString of
# GL_VERSION), one a line with their arguments in hex.
image_calls() { awk '/^glGetString 1f02$/ { seen = 1; next } seen && /^(gl|egl)/' "$1"; }

# expect_calls <log> <name> <calls...>: the image's calls are exactly these, in this order.
expect_calls() {
  local log=$1 name=$2 want got
  shift 2
  want=$(printf '%s\n' "$@")
  got=$(image_calls "$log")
  check '[ "$got" = "$want" ]' "$name" "the calls differ from the image's order:$(diff <(echo "$want") <(echo "$got") | sed 's/^/    /')"
}

# GL ES 1.1: the pbuffer, a clear in a float colour, a pixel read back; the loader ends the
# display the image left.
expect_calls "$calls" "$name" "eglGetDisplay 0" "eglInitialize d1500000" "eglChooseConfig d1500000 1" \
  "eglCreatePbufferSurface d1500000 cf000000" "eglCreateContext d1500000 cf000000 0" \
  "eglMakeCurrent d1500000 50000001 50000001 c0000000" \
  "glClearColor 3f000000 3e800000 3f800000 3f800000" "glClear 4000" "glReadPixels 8 8 1 1" "glGetError" \
  "eglMakeCurrent d1500000 0 0 0" "eglDestroyContext d1500000 c0000000" "eglTerminate d1500000"

name="a GL ES 2 image"
run_gl es2 "" gl_es2_draw $'GLESVersion = 2\n'
calls="$dir/es2.log"
expect_status 0 "$name"
# 2.0 from "libGLESv2.dll", the shaders compiled and linked as the doubles say.
expect_output "gl_es2: version 512" "$name"
expect_output "gl_es2: linked 1" "$name"
expect_output "gl_es2: done" "$name"
# Shaders and the program are numbered as made; the floats arrive as their bits (0.25, 0.5,
# 0.75, 1.0 for the clear; 1.0, 0.0, 0.5 for the colour).
expect_calls "$calls" "$name" "eglGetDisplay 0" "eglInitialize d1500000" "eglChooseConfig d1500000 1" \
  "eglCreatePbufferSurface d1500000 cf000000" "eglCreateContext d1500000 cf000000 0" \
  "eglMakeCurrent d1500000 50000001 50000001 c0000000" "glCreateProgram" \
  "glCreateShader 8b31" "glShaderSource 2 1" "glCompileShader 2" "glGetShaderiv 2 8b81" "glAttachShader 1 2" \
  "glCreateShader 8b30" "glShaderSource 3 1" "glCompileShader 3" "glGetShaderiv 3 8b81" "glAttachShader 1 3" \
  "glBindAttribLocation 1 0" "glLinkProgram 1" "glGetProgramiv 1 8b82" "glUseProgram 1" "glViewport 0 0 20 20" \
  "glClearColor 3e800000 3f000000 3f400000 3f800000" "glClear 4000" "glGetUniformLocation 1" \
  "glUniform4f 0 3f800000 0 3f000000" "glVertexAttribPointer 0 2 1406 0" "glEnableVertexAttribArray 0" \
  "glDrawArrays 4 0 3" "glReadPixels 4 4 1 1" "glReadPixels 1c 1c 1 1" "glGetError" \
  "eglMakeCurrent d1500000 0 0 0" "eglDestroySurface d1500000 50000001" "eglDestroyContext d1500000 c0000000" \
  "eglTerminate d1500000"

name="a default name in the data folder"
run_gl own libGLES_CM.dll
calls="$dir/own.log"
expect_status 0 "$name"
expect_no_output "not loaded" "$name"
expect_output "gl_es1: initialize 1" "$name"
# The common profile's library serves, not the common-lite one after it: 1.1.
expect_output "gl_es1: version 257" "$name"
expect_output "gl_es1: done" "$name"
check 'grep -qx "glClear 4000" "$calls"' "$name" "glClear did not reach the library"

finish
