#!/usr/bin/env bash
# Media files made by ffmpeg and sox, a fraction of a second each, added to the media probe's
# seeds at test time: media_seeds.sh <seed folder> <out folder> <fuzz program> [driver args].
set -eu
seeds=$1 out=$2 fuzz=$3
shift 3
# The folder is emptied first: it must be one of the build's, never / or a relative name.
case $out in
  /?*/?*) ;;
  *) echo "media_seeds.sh: \"$out\" is no folder of the build's"; exit 1 ;;
esac
rm -rf "$out"
mkdir -p "$out"
cp "$seeds"/* "$out"/
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
video=(-f lavfi -i testsrc=s=176x144:d=0.2:r=10 -f lavfi -i sine=f=440:d=0.2)
ff -f lavfi -i sine=f=440:d=0.2 -c:a libmp3lame -b:a 64k id3.mp3
ff -f lavfi -i sine=f=440:d=0.2 -c:a aac -f adts adts.aac
ff -f lavfi -i sine=f=440:d=0.2 -c:a aac audio.m4a
sox -n -r 8000 -c 1 tone.wav synth 0.2 sine 440
ff "${video[@]}" -c:v libx264 -c:a aac -shortest avc.mp4
ff "${video[@]}" -c:v libx264 -c:a aac -shortest -movflags +faststart avc_faststart.mp4
ff "${video[@]}" -c:v mpeg4 -c:a aac -shortest mp4v.mp4
ff "${video[@]}" -c:v h263 -c:a aac -ac 1 -ar 8000 -shortest s263.3gp
ff -f lavfi -i testsrc=s=64x48 -frames:v 1 still.jpg
ff -f lavfi -i testsrc=s=64x48:d=0.2:r=10 -c:v flv1 -an flash.swf
exec "$fuzz" "$out" "$@"
