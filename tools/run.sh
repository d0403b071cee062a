#!/usr/bin/env bash
# Sets up the machine, builds loader_linux and the demo, and runs the demo on its data folder.
# The status is 0 when the demo did what it should (it ends with its own code, 42), else the
# loader's status (1 when that was 0).
#
# The build makes a signing key pair in build/arm/demo (never part of the tree) and signs
# the demo image with it; here its public key goes into the SigKeyBlock of a copy of the
# loader (build/arm/demo/loader_linux), which accepts images signed with that key only.
# N7Q_UNSIGNED=1 sets the copy's flag to 0xFF instead, which lets it run unsigned images. The
# built loader itself stays as built (it demands signatures and holds no key).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset arm >/dev/null
# The run needs the loader and the demo's images only, not the tests.
cmake --build --preset arm -j "$(nproc)" --target loader_linux demo
loader=build/arm/demo/loader_linux
cp build/arm/bin/loader_linux "$loader"
if [ "${N7Q_UNSIGNED-0}" = 1 ]; then
  python3 tools/sigkey_patch.py "$loader" --flag 0xFF
else
  python3 tools/sigkey_patch.py "$loader" --key build/arm/demo/signing-key.json
fi
# Where it runs: N7Q_HEADLESS set (any value) keeps it off screen; with a display it opens a
# window; otherwise it runs under Xvfb and the screen, taken while the demo holds its picture,
# is saved as a PNG.
demo=build/arm/demo
# The loader reads console keys from /dev/tty0 in raw mode; under qemu-arm that would be this
# machine's console. The overlay (qemu-arm -L) gives it an empty ordinary file there instead:
# not a terminal, so console keys stay off and the console is never touched. Only that entry:
# the tests' overlay also has an empty dev/dsp, which SDL's sound drivers would try. Its
# proc/cpuinfo describes the processor qemu-arm emulates (ARMv7 with VFP, what the demo is
# built for), which the loader would otherwise read as this machine's own.
overlay=$PWD/build/arm/run_overlay
mkdir -p "$overlay/dev" "$overlay/proc"
[ -f "$overlay/dev/tty0" ] && [ ! -L "$overlay/dev/tty0" ] || { rm -rf "$overlay/dev/tty0"; : >"$overlay/dev/tty0"; }
cp demo/sdk/qemu_cpuinfo "$overlay/proc/cpuinfo"
export QEMU_LD_PREFIX=$overlay
# Without a sound card SDL's sound drivers only complain: its dummy output keeps them quiet.
[ -e /dev/snd ] || export SDL_AUDIODRIVER=${SDL_AUDIODRIVER-dummy}
# demo_result <status>: the script's own status for the loader's.
demo_result() {
  if [ "$1" -eq 42 ]; then return 0; fi
  echo "run.sh: the demo ended with status $1, not its 42" >&2
  [ "$1" -ne 0 ] && return "$1"
  return 1
}
if [ -n "${N7Q_HEADLESS+set}" ] || [ -n "${DISPLAY-}" ]; then
  status=0
  (cd "$demo/data" && exec qemu-arm ../loader_linux) || status=$?
  demo_result "$status"
  exit
fi
echo "run.sh: no \$DISPLAY: running under Xvfb (ErrorDontStop; N7Q_HEADLESS=1 runs off screen instead)"
# The Xvfb image is the same demo with ErrorDontStop in its configuration (nobody is there to
# answer an error dialog). Xvfb keeps its screen as an XWD file in the -fbdir folder.
fbdir=$(mktemp -d "${TMPDIR:-/tmp}/n7q-screen.XXXXXX")
trap 'rm -rf "$fbdir"' EXIT
shot=$demo/screenshot.png
rm -f "$shot"
status=0
# Numbers from 99 up are where other xvfb-run -a start their search.
xvfb-run -a -n $((200 + $$ % 700)) -s "-screen 0 320x480x24 -fbdir $fbdir -nocursor" bash -c '
  cd "$1/data-xvfb" && qemu-arm ../loader_linux | while IFS= read -r line; do
    printf "%s\n" "$line"
    # The demo holds its picture for a moment after this line.
    if [[ $line == "demo: drew "* ]]; then sleep 0.3; cp "$2/Xvfb_screen0" "$2/shot.xwd"; fi
  done
  exit "${PIPESTATUS[0]}"' run-demo "$demo" "$fbdir" || status=$?
if [ -f "$fbdir/shot.xwd" ] && python3 tools/xwd_png.py "$fbdir/shot.xwd" "$shot"; then
  echo "screenshot: $shot"
else
  echo "no screenshot: the demo did not draw"
  demo_result "$status"
  exit 1
fi
demo_result "$status"
