#!/usr/bin/env bash
# loader_wince over its least host roles: on an empty data folder it ends by itself with the
# message that its platform layer is missing and a failure status (no crash, no hang, and
# never the success status of a run that did not happen).
source "$(dirname "$0")/lib/common.sh"
: "${LOADER_WINCE:?LOADER_WINCE must name the loader_wince binary}"
LOADER=$LOADER_WINCE

dir=$(work_dir)
trap 'rm -rf "$dir"' EXIT

run_loader "$dir" HOME="$dir"
expect_status 1 "empty folder"
expect_output "loader_wince: this build has no Windows CE platform layer yet; nothing can run" "empty folder"
# Nothing was written into the data folder.
checks=$((checks + 1))
if [ -n "$(ls -A "$dir")" ]; then
  echo "FAIL [empty folder]: the loader left files: $(ls -A "$dir")"
  failures=$((failures + 1))
fi

finish
