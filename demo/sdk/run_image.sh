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
  *) run=qemu-arm ;;
esac
status=0
$run "$loader" </dev/null || status=$?
echo "n7q: exit code $status"
exit "$status"
