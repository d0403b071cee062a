# The walkthrough of docs/application.md as a new developer follows it: its hello.c and hello.wqt, built by
# the SDK's Makefile alone and run in a data folder of our choosing on unsigned and signed
# copies of the loader; the built loader stays as it was.
source "$(dirname "$0")/lib/common.sh"

work=$(work_dir)
must_be_inside "$work" "$(temp_root)"
trap 'rm -rf "$work"' EXIT
app=$work/hello
mkdir -p "$app"
# The page's first c and ini code blocks.
awk '/^```c$/{f=1;next} /^```$/{if(f)exit} f' "$N7Q_SOURCE_DIR/docs/application.md" >"$app/hello.c"
awk '/^```ini$/{f=1;next} /^```$/{if(f)exit} f' "$N7Q_SOURCE_DIR/docs/application.md" >"$app/hello.wqt"
grep -q AppMain "$app/hello.c" || { echo "FAIL: no walkthrough source in docs/application.md"; exit 1; }
grep -q GameExecutable "$app/hello.wqt" || { echo "FAIL: no walkthrough configuration in docs/application.md"; exit 1; }
loader_sum=$(sha256sum <"$LOADER")
sdk=(make -s -f "$N7Q_SOURCE_DIR/demo/sdk/Makefile" APP=hello LOADER="$LOADER")

expect_walkthrough() {
  local name=$1
  expect_output "hello: hello, world" "$name"
  expect_output "hello: wrote bytes 3" "$name"
  expect_output "hello: millions 1234" "$name"
  expect_output "hello: billions 2500" "$name"
  expect_output "hello: text drawn 1" "$name"
  expect_output "hello: yielded 100 ms 1" "$name"
  expect_output "n7q: exit code 23" "$name"
}

# ARM and Thumb builds, each in its own build folder, run unsigned.
for mode in arm thumb; do
  data=$work/data-$mode
  out=$(cd "$app" && "${sdk[@]}" MODE=$mode BUILD="$work/build-$mode" run DATA="$data" 2>&1)
  expect_walkthrough "$mode"
  checks=$((checks + 1))
  if [ "$(cat "$data/hello.txt" 2>/dev/null)" != hi ]; then
    echo "FAIL [$mode]: ram://hello.txt did not land in the data folder"
    failures=$((failures + 1))
  fi
  # The image imports the libgcc helpers' callers only through the runtime: no helper is left
  # undefined, and the converter found nothing to refuse.
  expect_no_output "undefined reference" "$mode"
done

# The image says what its code needs (app.flags: ARMv7 with VFP), and the run gives the loader
# the processor qemu-arm emulates, so it runs without compatibility warnings.
out=$(python3 "$N7Q_SOURCE_DIR/tools/n7qconv/n7qconv.py" dump "$work/build-arm/hello.n7q")
expect_output "architecture    0xc" "image header"
expect_output "needsFpu        0x1" "image header"
out=$(cd "$app" && env -u QEMU_LD_PREFIX "${sdk[@]}" BUILD="$work/build-arm" run DATA="$work/data-arm" 2>&1)
expect_walkthrough "own overlay"
expect_no_output "likely to crash" "own overlay"

# As the page prints the command, on a machine without a display (and here without a sound
# card): headless, said in one line, and no sound driver's complaints.
out=$(cd "$app" && env -u DISPLAY -u N7Q_HEADLESS -u SDL_AUDIODRIVER -u SDL_VIDEODRIVER \
  "${sdk[@]}" BUILD="$work/build-arm" run DATA="$work/data-arm" 2>&1)
expect_walkthrough "no display"
expect_output 'n7q: no $DISPLAY: running headless (N7Q_HEADLESS=1)' "no display"
if [ ! -e /dev/snd ]; then
  expect_output "no sound card: SDL_AUDIODRIVER=dummy" "no display"
  expect_no_output "ALSA" "no display"
fi

# Started on its own (no overlay from the tests), the run script makes one whose dev/tty0 is
# an empty ordinary file: under qemu-arm the loader never opens this machine's console. A
# stand-in qemu-arm records what it was given instead of running anything.
mkdir -p "$work/fakebin"
printf '#!/bin/sh\nprintf "%%s\\n" "${QEMU_LD_PREFIX-}" >"%s/seen"\n' "$work" >"$work/fakebin/qemu-arm"
chmod +x "$work/fakebin/qemu-arm"
(env -u QEMU_LD_PREFIX PATH="$work/fakebin:$PATH" sh "$N7Q_SOURCE_DIR/demo/sdk/run_image.sh" \
  "$work/build-arm/loader_unsigned" "$work/build-arm/hello.n7q" "$work/data-own" >/dev/null)
seen=$(cat "$work/seen" 2>/dev/null)
checks=$((checks + 1))
if [ -z "$seen" ] || [ ! -f "$seen/dev/tty0" ] || [ -L "$seen/dev/tty0" ] || [ -s "$seen/dev/tty0" ]; then
  echo "FAIL [own overlay]: the run script gave qemu-arm no overlay with an empty dev/tty0 (${seen:-none})"
  failures=$((failures + 1))
fi

# Signed: a key made for it, the image signed, a loader copy that holds the key.
out=$(cd "$app" && "${sdk[@]}" BUILD="$work/build-arm" run-signed DATA="$work/data-signed" 2>&1)
expect_walkthrough "signed"
# The unsigned image is refused by the copy that demands this key's signature.
out=$(cd "$work/data-arm" && qemu-arm "$work/build-arm/loader_signed" </dev/null 2>&1)
status=$?
expect_output "Signature required on n7q file" "unsigned image on the signed copy"

checks=$((checks + 1))
if [ "$(sha256sum <"$LOADER")" != "$loader_sum" ]; then
  echo "FAIL: the built loader was changed"
  failures=$((failures + 1))
fi
finish
