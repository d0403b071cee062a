#!/bin/sh
# run_image.sh LOADER IMAGE DATA: puts the image into the data folder DATA (made when missing;
# a signed build's name.signed.n7q lands as name.n7q) and runs the loader there: under
# qemu-arm on other machines, directly on ARM. Prints the run's exit code and ends with it.
set -u
loader=$(realpath "$1")
mkdir -p "$3"
cp "$2" "$3/$(basename "$2" .signed.n7q | sed 's/\.n7q$//').n7q"
cd "$3" || exit 1
case "$(uname -m)" in
  arm*) run="" ;;
  *)
    run=qemu-arm
    # The loader reads console keys from /dev/tty0; under qemu-arm that is this machine's own
    # console. An overlay folder (qemu-arm -L) gives it an empty ordinary file there instead:
    # not a terminal, so console keys stay off.
    if [ -z "${QEMU_LD_PREFIX-}" ]; then
      overlay=$(dirname "$loader")/run_overlay
      mkdir -p "$overlay/dev"
      if [ -L "$overlay/dev/tty0" ] || [ ! -f "$overlay/dev/tty0" ]; then
        rm -rf "$overlay/dev/tty0"
        : >"$overlay/dev/tty0"
      fi
      QEMU_LD_PREFIX=$overlay
      export QEMU_LD_PREFIX
    fi
    ;;
esac
status=0
$run "$loader" </dev/null || status=$?
echo "n7q: exit code $status"
exit "$status"
