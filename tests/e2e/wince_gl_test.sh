#!/usr/bin/env bash
# GL on loader_wince: the display driver's GL ES 1 and EGL libraries lie in "\Windows" (the
# layer's recording doubles), the loader loads them by their default names through the
# library loader, and an image's EGL and GL calls reach them with their arguments. A file
# under a default name in the data folder (a game's own GL library) does not make GL
# unavailable: the name is asked for as it is, and the system finds it where it looks. (The
# layer loads only the libraries registered with it, so the file itself is not a module here
# and the display driver's library serves.)
source "$(dirname "$0")/lib/common.sh"
: "${LOADER_WINCE:?LOADER_WINCE must name the loader_wince binary}"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
trap 'rm -rf "$dir"' EXIT

run_gl() {
  local d="$dir/$1"
  mkdir -p "$d"
  cp "$LOADER_WINCE" "$d/loader_wince"
  python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$d/loader_wince" --flag 0xFF >/dev/null || exit 1
  cp "$apps/gl_es1_clear.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = gl_es1_clear.n7q\n' >"$d/n7q.wqt"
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
