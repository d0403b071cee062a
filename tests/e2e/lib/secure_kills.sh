# Secure storage killed at seeded random moments, shared by both loaders' file tests.
#
# secure_kill_runs <data folder> <loader> <runs> <seed> [hook]: runs secure_loop (which puts
# numbered blocks for ever) in the folder and kills it a random 0-399 ms after the image's
# first line, runs times. Each run must read one whole block, never one older than the run
# before it read, and no put or read may fail. The highest block read is left in $highest;
# hook, when given, is called after each run with the run's number.
secure_kill_runs() {
  local d=$1 loader=$2 runs=$3 hook=${5:-} run delay log runner status n
  RANDOM=$4
  highest=0
  for run in $(seq 1 "$runs"); do
    delay=$(printf '0.%03d' $((RANDOM % 400)))
    log="$d.run.log"
    (cd "$d" && exec qemu-arm "$loader" </dev/null >"$log" 2>&1) &
    runner=$!
    wait_for "the image's first line (run $run)" 60 output_or_end -F "secure_loop:" "$log" "$runner"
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
    expect_no_output "get error 1001" "kill $run"
    expect_no_output "broken block" "kill $run"
    expect_no_output "put error" "kill $run"
    if [ -n "$hook" ]; then "$hook" "$run"; fi
  done
}
