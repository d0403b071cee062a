#!/usr/bin/env bash
# loader_wince over the Windows CE layer, on an empty data folder: it starts as the one
# instance, opens its main window and ends by itself at the first role that is still a least
# body, whose message reaches the debug output (which the program's start echoes to standard
# output). The process status is not the loader's exit code there, but a start-up that failed
# ends with 1, never with a success. No crash, no hang, nothing written.
source "$(dirname "$0")/lib/common.sh"
: "${LOADER_WINCE:?LOADER_WINCE must name the loader_wince binary}"
LOADER=$LOADER_WINCE

dir=$(work_dir)
trap 'rm -rf "$dir"' EXIT

run_loader "$dir" HOME="$dir"
expect_status 1 "empty folder"
expect_output "loader_wince: this build has no Windows CE device layer yet; nothing can run" "empty folder"
expect_no_output "Couldn't initialize window." "empty folder"
# Nothing was written into the data folder.
checks=$((checks + 1))
if [ -n "$(ls -A "$dir")" ]; then
  echo "FAIL [empty folder]: the loader left files: $(ls -A "$dir")"
  failures=$((failures + 1))
fi

finish
