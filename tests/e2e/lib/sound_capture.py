#!/usr/bin/env python3
"""Measures a capture of the SDL disk audio driver (signed 16-bit little-endian samples).

sound_capture.py <file> <rate> <channels>: prints "frequency F rms R side S", where F is the
rising zero crossings per second of the left (or only) channel over the part that sounds, R
its RMS there, and S the RMS of left minus right (0 for mono)."""
import math
import struct
import sys


def main():
    path, rate, channels = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = open(path, "rb").read()
    count = len(data) // 2
    samples = struct.unpack("<%dh" % count, data[: count * 2])
    left = samples[0::channels]
    right = samples[1::channels] if channels == 2 else left
    loud = [i for i, s in enumerate(left) if abs(s) > 1000]
    if len(loud) < rate // 10:
        print("frequency 0 rms 0 side 0 (silent)")
        return
    first, last = loud[0], loud[-1]
    part = left[first : last + 1]
    rising = [i for i in range(1, len(part)) if part[i - 1] < 0 <= part[i]]
    frequency = (len(rising) - 1) * rate / (rising[-1] - rising[0]) if len(rising) > 1 else 0
    rms = math.sqrt(sum(s * s for s in part) / len(part))
    diff = [left[i] - right[i] for i in range(first, last + 1)]
    side = math.sqrt(sum(d * d for d in diff) / len(diff))
    # Gaps: the longest run of near-silence inside the sounding part, in ms.
    longest = run = 0
    for s in part:
        run = run + 1 if abs(s) < 200 else 0
        longest = max(longest, run)
    print("frequency %.1f rms %.0f side %.0f gap_ms %.0f" % (frequency, rms, side, longest * 1000.0 / rate))


main()
