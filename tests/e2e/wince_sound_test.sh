#!/usr/bin/env bash
# Sound through loader_wince's waveOut output on the layer's real clock: an image plays a
# 440 Hz sine made by sox at 11000 Hz for 1.5 s; the wave device's capture (WINCE_WAVE_CAPTURE)
# is 16-bit mono at 22050 Hz and holds the tone at its frequency, counted by zero crossings.
# With every played sample marked (WINCE_WAVE_MARK), playing a marked one is an underrun: the
# first 100 ms play the just-queued ring before the refill thread starts, and after 150 ms
# the refill stays ahead of the device.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wince.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT

# One period of the sine at 11000 Hz (25 samples make 440 Hz), peak 16000; the image loops it.
sox -V1 -D -r 11000 -n -t raw -r 11000 -e signed-integer -b 16 -c 1 -L "$dir/sine.raw" \
  synth 25s sine 440 vol 0.48828125 || exit 1

d="$dir/data"
wince_install "$d"
cp "$apps/sound_sine.n7q" "$dir/sine.raw" "$d/"
printf '[N7Q]\nGameExecutable = sound_sine.n7q\n' >"$d/n7q.wqt"
LOADER="$d/loader_wince"
run_loader "$d" WINCE_WAVE_CAPTURE="$dir/capture.wav" WINCE_WAVE_MARK=1
expect_status 0 "run"
expect_output "sound_sine: sine samples 25" "run"
expect_output "sound_sine: output rate 22050" "run"
expect_output "sound_sine: stereo 0" "run"
expect_output "sound_sine: play 0" "run"
expect_output "sound_sine: playing 1" "run"
check '[ -s "$dir/capture.wav" ]' "capture" "no capture written"

# format, sounding seconds, frequency by rising zero crossings over the sounding part
report=$(python3 - "$dir/capture.wav" <<'PY'
import sys, wave, array
w = wave.open(sys.argv[1])
fmt = "%d %d %d" % (w.getnchannels(), w.getsampwidth() * 8, w.getframerate())
s = array.array("h", w.readframes(w.getnframes()))
# The marks (-32768) of the samples played before the first refill are not the tone.
loud = [i for i, v in enumerate(s) if abs(v) > 1000 and v != -32768]
if not loud:
    print(fmt, 0, 0)
    sys.exit()
a, b = loud[0], loud[-1]
rising = sum(1 for i in range(a + 1, b + 1) if s[i - 1] < 0 <= s[i])
seconds = (b - a) / w.getframerate()
print(fmt, "%.3f" % seconds, "%.1f" % (rising / seconds if seconds else 0))
PY
)
read -r channels bits rate seconds freq <<<"$report"
echo "capture: $channels channel(s), $bits bits, $rate Hz; sounding $seconds s at $freq Hz"
echo "wave device: $(cat "$dir/capture.wav.txt" 2>/dev/null)"
check '[ "$channels $bits $rate" = "1 16 22050" ]' "format" "capture format $channels $bits $rate"
# The rate factor 0x100000 / 22050 = 47 plays 11000 Hz data 1.2% flat: 434.8 Hz.
check 'awk -v f="$freq" "BEGIN { exit !(f >= 432 && f <= 438) }"' "frequency" "$freq Hz"
check 'awk -v t="$seconds" "BEGIN { exit !(t >= 1.2 && t <= 2.5) }"' "duration" "$seconds s"
read -r _ count _ first _ last _ played <"$dir/capture.wav.txt"
# 150 ms of frames at 22050 Hz.
check '[ "$count" -eq 0 ] || [ "$last" -lt 3307 ]' "underruns" \
  "$count underruns, the last at frame $last (first $first) of $played"
check '[ "$count" -gt 0 ]' "marking" "the 100 ms before the first refill showed no underrun"

finish
