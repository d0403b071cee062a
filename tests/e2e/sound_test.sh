#!/usr/bin/env bash
# Sound through SDL's disk audio driver: an image plays a 440 Hz sine made at 11000 Hz; the
# capture's frequency, RMS, stereo sides, master volume and a stop callback's chain.
source "$(dirname "$0")/lib/common.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
measure="$(dirname "$0")/lib/sound_capture.py"
dir=$(work_dir)
trap 'rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

# The sine's own RMS: 16000 / sqrt(2) over its 25 samples.
input_rms=11313

# play <name> <channels> [settings...]: runs the image with those settings, capturing to a
# file; sets $freq, $rms, $side and $gap from the capture.
play() {
  local name=$1 channels=$2
  shift 2
  local d="$dir/$name"
  mkdir -p "$d"
  cp "$apps/sound_sine.n7q" "$d/"
  printf '[N7Q]\nGameExecutable = sound_sine.n7q\n' >"$d/n7q.wqt"
  for setting in "$@"; do printf '%s\n' "$setting" >>"$d/n7q.wqt"; done
  run_loader "$d" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$d/capture.raw" SDL_DISKAUDIODELAY=20
  read -r _ freq _ rms _ side _ gap < <(python3 "$measure" "$d/capture.raw" 22050 "$channels")
  echo "$name: $freq Hz, RMS $rms, left - right RMS $side, longest gap $gap ms"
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
