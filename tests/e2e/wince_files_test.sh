#!/usr/bin/env bash
# loader_wince with what a data folder may hold: secure storage put again and again across
# runs and killed at random moments, special files where the loader looks for its image and
# configuration, the process status after the loader's life, and reports that are not shown.
source "$(dirname "$0")/lib/common.sh"
: "${LOADER_WINCE:?LOADER_WINCE must name the loader_wince binary}"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
trap 'rm -rf "$dir"' EXIT

# data_folder <name> <app> [settings...]: loader_wince (taking unsigned images), the image and
# a configuration naming it.
data_folder() {
  local d="$dir/$1" app=$2
  shift 2
  mkdir -p "$d"
  cp "$LOADER_WINCE" "$d/loader_wince"
  python3 "$N7Q_SOURCE_DIR/tools/sigkey_patch.py" "$d/loader_wince" --flag 0xFF >/dev/null || exit 1
  if [ -n "$app" ]; then
    cp "$apps/$app.n7q" "$d/"
    printf '[N7Q]\nGameExecutable = %s.n7q\n' "$app" >"$d/n7q.wqt"
  fi
  printf '%b' "$@" >>"$d/n7q.wqt"
  echo "$d"
}

# Secure storage: killed at seeded random moments while putting numbered blocks, each next run
# reads one whole block, never an older one, and its puts succeed. The moment is counted from
# the image's first line.
d=$(data_folder loop secure_loop)
RANDOM=2718
highest=0
states=""
for run in $(seq 1 40); do
  delay=$(printf '0.%03d' $((RANDOM % 400)))
  log="$d.run.log"
  (cd "$d" && exec qemu-arm "$d/loader_wince" </dev/null >"$log" 2>&1) &
  runner=$!
  for _ in $(seq 1 6000); do
    grep -qF "secure_loop:" "$log" 2>/dev/null && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.01
  done
  sleep "$delay"
  kill -KILL "$runner" 2>/dev/null
  wait "$runner"
  status=$?
  out=$(cat "$log")
  checks=$((checks + 1))
  if grep -qF "secure_loop: read whole block " <<<"$out"; then
    n=$(grep -oE 'read whole block [0-9]+' <<<"$out" | grep -oE '[0-9]+$')
    if [ "$n" -lt "$highest" ]; then
      echo "FAIL [kill $run]: read block $n after block $highest"
      failures=$((failures + 1))
    fi
    highest=$n
  elif [ "$highest" -eq 0 ] && grep -qF "secure_loop: get error 4" <<<"$out"; then
    : # nothing was stored yet
  elif ! grep -qF "secure_loop:" <<<"$out"; then
    : # killed before the image ran
  else
    echo "FAIL [kill $run]: no whole block (delay $delay, status $status)"
    echo "$out" | sed 's/^/    | /'
    failures=$((failures + 1))
  fi
  expect_no_output "broken block" "kill $run"
  expect_no_output "put error" "kill $run"
  # Which names the kill left the block under (the next run puts it back).
  states="$states $(cd "$d" && ls -A | grep '^appdata' | tr '\n' '+')"
done
checks=$((checks + 1))
if [ "$highest" -lt 2 ]; then
  echo "FAIL [kills]: no run read a block that a later put had replaced (highest $highest)"
  failures=$((failures + 1))
fi
echo "states the kills left:$(tr ' ' '\n' <<<"$states" | sort | uniq -c | tr '\n' ' ')"

finish
