#!/usr/bin/env bash
# Built-in extensions called from a real image through the thunks n7qExtGet hands out: the
# debug heap and the test hooks, shared libraries, and the desktop opener (a recording
# stand-in first on PATH); the product build has no test hooks.
source "$(dirname "$0")/lib/common.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
opener_dir="$N7Q_BINARY_DIR/tests/opener"
probe_library="$N7Q_BINARY_DIR/tests/libn7q_probe_library.so"
product="$N7Q_BINARY_DIR/bin/loader_linux_product"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT
built_loader=$LOADER
use_unsigned_loader "$dir"

# data_folder <name> <mode>: the extension image with [ExtTest] Mode = mode.
data_folder() {
  local d="$dir/$1"
  mkdir -p "$d"
  cp "$apps/ext_tables.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = ext_tables.n7q\n[ExtTest]\nMode = %s\n' "$2" >"$d/n7q.wqt"
  echo "$d"
}

# The debug heap: one block per run, found by a name in capitals; the test hooks' gate
# passes seven words across the bridge.
d=$(data_folder tables 1)
must_be_inside "$d"
run_loader "$d"
expect_status 0 "tables"
expect_output "ext: debugheap get 0" "tables"
expect_output "ext: same entries 1" "tables"
expect_output "ext: thunk 1" "tables"
expect_output "ext: debugheap size 1048576" "tables"
expect_output "ext: debugheap block 1" "tables"
expect_output "ext: debugheap same block 1" "tables"
expect_output "ext: test get 0" "tables"
expect_output "ext: gate 10036" "tables"
expect_output "ext: gate last 17 -3" "tables"
expect_output "ext: gate null -2" "tables"
expect_output "ext: minus one -1" "tables"
expect_output "ext: zero last 0" "tables"

# MemSizeDebugDevice sets the block's size.
printf 'MemSizeDebugDevice = 4096\n' >"$d/n7q.wqt.tmp"
sed -i '/^\[N7Q\]/r '"$d/n7q.wqt.tmp" "$d/n7q.wqt"
run_loader "$d"
expect_output "ext: debugheap size 4096" "debug heap size"
expect_output "ext: debugheap block 1" "debug heap size"

# The product build offers no test hooks.
if [ -x "$product" ]; then
  LOADER=$product
  mkdir -p "$dir/product"
  use_unsigned_loader "$dir/product"
  run_loader "$d"
  expect_status 0 "product"
  expect_output "ext: debugheap block 1" "product"
  expect_output "ext: test get 1" "product"
  expect_output "ext: test error 4" "product"
  LOADER="$dir/loader_unsigned"
else
  checks=$((checks + 1)); failures=$((failures + 1)); echo "FAIL [product]: no $product"
fi

# Libraries: a name in other letter cases opens the file on disk; a symbol is called; the
# failure text stays until the next library call; a path that does not fit is refused.
d=$(data_folder library 2)
must_be_inside "$d"
cp "$probe_library" "$d/LibProbe.so"
run_loader "$d"
expect_status 0 "library"
expect_output "lib: get 0" "library"
expect_output "lib: alias 0" "library"
expect_output "lib: lower case 1" "library"
expect_output "lib: upper case 1" "library"
expect_output "lib: answer 16" "library"
expect_output "lib: missing symbol 0" "library"
expect_output "lib: free 1" "library"
expect_output "lib: free alias 1" "library"
expect_output "lib: missing file 0" "library"
expect_output "lib: error ./missing_library.so" "library"
expect_output "lib: same error 1" "library"
expect_output "lib: long path length 4096" "library"
expect_output "lib: long path loaded 0" "library"
expect_output "lib: long path error library path too long" "library"

# The opener: every path arrives as its one argument, byte for byte; it reads the null
# device and holds no descriptor of the loader's.
d=$(data_folder exec 3)
must_be_inside "$d"
long=$(printf 'x%.0s' $(seq 1 3000))
paths=("plain.txt" "two  blanks " "quote ' and \"" "semi;colon && true" "\$(touch $d/interpreted)"
       $'line\nfeed' "$long/end" "https://example.org/a b?c=d&e=f#g")
: >"$d/paths.bin"
for p in "${paths[@]}"; do printf '%s\0' "$p" >>"$d/paths.bin"; done
log="$dir/opener.log"
run_loader "$d" PATH="$opener_dir:$PATH" N7Q_OPENER_LOG="$log" N7Q_OPENER_STATUS=0
expect_status 0 "exec"
expect_output "exec: get 0" "exec"
expect_output "exec: alias 0" "exec"
expect_output "exec: empty 1" "exec"
expect_output "exec: null 1" "exec"
checks=$((checks + 1))
results=$(grep -c "exec: result 0" <<<"$out")
if [ "$results" -ne "${#paths[@]}" ]; then
  echo "FAIL [exec]: $results of ${#paths[@]} paths opened"; failures=$((failures + 1))
fi
checks=$((checks + 1))
if ! python3 - "$log" "$d/paths.bin" <<'PY'
import sys
log = open(sys.argv[1], 'rb').read()
want = open(sys.argv[2], 'rb').read().split(b'\0')[:-1]
runs, pos = [], 0
def word():
    global pos
    end = log.index(b' ', pos) if log.find(b' ', pos) != -1 and log.find(b' ', pos) < log.find(b'\n', pos) else log.index(b'\n', pos)
    w = log[pos:end]; pos = end + 1; return w
while pos < len(log):
    w = word()
    if w == b'argc': runs.append({'argc': int(word()), 'argv': [], 'fds': {}})
    elif w == b'arg':
        n = int(word()); runs[-1]['argv'].append(log[pos:pos + n]); pos += n + 1
    elif w == b'fd':
        fd = int(word()); end = log.index(b'\n', pos); runs[-1]['fds'][fd] = log[pos:end]; pos = end + 1
bad = []
if len(runs) != len(want): bad.append('%d runs for %d paths' % (len(runs), len(want)))
for r, p in zip(runs, want):
    if r['argc'] != 2 or r['argv'] != [b'xdg-open', p]: bad.append('argv %r for %r' % (r['argv'], p[:40]))
    if any(fd > 2 for fd in r['fds']): bad.append('descriptors %r' % r['fds'])
    if r['fds'].get(0) != b'/dev/null': bad.append('stdin %r' % r['fds'].get(0))
print('\n'.join(bad))
sys.exit(1 if bad else 0)
PY
then
  echo "FAIL [exec]: the opener's records differ"; failures=$((failures + 1))
fi
checks=$((checks + 1))
if [ -e "$d/interpreted" ]; then echo "FAIL [exec]: a path was run by a shell"; failures=$((failures + 1)); fi

# The opener's end decides the result. Without it on PATH: a PATH that holds qemu-arm alone.
printf 'doc.pdf\0' >"$d/paths.bin"
mkdir -p "$dir/qemu_only"
ln -sf "$(command -v qemu-arm)" "$dir/qemu_only/qemu-arm"
for row in "3|$opener_dir:$PATH|1" "signal|$opener_dir:$PATH|1" "0|$dir/qemu_only|1" "0|$opener_dir:$PATH|0"; do
  IFS='|' read -r st path_value want <<<"$row"
  run_loader "$d" PATH="$path_value" N7Q_OPENER_LOG="$dir/status.log" N7Q_OPENER_STATUS="$st"
  expect_output "exec: result $want" "opener status $st on $path_value"
done

# exitAfter ends the run with exit code 0 once the opener has returned.
d=$(data_folder exit_after 4)
must_be_inside "$d"
rm -f "$dir/exit.log"
run_loader "$d" PATH="$opener_dir:$PATH" N7Q_OPENER_LOG="$dir/exit.log" N7Q_OPENER_STATUS=0
expect_status 0 "exitAfter"
expect_no_output "still running after exitAfter" "exitAfter"
checks=$((checks + 1))
if ! grep -q "^arg 14 exit-after.txt$" "$dir/exit.log" 2>/dev/null; then
  echo "FAIL [exitAfter]: the opener did not run first"; failures=$((failures + 1))
fi

finish
