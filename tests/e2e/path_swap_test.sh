#!/usr/bin/env bash
# A folder of the data folder swapped for a link that leads out of it, over and over, while an
# image opens a file in that folder and appends to another: no read and no write may reach the
# outside folder, whichever moment the swap falls on.
source "$(dirname "$0")/lib/common.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
if [ -z "$dir" ] || [ ! -d "$dir" ]; then
  echo "FAIL: no work folder"
  exit 1
fi
swapper=
trap '[ -n "$swapper" ] && kill "$swapper" 2>/dev/null; rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

d="$dir/data"
mkdir -p "$d/sw" "$dir/outside"
cp "$apps/path_swap.n7q" "$d/"
printf '[N7Q]\nGameExecutable = path_swap.n7q\n[Swap]\nrounds = 4000\n' >"$d/n7q.wqt"
printf 'inside' >"$d/sw/secret.txt"
printf 'OUTSIDE' >"$dir/outside/secret.txt"
ln -s "$dir/outside" "$d/swlink"

# Exchanges sw and swlink as fast as it can until the stop file appears (or a bound of
# exchanges is reached), then writes how many it made.
python3 - "$d" "$dir/stop" "$dir/swaps" <<'PY' &
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
data, stop, report = sys.argv[1:4]
a, b = os.path.join(data, "sw").encode(), os.path.join(data, "swlink").encode()
swaps = 0
while swaps < 20000000 and not (swaps % 512 == 0 and os.path.exists(stop)):
    if libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) != 0:
        sys.exit("renameat2: errno %d" % ctypes.get_errno())
    swaps += 1
open(report, "w").write("%d\n" % swaps)
PY
swapper=$!

LOADER_TIMEOUT=600 run_loader "$d"
touch "$dir/stop"
wait "$swapper"
swap_status=$?
swapper=

expect_status 0 "swapped folder"
check '[ "$swap_status" -eq 0 ] && [ -s "$dir/swaps" ]' "swapper" "the exchange loop failed (status $swap_status)"
expect_output "path_swap: foreign reads 0" "swapped folder"
check '[ ! -e "$dir/outside/w.txt" ]' "swapped folder" "a write went through the link: $(cat "$dir/outside/w.txt" 2>/dev/null | wc -c) bytes outside"
check '[ "$(cat "$dir/outside/secret.txt")" = OUTSIDE ]' "swapped folder" "the outside file changed"
# The swaps fell on the image's calls: some opens found the folder, some found the link.
reads=$(sed -n 's/.*path_swap: reads \([0-9]*\).*/\1/p' <<<"$out")
appends=$(sed -n 's/.*path_swap: appends \([0-9]*\).*/\1/p' <<<"$out")
check '[ -n "$reads" ] && [ "$reads" -gt 0 ] && [ "$reads" -lt 4000 ]' "race" "reads $reads of 4000: the swaps missed the opens"
check '[ -n "$appends" ] && [ "$appends" -gt 0 ] && [ "$appends" -lt 4000 ]' "race" "appends $appends of 4000"
inside=$(cat "$d/sw/w.txt" "$d/swlink/w.txt" 2>/dev/null | wc -c)
check '[ "$inside" -eq "${appends:-0}" ]' "swapped folder" "$inside bytes in the inside w.txt, $appends appends"
echo "swaps: $(cat "$dir/swaps" 2>/dev/null), reads $reads, appends $appends"

finish
