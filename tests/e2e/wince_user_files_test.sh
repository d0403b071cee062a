#!/usr/bin/env bash
# What loader_wince's device side reads from the user's files, seen as a user meets it. Files
# that are not plain files (a FIFO, /dev/zero, a folder) or are too large, as the profile, a
# feed, the scenario or the dialog answers, and FIFOs as the files written at the end, stop
# the start with status 1 and a message naming the file, before anything runs and without
# waiting. A profile line too long is refused without being echoed; a byte-order mark is
# skipped; positions off the globe, and scenario steps out of range, are named by file and
# line. Typed dialog answers keep their UTF-8. The scenario's idle step waits until the
# program asks for input, so a key sent at once reaches it, run after run. The device's world
# has what the host reads: a fix's course and satellites, the data connection's kind, a
# source filter for the MP3 filter lookup, and the memory a profile gives (which the MemSize
# bound follows).
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$dir"' EXIT

# device_folder <name> <mode> [config lines]: the program's folder with wince_device.n7q.
device_folder() {
  local d="$dir/$1"
  wince_install "$d"
  cp "$apps/wince_device.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = wince_device.n7q\n%s[Device]\nmode = %s\n' "${3:-}" "$2" >"$d/n7q.wqt"
}

# run_in <program folder> <seconds> [env assignments...]: started from the work folder; sets
# $out and $status (124 when it was still running after that long).
run_in() {
  local d=$1 seconds=$2
  shift 2
  out=$(cd "$dir" && env "$@" timeout -k 5 "$seconds" qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" </dev/null 2>&1)
  status=$?
}

# refused <name> <message> [env assignments...]: the start stops at once with that message.
refused() {
  local name=$1 message=$2
  shift 2
  run_in "$dir/contacts" 60 "$@"
  expect_status 1 "$name"
  expect_output "$message" "$name"
  expect_no_output "wince_device mode" "$name"
}

device_folder contacts 2
mkfifo "$dir/fifo"
mkdir "$dir/folder"

# ---- Files that are not plain files, or too large ----
refused "FIFO profile" "loader_wince: device profile $dir/fifo: is a FIFO, not a plain file" WINCE_DEVICE="$dir/fifo"
refused "/dev/zero profile" "loader_wince: device profile /dev/zero: is a character device, not a plain file" \
  WINCE_DEVICE=/dev/zero
refused "folder profile" "loader_wince: device profile $dir/folder: is a folder, not a plain file" \
  WINCE_DEVICE="$dir/folder"
refused "FIFO scenario" "loader_wince: scenario $dir/fifo: is a FIFO, not a plain file" WINCE_SCENARIO="$dir/fifo"
refused "/dev/zero scenario" "loader_wince: scenario /dev/zero: is a character device" WINCE_SCENARIO=/dev/zero
refused "FIFO dialog user" "loader_wince: dialog user $dir/fifo: is a FIFO, not a plain file" \
  WINCE_DIALOG_USER="$dir/fifo"
refused "folder dialog user" "loader_wince: dialog user $dir/folder: is a folder" WINCE_DIALOG_USER="$dir/folder"
for variable in WINCE_CALL_LOG WINCE_SCREEN_SHOT; do
  refused "FIFO $variable" "loader_wince: $variable $dir/fifo cannot be written: it is a FIFO, not a plain file" \
    "$variable=$dir/fifo"
done
for key in gps.feed accelerometer.feed; do
  printf '%s = fifo\n' "$key" >"$dir/$key.profile"
  refused "FIFO $key" "loader_wince: device profile $dir/$key.profile:1: $key: feed file $dir/fifo: is a FIFO" \
    WINCE_DEVICE="$dir/$key.profile"
done
printf 'gps.feed = /dev/zero\n' >"$dir/zero_feed.profile"
refused "/dev/zero feed" "gps.feed: feed file /dev/zero: is a character device" WINCE_DEVICE="$dir/zero_feed.profile"
head -c 2000000 /dev/zero | tr '\0' '#' | fold -w 100 >"$dir/big.profile"
refused "large profile" "loader_wince: device profile $dir/big.profile: is larger than 1048576 bytes" \
  WINCE_DEVICE="$dir/big.profile"

# ---- The profile's and the scenario's lines ----
{ printf 'leds = 3\nnetwork.host_name = '; head -c 100000 /dev/zero | tr '\0' 'h'; echo; } >"$dir/long.profile"
refused "long line" "loader_wince: device profile $dir/long.profile:2: the line is longer than 4096 bytes" \
  WINCE_DEVICE="$dir/long.profile"
check '[ ${#out} -lt 2000 ]' "long line" "the message has ${#out} characters"
for i in $(seq 300); do echo "network.name = host$i.test 10.0.0.$((i % 250 + 1))"; done >"$dir/names.profile"
refused "many names" "loader_wince: device profile $dir/names.profile:257: network.name: more than 256 lines" \
  WINCE_DEVICE="$dir/names.profile"
printf '0 91 13\n' >"$dir/north.feed"
printf 'gps.feed = north.feed\n' >"$dir/north.profile"
refused "latitude 91" "feed file $dir/north.feed line 1: \"0 91 13\" is not <ms> <latitude -90..90>" \
  WINCE_DEVICE="$dir/north.profile"
printf '\xef\xbb\xbfcontact = 25:Ada\n' >"$dir/bom.profile"
run_in "$dir/contacts" 120 WINCE_DEVICE="$dir/bom.profile"
expect_status 0 "byte-order mark"
expect_output "contact id 1 name Ada" "byte-order mark"

for step in "-5 key 0x26|the delay \"-5\" is not a count of 0..3600000 ms" \
  "100000000000000000000 key 0x26|the delay \"100000000000000000000\" is not a count" \
  "0 key 0xFFFFFFFF|\"0 key 0xFFFFFFFF\" is not <delay ms> key <virtual key 0x01..0xFE>" \
  "0 tap 99999 -99999|\"0 tap 99999 -99999\" is not <delay ms> tap <x 0..2047> <y 0..2047>"; do
  printf '0 wait n7qMainWndClass\n%s\n' "${step%%|*}" >"$dir/wrong.scenario"
  refused "scenario ${step%%|*}" "loader_wince: scenario $dir/wrong.scenario:2: ${step#*|}" \
    WINCE_SCENARIO="$dir/wrong.scenario"
done

# ---- Typed answers keep their UTF-8 ----
t="$dir/text"
wince_install "$t"
cp "$apps/text_input.n7q" "$t/"
printf '[N7Q]\nGameExecutable = text_input.n7q\n' >"$t/n7q.wqt"
printf 'type \xc3\xa9\xe2\x82\xac\npress 1\ntype 1\npress 1\n' >"$dir/answers.txt"
run_in "$t" 120 WINCE_DIALOG_USER="$dir/answers.txt"
expect_status 0 "UTF-8 answer"
expect_output "$(printf 'text_input: name Ada\xc3\xa9\xe2\x82\xac')" "UTF-8 answer"

# ---- A key at once after the program waits for input ----
k="$dir/keys"
wince_install "$k"
cp "$apps/key_log.n7q" "$k/"
printf '[N7Q]\nGameExecutable = key_log.n7q\n' >"$k/n7q.wqt"
printf '0 wait n7qMainWndClass\n0 idle n7qMainWndClass\n0 key 0x26\n2000 close n7qMainWndClass\n' >"$dir/idle.scenario"
for run in 1 2 3; do
  run_in "$k" 120 WINCE_SCENARIO="$dir/idle.scenario"
  expect_status 0 "idle, run $run"
  expect_output "key_log: key 10 down 1" "idle, run $run"
  expect_output "key_log: key 10 down 0" "idle, run $run"
done

# ---- The device's world: course and satellites, the connection's kind, the MP3 lookup ----
device_folder location 3
printf '3000 52.520008 13.404954 34 10 270\n4000 48.856613 2.352222 35 10 270\n' >"$dir/route.feed"
printf 'gps.feed = route.feed\n' >"$dir/location.profile"
run_in "$dir/location" 120 WINCE_DEVICE="$dir/location.profile"
expect_status 0 "course"
expect_output "location course 0 speed mm 5144" "course"
expect_output "location heading 270" "course"
expect_output "location gps data 0 in view 8" "course"
expect_output "location used 6 hdop tenths 12" "course"
expect_output "location satellite number 3 snr 44" "course"

device_folder world 6 "WinMobFindDSFilterByCodec = 1
"
printf 'ID3\0\0\0\0\0\0\0' >"$dir/world/tune.mp3"
run_in "$dir/world" 120
expect_status 0 "world"
expect_output "memory total mb 64 free mb 32" "world"
expect_output "network type 4" "world"
expect_output "audio play by lookup 0 error 0" "world"
expect_output "audio by lookup ended" "world"
printf 'memory.total_mb = 256\nnetwork.type = wifi\nmedia.mp3_source = 0\n' >"$dir/world.profile"
run_in "$dir/world" 120 WINCE_DEVICE="$dir/world.profile"
expect_status 0 "world of a profile"
expect_output "memory total mb 256 free mb 128" "world of a profile"
expect_output "network type 3" "world of a profile"
expect_output "audio play by lookup 1 error 1000" "world of a profile"

# A heap larger than the default device's memory starts only on a device that has it.
device_folder heap 2 "MemSize = 100000000
"
run_in "$dir/heap" 120
expect_output "MemSize 100000000 is more than the device's 67108864 bytes" "large heap"
expect_no_output "wince_device mode" "large heap"
printf 'memory.total_mb = 256\n' >"$dir/heap.profile"
run_in "$dir/heap" 120 WINCE_DEVICE="$dir/heap.profile"
expect_status 0 "large heap on a larger device"
expect_output "wince_device: done" "large heap on a larger device"

finish
