#!/usr/bin/env bash
# loader_wince with what a data folder may hold: secure storage put again and again across
# runs and killed at random moments, special files where the loader looks for its image and
# configuration, symbolic links out of the data folder, the process status after the loader's
# life, and reports that are not shown.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"
source "$(dirname "$0")/lib/secure_kills.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
linux_loader=$LOADER
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

# data_folder <name> <app or ""> [settings...]: loader_wince (taking unsigned images), the
# image and a configuration naming it (with no app, only the settings, if any).
data_folder() {
  local d="$dir/$1" app=$2
  shift 2
  wince_install "$d"
  if [ -n "$app" ]; then
    cp "$apps/$app.n7q" "$d/"
    printf '[N7Q]\nGameExecutable = %s.n7q\n' "$app" >"$d/n7q.wqt"
  fi
  if [ $# -gt 0 ]; then printf '%b' "$@" >>"$d/n7q.wqt"; fi
  echo "$d"
}

# run_wince <data-folder> [loader file name]: the loader copy there, bounded (a run that
# waits for ever ends with 124).
run_wince() {
  LOADER="$1/${2:-loader_wince}"
  LOADER_TIMEOUT=120 run_loader "$1"
}

# Secure storage: killed at seeded random moments while putting numbered blocks, each next run
# reads one whole block, never an older one, and its puts succeed. The moment is counted from
# the image's first line.
d=$(data_folder loop secure_loop)
must_be_inside "$d"
states=""
# Which names a kill left the block under (the next run puts it back).
note_state() { states="$states $(cd "$d" && ls -A | grep '^appdata' | tr '\n' '+')"; }
secure_kill_runs "$d" "$d/loader_wince" 40 2718 note_state
checks=$((checks + 1))
if [ "$highest" -lt 2 ]; then
  echo "FAIL [kills]: no run read a block that a later put had replaced (highest $highest)"
  failures=$((failures + 1))
fi
echo "states the kills left:$(tr ' ' '\n' <<<"$states" | sort | uniq -c | tr '\n' ' ')"

# The process status is 0 after the loader's life, whatever code the application ended with
# (1 included); 1 only when no application could start.
for code in 1 0 42; do
  d=$(data_folder "exit_$code" exit_with "[Exit]\ncode = $code\n")
  must_be_inside "$d"
  run_wince "$d"
  expect_output "exit_with: leaving with $code" "exit code $code"
  expect_status 0 "exit code $code"
done
d=$(data_folder no_image "")
must_be_inside "$d"
run_wince "$d"
expect_output "No executable to load" "no image"
expect_status 1 "no image"

# A report that is not shown (ErrorDontStop) still reaches the debug output, which the
# device's start echoes; the start-up fails all the same.
d=$(data_folder dont_stop "" '[N7Q]\nErrorDontStop = 1\n')
must_be_inside "$d"
run_wince "$d"
expect_output "No executable to load" "ErrorDontStop"
expect_status 1 "ErrorDontStop"

# A long executable name in a folder that fits: the data folder is found, nothing is reported.
long_name=$(printf 'l%.0s' $(seq 1 150))
d=$(data_folder long_name exit_with "[Exit]\ncode = 5\n")
must_be_inside "$d"
mv "$d/loader_wince" "$d/$long_name"
run_wince "$d" "$long_name"
expect_output "exit_with: leaving with 5" "long executable name"
expect_no_output "program's folder" "long executable name"
expect_status 0 "long executable name"

# Special files where the loader looks: none is a file on the device, none is waited on or
# read for ever. A configuration that is a link to /dev/zero is absent (as loader_linux has
# it), and the one image beside it runs; a FIFO named as the image is not found.
d=$(data_folder zero_config "")
must_be_inside "$d"
cp "$apps/exit_with.n7q" "$d/"
ln -s /dev/zero "$d/n7q.wqt"
run_wince "$d"
expect_output "could not find n7q.wqt" "n7q.wqt linked to /dev/zero"
expect_output "exit_with: leaving with 1" "n7q.wqt linked to /dev/zero"
expect_status 0 "n7q.wqt linked to /dev/zero"
d=$(data_folder fifo_image "" '[N7Q]\nGameExecutable = app.n7q\n')
must_be_inside "$d"
mkfifo "$d/app.n7q"
run_wince "$d"
expect_output "The executable specified in the WQT (app.n7q) could not be found" "FIFO named as the image"
expect_output "No executable to load" "FIFO named as the image"
expect_status 1 "FIFO named as the image"
d=$(data_folder fifos "")
must_be_inside "$d"
mkfifo "$d/n7q.wqt" "$d/x.n7q"
run_wince "$d"
expect_output "could not find n7q.wqt" "FIFO configuration and image"
expect_output "No executable to load" "FIFO configuration and image"
expect_status 1 "FIFO configuration and image"

# Symbolic links that lead out of the data folder, absolute or relative, are refused as
# loader_linux refuses them: write_then_exit writes ram://out/written.txt through a link to a
# folder outside, or through a dangling link to a file outside, and nothing lands outside; a
# configuration that is a link to one outside is not read.
outside="$dir/outside"
links=0
# name | link made in the data folder (run there) | target
rows=(
  "absolute link to a folder|out|$outside"
  "relative link to a folder|out|../outside"
  "dangling absolute link to a file|out/written.txt|$outside/written.txt"
  "dangling relative link to a file|out/written.txt|../../outside/written.txt"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name link target <<<"$row"
  rm -rf "$outside"
  mkdir -p "$outside"
  links=$((links + 1))
  d=$(data_folder "link_$links" write_then_exit)
  must_be_inside "$d"
  mkdir -p "$(dirname "$d/$link")"
  ln -s "$target" "$d/$link"
  run_wince "$d"
  expect_output "write_then_exit: opened 0" "$name"
  check '[ -z "$(ls -A "$outside")" ]' "$name" "the program wrote outside the data folder: $(ls -A "$outside")"
done
for target in "$outside/n7q.wqt" ../outside/n7q.wqt; do
  name="configuration linked to $target"
  rm -rf "$outside"
  mkdir -p "$outside"
  printf '[N7Q]\nGameExecutable = exit_with.n7q\n[Exit]\ncode = 3\n' >"$outside/n7q.wqt"
  links=$((links + 1))
  d=$(data_folder "link_$links" "")
  must_be_inside "$d"
  cp "$apps/exit_with.n7q" "$d/"
  ln -s "$target" "$d/n7q.wqt"
  run_wince "$d"
  expect_output "could not find n7q.wqt" "$name"
  expect_no_output "exit_with: leaving with 3" "$name"
done

# loader_linux the same: the unshown report printed, the configuration linked to /dev/zero
# absent.
d=$(data_folder linux_dont_stop "" '[N7Q]\nErrorDontStop = 1\n')
must_be_inside "$d"
LOADER=$linux_loader LOADER_TIMEOUT=120 run_loader "$d"
expect_output "No executable to load" "loader_linux, ErrorDontStop"
expect_status 1 "loader_linux, ErrorDontStop"
d=$(data_folder linux_zero_config "")
must_be_inside "$d"
ln -s /dev/zero "$d/n7q.wqt"
LOADER=$linux_loader LOADER_TIMEOUT=120 run_loader "$d"
expect_output "could not find n7q.wqt" "loader_linux, n7q.wqt linked to /dev/zero"
expect_status 1 "loader_linux, n7q.wqt linked to /dev/zero"

finish
