#!/usr/bin/env bash
# The accelerometer from the sysfs file, the console keys from /dev/tty0 and the Vibra
# module, through qemu-arm -L overlays made before the loader starts: a fixture file at the
# sysfs path (replaced whole between yields), and a pseudo-terminal as dev/tty0
# (lib/tty_keys.py). The application is tests/apps/sensor_echo.
source "$(dirname "$0")/lib/common.sh"

dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

# data_folder <name> <mode>
data_folder() {
  local d="$dir/data_$1"
  mkdir -p "$d"
  cp "$N7Q_BINARY_DIR/demo/apps/sensor_echo.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = sensor_echo.n7q\n[Sensors]\nmode = %s\n' "$2" >"$d/n7q.wqt"
  echo "$d"
}

# No sensor file: the module stays off and the start reports (25, 5, 1).
d=$(data_folder nofile 1)
must_be_inside "$d"
run_loader "$d"
expect_status 0 "no sysfs file"
expect_output "accel available 0" "no sysfs file"
expect_output "accel start 1 error 5" "no sysfs file"
# On Linux the Vibra module never starts.
expect_output "vibra 1 error 5" "Vibra off"

# The sysfs file: x y z in any base "%i" reads; fed as (y, -x, z).
o="$dir/overlay_accel"
console_overlay "$o"
coord_dir="$o/sys/class/i2c-adapter/i2c-3/3-001d"
mkdir -p "$coord_dir"
coord() {
  printf '%s\n' "$1" >"$coord_dir/coord.new"
  mv "$coord_dir/coord.new" "$coord_dir/coord"
}
coord "10 -20 980"
d=$(data_folder accel 1)
must_be_inside "$d"
(cd "$d" && exec qemu-arm -L "$o" "$LOADER" </dev/null >"$d/out" 2>&1) &
pid=$!
steps=("-20 -10 980|0x10 010 -5" "8 -16 -5|1 2" "-|1 2 3")
for step in "${steps[@]}"; do
  IFS='|' read -r want next <<<"$step"
  if [ "$want" = - ]; then
    sleep 0.5  # a file with two numbers feeds nothing: no new reading meanwhile
  elif ! wait_line "accel $want" "$d/out" "$pid"; then
    checks=$((checks + 1)) failures=$((failures + 1))
    echo "FAIL [sysfs]: no reading $want"
  fi
  coord "$next"
done
wait_exit "$pid"
status=$?
out=$(cat "$d/out")
expect_status 0 "sysfs"
expect_output "accel available 1" "sysfs"
expect_output "accel start 0 error 0" "sysfs"
readings=$(grep "^accel -\?[0-9]* " <<<"$out" | grep -v "^accel 0 0 -1000$")
checks=$((checks + 1))
if [ "$readings" != "$(printf 'accel %s\n' "-20 -10 980" "8 -16 -5" "2 -1 3")" ]; then
  echo "FAIL [sysfs]: readings differ"
  echo "$out" | sed 's/^/    | /'
  failures=$((failures + 1))
fi

# Recording from the image through the extension's table: on an ordinary file as /dev/dsp
# (the console overlay holds an empty one) the first request fails, the start answers 1, and
# the device is closed again (qemu's trace of the guest's calls).
d=$(data_folder record 4)
must_be_inside "$d"
o="$dir/overlay_record"
console_overlay "$o"
: >"$o/dev/dsp"
LOADER_OVERLAY=$o run_loader "$d" QEMU_STRACE=1
expect_status 0 "recording"
for line in "record table 0" "record reserved 0 available 1" "record frequency 44100 volume 256" \
  "record frequency 0: 1 error 1" "record stereo: 0 reads 1" "record start 1 recording 0" "record stop 1 error 14"; do
  expect_output "$line" "recording"
done
expect_no_output "recorded " "recording"
# The capture open, its failing first request, and at once its close.
opened=$(grep -a -A2 'open[a-z]*(.*"/dev/dsp",O_RDONLY' <<<"$out")
fd=$(sed -n '1s|.*) = \([0-9][0-9]*\)$|\1|p' <<<"$opened")
checks=$((checks + 1))
if [ -z "$fd" ] || ! grep -q "ioctl($fd,SNDCTL_DSP_RESET) = -1" <<<"$opened" || ! grep -q "close($fd) = 0" <<<"$opened"; then
  echo "FAIL [recording]: /dev/dsp (fd ${fd:-none}) not closed after its failed request"
  sed 's/^/    | /' <<<"$opened"
  failures=$((failures + 1))
fi

# Console keys through a pseudo-terminal, returning from the application (the module's stop
# gives the console back) and ending through n7qDeviceExit (the exit hook does).
for ending in return:2 exit:3; do
  d=$(data_folder "tty_${ending%%:*}" "${ending##*:}")
  must_be_inside "$d"
  mkdir -p "$dir/overlay_tty_${ending%%:*}"
  result=$(python3 "$N7Q_SOURCE_DIR/tests/e2e/lib/tty_keys.py" "$LOADER" "$d" "$dir/overlay_tty_${ending%%:*}" \
    "${ending%%:*}" 2>&1)
  n=$(sed -n 's/^checks //p' <<<"$result")
  bad=$(grep -c '^FAIL' <<<"$result")
  checks=$((checks + ${n:-1}))
  failures=$((failures + bad))
  [ -z "$n" ] && failures=$((failures + 1))
  grep -v '^checks ' <<<"$result"
done

finish
