#!/usr/bin/env bash
# Sound through SDL's disk audio driver: an image plays a 440 Hz sine made by sox at 11000 Hz;
# sox measures the capture's frequency, RMS and stereo sides; the master volume and a stop
# callback's chain.
source "$(dirname "$0")/lib/common.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
gap_script="$(dirname "$0")/lib/sound_gap.py"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

# raw <rate> <channels>: sox's options for the signed 16-bit little-endian samples the image
# reads and the disk driver writes.
raw() { echo "-t raw -r $1 -e signed-integer -b 16 -c $2 -L"; }

# measure <file> <rate> <channels> [effects...]: sets $freq to sox's rough frequency, $rms to
# the RMS and $peak to the largest magnitude, in sample units (sox gives fractions of full
# scale, to six places: one unit shows in the peak, while a few in a second vanish from the
# RMS).
measure() {
  local file=$1 rate=$2 channels=$3 report
  shift 3
  # shellcheck disable=SC2046
  report=$(sox -V1 $(raw "$rate" "$channels") "$file" -n "$@" stat 2>&1)
  freq=$(awk '/^Rough +frequency:/ { print $3 }' <<<"$report")
  rms=$(awk '/^RMS +amplitude:/ { printf "%.2f", $3 * 32768 }' <<<"$report")
  peak=$(awk '/^(Maximum|Minimum) +amplitude:/ { v = $3 < 0 ? -$3 : $3; if (v > p) p = v }
              END { printf "%.0f", p * 32768 }' <<<"$report")
  [ -n "$freq" ] && [ -n "$rms" ] || { echo "sox stat of $file: $report"; freq=0 rms=-1 peak=-1; }
}

# One period of the sine at 11000 Hz (25 samples make 440 Hz), peak 16000, no dither; the
# image loops it.
# shellcheck disable=SC2046
sox -V1 -D -r 11000 -n $(raw 11000 1) "$dir/sine.raw" synth 25s sine 440 vol 0.48828125 || exit 1
measure "$dir/sine.raw" 11000 1
input_rms=${rms%.*}
echo "input: $(($(stat -c %s "$dir/sine.raw") / 2)) samples, RMS $input_rms"

# The sounding part of a capture: leading and trailing silence trimmed.
trimmed=(silence 1 1 1% reverse silence 1 1 1% reverse)

# play <name> <channels> [settings...]: runs the image with those settings, capturing to a
# file; sets $freq and $rms of the (left) channel, $side and $side_peak (the RMS and peak of
# left minus right) and $gap (the longest silence inside the sound, ms) from the capture.
play() {
  local name=$1 channels=$2
  shift 2
  local d="$dir/$name"
  mkdir -p "$d"
  cp "$apps/sound_sine.n7q" "$dir/sine.raw" "$d/"
  printf '[N7Q]\nGameExecutable = sound_sine.n7q\n' >"$d/n7q.wqt"
  for setting in "$@"; do printf '%s\n' "$setting" >>"$d/n7q.wqt"; done
  run_loader "$d" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$d/capture.raw" SDL_DISKAUDIODELAY=20
  side=0 side_peak=0
  if [ "$channels" -eq 2 ]; then
    measure "$d/capture.raw" 22050 2 remix 1,2v-1
    side=$rms side_peak=$peak
    measure "$d/capture.raw" 22050 2 remix 1 "${trimmed[@]}"
  else
    measure "$d/capture.raw" 22050 1 "${trimmed[@]}"
  fi
  gap=$(python3 "$gap_script" "$d/capture.raw" 22050 "$channels")
  echo "$name: $freq Hz, RMS $rms, left - right RMS $side peak $side_peak, longest gap $gap ms"
}

# within <value> <low> <high> <what>
within() {
  checks=$((checks + 1))
  if ! awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; then
    echo "FAIL [$4]: $1 outside $2 .. $3"
    echo "$out" | sed 's/^/    | /'
    failures=$((failures + 1))
  fi
}

# Mono at 22050 Hz: the rate factor 0x100000 / 22050 = 47 plays 11000 Hz data 1.2% flat.
play mono 1
expect_status 9 "mono"
expect_output "sound_sine: sine samples 25" "mono"
expect_output "sound_sine: output rate 22050" "mono"
expect_output "sound_sine: play 0" "mono"
expect_output "sound_sine: playing 1" "mono"
within "$freq" 432 438 "mono frequency"
within "$rms" $((input_rms * 97 / 100)) $((input_rms * 101 / 100)) "mono RMS"
within "$gap" 0 1 "mono gaps (ms)"

# Stereo: a mono channel plays the same on both sides, so left minus right is silence.
play stereo 2 "StereoSound = 1"
expect_status 9 "stereo"
expect_output "sound_sine: stereo 1" "stereo"
within "$freq" 432 438 "stereo frequency"
within "$rms" $((input_rms * 97 / 100)) $((input_rms * 101 / 100)) "stereo RMS"
within "$side" 0 0 "stereo left - right RMS"
within "$side_peak" 0 0 "stereo left - right peak"

# Master volume 128 halves the RMS.
play half 1 "SoundVolumeDefault = 128"
expect_status 9 "volume 128"
within "$rms" $((input_rms * 97 / 200)) $((input_rms * 101 / 200)) "volume 128 RMS"

# A one-shot whose stop callback (on the audio thread) plays it again: no stall, no gap, at
# master volume 200 (which asks the image for the chain).
play chain 1 "SoundVolumeDefault = 200"
expect_status 9 "chain"
expect_output "sound_sine: register 0" "chain"
expect_output "sound_sine: chain stops above 2 1" "chain"
within "$freq" 432 438 "chain frequency"
within "$rms" $((input_rms * 200 * 97 / 25600)) $((input_rms * 200 * 101 / 25600)) "chain RMS"
within "$gap" 0 1 "chain gaps (ms)"

finish
