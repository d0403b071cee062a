#!/usr/bin/env bash
# loader_wince's paths against a data folder that changes under it: a folder swapped for a link
# out of the data folder and back while the image reads and appends through it, and outputs
# named through links the user made.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
[ -n "$dir" ] && [ -d "$dir" ] || { echo "FAIL: no work folder"; exit 1; }
trap 'rm -rf "$dir"' EXIT

# data_folder <name> <app> [settings...]: loader_wince, the image and its configuration.
data_folder() {
  local d="$dir/$1" app=$2
  shift 2
  wince_install "$d"
  cp "$apps/$app.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = %s.n7q\n' "$app" >"$d/n7q.wqt"
  if [ $# -gt 0 ]; then printf '%b' "$@" >>"$d/n7q.wqt"; fi
  echo "$d"
}

# The swap: sw is a folder of the data folder, swl a link to a folder outside; a helper
# exchanges the two names (renameat2 RENAME_EXCHANGE) as fast as it can, a bounded number of
# times, while path_swap reads sw/secret.txt and appends to sw/w.txt. Whatever moment a call
# lands on, it reaches the inside folder or fails: the outside file is never read, nothing is
# written outside.
d=$(data_folder swap path_swap '[Swap]\nrounds = 1500\n')
must_be_inside "$d"
outside="$dir/outside"
mkdir -p "$outside" "$d/sw"
printf 'outside' >"$outside/secret.txt"
printf 'inside' >"$d/sw/secret.txt"
ln -s "$outside" "$d/swl"
swapper="$dir/swapper.py"
cat >"$swapper" <<'PY'
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
a, b, stop, most = sys.argv[1].encode(), sys.argv[2].encode(), sys.argv[3], int(sys.argv[4])
done = 0
while done < most and not (done % 512 == 0 and os.path.exists(stop)):
    if libc.renameat2(-100, a, -100, b, 2) != 0:
        sys.exit("renameat2: " + os.strerror(ctypes.get_errno()))
    done += 1
if done % 2 == 1 and libc.renameat2(-100, a, -100, b, 2) != 0:
    sys.exit("renameat2: " + os.strerror(ctypes.get_errno()))
print("swaps", done + done % 2)
PY
stop="$dir/swap.stop"
# Three swappers, each leaving the names as they found them, so that a busy machine still
# swaps often.
swapper_pids=()
for k in 1 2 3; do
  python3 "$swapper" "$d/sw" "$d/swl" "$stop" 20000000 >"$dir/swapper$k.out" 2>&1 &
  swapper_pids+=($!)
done
run_wince() {
  LOADER="$1/loader_wince" LOADER_TIMEOUT=300 run_loader "$1"
}
run_wince "$d"
touch "$stop"
for k in 1 2 3; do
  wait "${swapper_pids[$((k - 1))]}"
  swapper_status=$?
  checks=$((checks + 1))
  if [ "$swapper_status" -ne 0 ]; then
    echo "FAIL [swap]: swapper $k ended with $swapper_status: $(cat "$dir/swapper$k.out")"
    failures=$((failures + 1))
  fi
done
expect_status 0 "swap"
expect_output "path_swap: foreign reads 0" "swap: the outside file read"
check '[ ! -e "$outside/w.txt" ]' "swap" "bytes were appended outside: $(wc -c 2>/dev/null <"$outside/w.txt")"
check '[ "$(cat "$outside/secret.txt")" = outside ]' "swap" "the outside file changed"
# The swaps landed during the run: some rounds found sw a link (refused), some a folder.
reads=$(sed -n 's/.*path_swap: reads \([0-9]*\).*/\1/p' <<<"$out")
check '[ -n "$reads" ] && [ "$reads" -gt 0 ] && [ "$reads" -lt 1500 ]' "swap" \
  "the swaps did not interleave with the reads (reads: ${reads:-none} of 1500)"
echo "swap: $(cat "$dir"/swapper?.out | tr '\n' ' ')$reads reads of 1500"

# Outputs named through links the user made: each is written where its link leads and the link
# stays a link, a dangling one included (its target is made).
d=$(data_folder outputs exit_with '[Exit]\ncode = 0\n')
must_be_inside "$d"
targets="$dir/targets"
mkdir -p "$targets"
settings=(WINCE_CALL_LOG WINCE_LED_LOG WINCE_PROCESS_LOG WINCE_SCREEN_SHOT WINCE_WAVE_CAPTURE)
envs=()
for s in "${settings[@]}"; do
  ln -s "$targets/$s.out" "$dir/$s.link"
  envs+=("$s=$dir/$s.link")
done
LOADER="$d/loader_wince" LOADER_TIMEOUT=120 run_loader "$d" "${envs[@]}"
expect_status 0 "outputs through links"
for s in "${settings[@]}"; do
  check '[ -L "$dir/$s.link" ]' "$s through a dangling link" "the link was replaced: $(ls -l "$dir/$s.link" 2>&1)"
  check '[ -f "$targets/$s.out" ]' "$s through a dangling link" "nothing written where the link leads"
done
check '[ -s "$targets/WINCE_CALL_LOG.out" ]' "WINCE_CALL_LOG through a link" "the call log is empty"
check '[ -s "$targets/WINCE_SCREEN_SHOT.out" ]' "WINCE_SCREEN_SHOT through a link" "the shot is empty"

finish
