#!/bin/sh
# run_image.sh LOADER IMAGE DATA: puts the image into the data folder DATA (made when missing;
# a signed build's name.signed.n7q lands as name.n7q) and runs the loader copy LOADER there:
# under qemu-arm on other machines, directly on ARM. Ends with the program's status and says
# in its last line what that status means.
#
# loader_linux reads its data folder from the current directory: it runs from where LOADER
# lies, in DATA. Its status is the application's exit code. Without $DISPLAY the run is
# headless (N7Q_HEADLESS=1: nobody could answer a window's error dialog), and without a sound
# card SDL's sound goes to its dummy driver; one line says so.
#
# loader_wince's device has the folder holding the executable as its "\": the copy runs from
# DATA/loader_wince. Its status says only whether an application ran (it passes no exit code
# on), and it reads neither N7Q_HEADLESS nor SDL's settings.
set -u
sdk=$(dirname "$(realpath "$0")")
loader=$(realpath "$1")
mkdir -p "$3"
cp "$2" "$3/$(basename "$2" .signed.n7q | sed 's/\.n7q$//').n7q"
cd "$3" || exit 1
# Which program LOADER is: only loader_wince reads a device profile.
program=loader_linux
if grep -aqF WINCE_DEVICE "$loader"; then
  program=loader_wince
fi
exe=$loader
if [ "$program" = loader_wince ]; then
  exe=$PWD/loader_wince
  cmp -s "$loader" "$exe" || cp "$loader" "$exe" || exit 1
else
  chosen=""
  if [ -z "${DISPLAY-}" ] && [ -z "${N7Q_HEADLESS+set}" ]; then
    N7Q_HEADLESS=1
    export N7Q_HEADLESS
    chosen="no \$DISPLAY: running headless (N7Q_HEADLESS=1)"
  fi
  if [ -z "${SDL_AUDIODRIVER+set}" ] && [ ! -e /dev/snd ]; then
    SDL_AUDIODRIVER=dummy
    export SDL_AUDIODRIVER
    chosen="${chosen:+$chosen; }no sound card: SDL_AUDIODRIVER=dummy"
  fi
  [ -n "$chosen" ] && echo "n7q: $chosen"
fi
case "$(uname -m)" in
  arm*) run="" ;;
  *)
    run=qemu-arm
    # The loader reads console keys from /dev/tty0; under qemu-arm that is this machine's own
    # console. An overlay folder (qemu-arm -L) gives it an empty ordinary file there instead:
    # not a terminal, so console keys stay off. Its proc/cpuinfo describes the processor
    # qemu-arm emulates (ARMv7 with VFP), which the loader would otherwise read as this
    # machine's, and so warn that images made for ARMv7 with VFP do not fit the device. It lies
    # beside LOADER, never in the data folder.
    if [ -z "${QEMU_LD_PREFIX-}" ]; then
      overlay=$(dirname "$loader")/run_overlay
      mkdir -p "$overlay/dev" "$overlay/proc"
      if [ -L "$overlay/dev/tty0" ] || [ ! -f "$overlay/dev/tty0" ]; then
        rm -rf "$overlay/dev/tty0"
        : >"$overlay/dev/tty0"
      fi
      cp "$sdk/qemu_cpuinfo" "$overlay/proc/cpuinfo"
      QEMU_LD_PREFIX=$overlay
      export QEMU_LD_PREFIX
    fi
    ;;
esac
status=0
$run "$exe" </dev/null || status=$?
if [ "$program" = loader_linux ]; then
  echo "n7q: exit code $status"
else
  # An exception nobody handled ends the process with its code's low byte, as the device's
  # kernel does; a signal's end is 128 + its number.
  case $status in
    0) meaning="an application ran (loader_wince passes no exit code on)" ;;
    1) meaning="no application could start" ;;
    2) meaning="a misaligned access nobody handled ended it (exception 0x80000002)" ;;
    3) meaning="the program did not end within 10 s of the shell's close, and was ended" ;;
    5) meaning="an access violation nobody handled ended it (exception 0xc0000005)" ;;
    29) meaning="an illegal instruction nobody handled ended it (exception 0xc000001d)" ;;
    253) meaning="a stack overflow ended it (exception 0xc00000fd)" ;;
    255) meaning="handed over to a copy already running" ;;
    129|13[0-9]|14[0-9]|15[0-9]) meaning="ended by SIG$(kill -l "$status") (128 + $((status - 128)))" ;;
    *) meaning="ended abnormally" ;;
  esac
  echo "n7q: loader_wince status $status: $meaning"
fi
exit "$status"
