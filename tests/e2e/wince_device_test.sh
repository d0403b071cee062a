#!/usr/bin/env bash
# loader_wince as a whole device, seen from outside: each run starts the program from
# another folder than its own (it finds its folder from its executable) on the default
# device or on a profile the test writes (WINCE_DEVICE), and checks what the image printed,
# the call log and the LED record. Audio plays, pauses, resumes and ends by the lengths the
# profile gives its files; a movie plays and ends, a JPEG still is shown; the contacts the
# profile holds are listed, one is created and one deleted; location fixes of a feed arrive
# as events; vibration goes on and off on the vibrator LED; accelerometer readings come from
# a feed; a wrong profile stops the start naming its file, line and key; a deeper install
# folder is the data folder; the call log keeps the last calls asked for or streams every
# call. The socket runs are in wince_device_net_test.sh.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$dir"' EXIT

# device_folder <name> <mode> [data folder below it]: the program's own folder with the image
# and its configuration in the data folder; echoes the data folder.
device_folder() {
  local d="$dir/$1" data="$dir/$1${3:+/$3}"
  wince_install "$d"
  mkdir -p "$data"
  cp "$apps/wince_device.n7q" "$data/"
  printf '[N7Q]\nGameExecutable = wince_device.n7q\nAccelDampingFactor = 0\n[Device]\nmode = %s\n' "$2" \
    >"$data/n7q.wqt"
  echo "$data"
}

# run_device <program folder> [env assignments...]: started from the work folder's parent, not
# its own; sets $out and $status.
run_device() {
  local d=$1
  shift
  out=$(cd "$dir/.." && env "$@" timeout -k 5 120 qemu-arm -L "$N7Q_CONSOLE_OVERLAY" "$d/loader_wince" </dev/null 2>&1)
  status=$?
}

# expect_order <name> <text>...: the texts come in this order in the output.
expect_order() {
  local name=$1 at=0 n
  shift
  for text in "$@"; do
    checks=$((checks + 1))
    n=$(tail -n +$((at + 1)) <<<"$out" | grep -nF -m1 -- "$text" | cut -d: -f1)
    if [ -z "$n" ]; then
      echo "FAIL [$name]: no \"$text\" after line $at"
      echo "$out" | sed 's/^/    | /'
      failures=$((failures + 1))
      return
    fi
    at=$((at + n))
  done
}

# ---- Media ----
d=$(device_folder media 1)
must_be_inside "$d"
printf 'ID3\0\0\0\0\0\0\0' >"$d/tune.mp3"
cp "$d/tune.mp3" "$d/long.mp3"
cp "$d/tune.mp3" "$d/bad.mp3"
printf 'not a picture' >"$d/fake.jpg"
python3 - "$d" <<'PY' || exit 1
import struct, sys
folder = sys.argv[1]
box = lambda kind, body: struct.pack(">I", 8 + len(body)) + kind + body
# An MP4 movie: its brands, media data to step over, and one MPEG-4 video track whose header
# says 320x180.
tkhd = bytearray(84)
tkhd[76:84] = struct.pack(">II", 320 << 16, 180 << 16)
stsd = box(b"stsd", struct.pack(">II", 0, 1) + struct.pack(">I", 16) + b"mp4v" + bytes(8))
track = box(b"trak", box(b"tkhd", bytes(tkhd)) + box(b"mdia", box(b"minf", box(b"stbl", stsd))))
movie = box(b"ftyp", b"isom\0\0\0\0isommp41") + box(b"mdat", b"\x55" * 64) + box(b"moov", track)
open(folder + "/clip.mp4", "wb").write(movie)
# A JPEG's start and end of image around an application segment.
open(folder + "/photo.jpg", "wb").write(b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9")
PY
cat >"$dir/media.profile" <<'EOF'
# The media of the test: audio plays ten minutes unless a file has a length of its own, one
# file fails, the movie's length.
media.audio_ms = 600000
media.length = \tune.mp3 1500
media.fail = \bad.mp3
media.video_ms = 1200
EOF
run_device "$dir/media" WINCE_DEVICE="$dir/media.profile" WINCE_CALL_LOG="$dir/media.calls"
calls="$dir/media.calls"
expect_status 0 "media"
expect_order "audio" "audio play 0 status 1" "audio pause 0 status 2" \
  "audio position held 1 position below length 1" "audio resume 0 status 1" "audio event 2 status 0" \
  "audio ended status 0" "audio play long 0" "audio long still playing 1 ended 0" "audio stopped status 0"
expect_output "audio play failing 1 error 1000" "a file the profile makes fail"
expect_output "audio play missing 1 error" "a missing file"
expect_order "video" "video event 0 status 1" "video play 0 status 1" "video pause 0 status 2" \
  "video resume 0 status 1" "video event 2 status 0" "video ended status 0"
expect_order "still" "still show 0 started 1" "still not a picture 1"
expect_output "wince_device: done" "media"
check 'grep -qx "IVideoWindow::SetWindowPosition 0 28 f0 b4" "$calls"' "video window" \
  "no video window at the requested place: $(grep 'SetWindowPosition' "$calls")"
check '[ "$(grep -c "^IGraphBuilder::RenderFile" "$calls")" -ge 4 ]' "media" "the files were not rendered"
check 'grep -A20 "^IImagingFactory::CreateImageFromFile" "$calls" | grep -q "^IImage::Draw"' "still" \
  "the picture was not drawn: $(grep -E '^(IImaging|IImage)' "$calls")"

# ---- Contacts ----
d=$(device_folder contacts 2)
must_be_inside "$d"
cat >"$dir/contacts.profile" <<'EOF'
contact = 25:Ada; 26:Lovelace
contact = 25:Charles; 26:Babbage
EOF
run_device "$dir/contacts" WINCE_DEVICE="$dir/contacts.profile"
expect_status 0 "contacts"
expect_order "contacts" "contacts table 0 available 1" "contact writable -1 1 15 1" "contact writable 0 0 1 1" "contacts 2" "contact id 1 name Ada Lovelace" \
  "contact id 2 name Charles Babbage" "contact created 1 set 0" "contact set last 0" "contacts 3" \
  "contact id 3 name Grace Hopper" "contact deleted 0 again 1" "contacts 2" "contact id 2 name Charles Babbage" \
  "contact id 3 name Grace Hopper" "wince_device: done"
run_device "$dir/contacts"
expect_output "contacts 0" "the default device's empty address book"

# ---- The call log: the last calls kept, or every call streamed ----
run_device "$dir/contacts" WINCE_CALL_LOG="$dir/last.calls" WINCE_CALL_LOG_LIMIT=50
expect_status 0 "call log kept"
read -r mark dropped rest <<<"$(head -1 "$dir/last.calls")"
check '[ "$mark $rest" = "# earlier calls dropped" ] && [ "$dropped" -gt 0 ]' "call log kept" \
  "no count of dropped calls: $(head -1 "$dir/last.calls")"
check '[ "$(wc -l <"$dir/last.calls")" = 51 ]' "call log kept" "$(wc -l <"$dir/last.calls") lines, not 50 calls"
run_device "$dir/contacts" WINCE_CALL_LOG="$dir/all.calls" WINCE_CALL_LOG_STREAM=1
expect_status 0 "call log streamed"
check '[ "$(head -3 "$dir/all.calls")" = "$(printf "GetModuleHandleW\nGetModuleFileNameW 0 100\nCreateMutexW 1")" ]' \
  "call log streamed" "the stream does not start with the first calls: $(head -3 "$dir/all.calls")"
check '[ "$(wc -l <"$dir/all.calls")" -gt 50 ] && ! grep -q "^#" "$dir/all.calls"' "call log streamed" \
  "the stream has $(wc -l <"$dir/all.calls") calls, or a count of dropped ones"
check '[ "$(tail -1 "$dir/all.calls")" = "$(tail -1 "$dir/last.calls")" ]' "call log streamed" \
  "the two logs end differently: $(tail -1 "$dir/all.calls") / $(tail -1 "$dir/last.calls")"
run_device "$dir/contacts" WINCE_CALL_LOG="$dir/x.calls" WINCE_CALL_LOG_LIMIT=0
expect_status 1 "call log limit"
expect_output "WINCE_CALL_LOG_LIMIT 0 is not a count of 1..67108864" "call log limit"

# ---- Location ----
d=$(device_folder location 3)
must_be_inside "$d"
printf '# ms latitude longitude altitude\n3000 52.520008 13.404954 34\n4000 48.856613 2.352222 35\n' >"$dir/route.feed"
printf 'gps.feed = route.feed\n' >"$dir/location.profile"
run_device "$dir/location" WINCE_DEVICE="$dir/location.profile"
expect_status 0 "location"
expect_order "location" "location table 0" "location register 0" "location get before start 1" \
  "location start 0" "fix latitude micro 52520008 longitude micro 13404954" "fix altitude 34 time set 1" \
  "fix latitude micro 48856613 longitude micro 2352222" "fix altitude 35 time set 1" \
  "location get 0 latitude micro 48856613" "location position valid 1" "location stop 0"
expect_no_output "gave up" "location"
run_device "$dir/location"
expect_output "gave up waiting for two fixes" "the default device has no fix"

# ---- Vibration and the accelerometer ----
d=$(device_folder sensors 4)
must_be_inside "$d"
printf '# ms x y z (g)\n0 0 0 1\n3000 0.5 0 0.5\n4000 0.25 -0.5 0.75\n' >"$dir/tilt.feed"
printf 'accelerometer.feed = tilt.feed\n' >"$dir/sensors.profile"
run_device "$dir/sensors" WINCE_DEVICE="$dir/sensors.profile" WINCE_LED_LOG="$dir/leds.log" \
  WINCE_CALL_LOG="$dir/sensors.calls"
expect_status 0 "sensors"
expect_order "vibration" "vibra available 1" "vibra vibrate 0" "vibra vibrate long 0" "vibra stopped"
expect_order "accelerometer" "accel available 1 start 0" "accel 0 0 -1000" "accel 500 0 -500" "accel 250 500 -750"
# The vibrator is the last of the default device's two LEDs: on, off by its time, on, off by
# the stop (and off again at the end); nothing on the other LED or the shell's motor.
leds=$(cut -d' ' -f1-3 "$dir/leds.log" 2>/dev/null)
check '[ "$(head -4 <<<"$leds")" = "$(printf "led 1 %s\n" 1 0 1 0)" ] && ! tail -n +5 <<<"$leds" | grep -qv "^led 1 0$"' \
  "LED record" "the vibrator LED's record: $leds"
read -r _ _ _ on1 <<<"$(sed -n 1p "$dir/leds.log")"
read -r _ _ _ off1 <<<"$(sed -n 2p "$dir/leds.log")"
check '[ $((off1 - on1)) -ge 200 ]' "LED record" "the first vibration ended before its 200 ms: $on1 $off1"
run_device "$dir/sensors" WINCE_LED_LOG="$dir/leds_default.log"
expect_order "default accelerometer" "accel available 1 start 0" "accel 0 0 -1000"

# ---- The profile's errors and the install folder ----
printf 'leds = 2\nscreen = 240x0\n' >"$dir/wrong.profile"
run_device "$dir/contacts" WINCE_DEVICE="$dir/wrong.profile"
expect_status 1 "wrong profile"
expect_output "loader_wince: device profile $dir/wrong.profile:2: screen: value \"240x0\"" "wrong profile"
expect_no_output "wince_device mode" "wrong profile"
run_device "$dir/contacts" WINCE_DEVICE="$dir/none.profile"
expect_status 1 "missing profile"
expect_output "loader_wince: device profile $dir/none.profile: cannot be read" "missing profile"

d=$(device_folder installed 2 "Program Files/Game")
must_be_inside "$d"
printf 'install.folder = \\Program Files\\Game\ncontact = 25:Ada\n' >"$dir/installed.profile"
run_device "$dir/installed" WINCE_DEVICE="$dir/installed.profile" WINCE_CALL_LOG="$dir/installed.calls"
expect_status 0 "install folder"
expect_output "contact id 1 name Ada" "install folder"
expect_output "wince_device: done" "install folder"
check '[ ! -e "$dir/installed/n7q.wqt" ]' "install folder" "the configuration is not where the test put it"

finish
