#!/usr/bin/env bash
# loader_wince over the Windows CE layer, started from the folder that holds it and a test
# image: it is the one instance, opens its full-screen main window, takes its own folder as
# the data folder and runs the image there, with and without stack switching. The image's
# debug output reaches standard output (the program's start echoes it), the file it writes
# into ram:// lands in the data folder, and its device exit returns into the loader, whose
# WinMain then ends the process with 0 (the loader's exit code is not the process status).
# The image is signed with the demo's key, which the loader's copy holds; its signature is
# checked through CryptoAPI, and the same image with one code byte changed is refused.
# What the program asked of the system is read from the layer's call log (WINCE_CALL_LOG).
#
# A second instance beside the first cannot be driven here: the layer lives inside each
# process, so another process sees neither the first one's mutex nor its windows (the
# hand-over is tested inside one process by the Windows CE host's tests).
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

# The test image signed with the demo's key, and a copy with one code byte changed after
# signing.
signed="$dir/signed.n7q"
python3 "$N7Q_SOURCE_DIR/tools/n7qconv/n7qconv.py" convert "$apps/write_then_exit.elf" -o "$signed" \
  --arch 0 --fpu no --sign "$N7Q_BINARY_DIR/demo/signing-key.json" >/dev/null || exit 1
tampered="$dir/tampered.n7q"
python3 - "$signed" "$tampered" <<'PY' || exit 1
import struct, sys
plain = bytearray(open(sys.argv[1], "rb").read())
sections, code_bytes = struct.unpack_from("<I", plain, 16)[0], struct.unpack_from("<I", plain, 24)[0]
config_offset, config_length = struct.unpack_from("<II", plain, 44)
assert struct.unpack_from("<I", plain, 36)[0] == 140, "the image is signed"
code = max(72, config_offset) + config_length + sections
plain[code + code_bytes // 2] ^= 0x01
open(sys.argv[2], "wb").write(plain)
PY

# The loader's copy in its data folder holds the demo's public key.
data_folder() {
  local d="$dir/$1"
  wince_install "$d" "$N7Q_BINARY_DIR/demo/signing-key.json"
  cp "$3" "$d/write_then_exit.n7q"
  printf '[N7Q]\nGameExecutable = write_then_exit.n7q\nStackSwitch = %s\n' "$2" >"$d/n7q.wqt"
  echo "$d"
}

for switch in 0 1; do
  name="StackSwitch $switch"
  d=$(data_folder "switch_$switch" "$switch" "$signed")
  must_be_inside "$d"
  LOADER="$d/loader_wince"
  run_loader "$d" WINCE_CALL_LOG="$dir/calls_$switch.log"
  calls="$dir/calls_$switch.log"
  expect_status 0 "$name"
  expect_output "write_then_exit: started" "$name"
  expect_output "write_then_exit: device width 240" "$name"
  expect_output "write_then_exit: device height 320" "$name"
  expect_output "write_then_exit: folder made 0" "$name"
  expect_output "write_then_exit: wrote 1" "$name"
  expect_output "write_then_exit: size while open 27" "$name"
  expect_output "write_then_exit: size error 0" "$name"
  expect_output "write_then_exit: closed 0" "$name"
  expect_output "write_then_exit: read back 1" "$name"
  # raw:// answers what the path is: a file, a folder, nothing.
  expect_output "write_then_exit: raw out/written.txt file 1 folder 0" "$name"
  expect_output "write_then_exit: raw out file 0 folder 1" "$name"
  expect_output "write_then_exit: raw out/missing.txt file 0 folder 0" "$name"
  expect_no_output "still running after exit" "$name"
  expect_no_output "Couldn't initialize window." "$name"
  check '[ "$(cat "$d/out/written.txt" 2>/dev/null)" = "written by write_then_exit" ]' "$name" \
    "the file is not in the data folder: $(ls -AR "$d")"
  check '[ -s "$calls" ]' "$name" "no call log"
  # The one instance: its named mutex, owned from the start, before any window.
  check '[ "$(grep -m1 -E "^(CreateMutexW|CreateWindowExW)" "$calls")" = "CreateMutexW 1" ]' "$name" \
    "the mutex does not come first: $(grep -m1 -E '^(CreateMutexW|CreateWindowExW)' "$calls")"
  check '[ "$(grep -c "^EnumWindows" "$calls")" = 0 ]' "$name" "looked for another instance though none runs"
  # The main window: visible, clipping its children, the screen's size (240 x 320), then full
  # screen with the task bar, input-panel button and start icon hidden.
  check 'grep -qx "CreateWindowExW 0 12000000 f0 140" "$calls"' "$name" \
    "no full-screen main window: $(grep '^CreateWindowExW' "$calls")"
  check 'grep -qE "^SHFullScreen [0-9a-f]+ 2a$" "$calls"' "$name" "no full screen"
  # The data folder is the executable's: "\loader_wince.exe" gives the top.
  check 'grep -q "^GetModuleFileNameW 0 104$" "$calls"' "$name" "the data folder was not asked with room for MAX_PATH"
  # Loaded code is made visible to instruction fetch: the whole cache of this process.
  check 'grep -qx "FlushInstructionCache 42 0 0" "$calls"' "$name" "no whole-cache flush"
  # The loader's end runs: the window goes, the class is given back.
  check 'grep -q "^UnregisterClassW" "$calls"' "$name" "the loader's end did not run"
  # The signature went through CryptoAPI: a SHA-1 hash object and a 1024-bit public key.
  check 'grep -qE "^CryptCreateHash [0-9a-f]+ 8004 0 0$" "$calls"' "$name" "no SHA-1 hash object"
  check 'grep -qE "^CryptImportKey [0-9a-f]+ 94 0 0$" "$calls"' "$name" "no 1024-bit public key imported"
  check 'grep -qE "^CryptVerifySignatureW [0-9a-f]+ 80 [0-9a-f]+ 0$" "$calls"' "$name" "no signature verified"
done

# The changed image: the signature does not verify, and it does not run.
name="tampered"
d=$(data_folder tampered 1 "$tampered")
must_be_inside "$d"
LOADER="$d/loader_wince"
run_loader "$d" WINCE_CALL_LOG="$dir/calls_tampered.log"
expect_output "Incorrect signature in n7q file" "$name"
expect_no_output "write_then_exit: started" "$name"
check '[ ! -e "$d/out/written.txt" ]' "$name" "the changed image ran"
check 'grep -q "^CryptVerifySignatureW" "$dir/calls_tampered.log"' "$name" "its signature was not checked"

finish
