#!/usr/bin/env python3
"""The longest gap in a capture of the SDL disk audio driver (signed 16-bit little-endian).

sound_gap.py <file> <rate> <channels>: prints the longest run of near-silence (below 200) in
ms on the left (or only) channel, between its first and last loud sample (above 1000); -1
when nothing sounds. sox measures level and frequency but has no measure of this."""
import struct
import sys


def main():
    path, rate, channels = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = open(path, "rb").read()
    count = len(data) // 2
    left = struct.unpack("<%dh" % count, data[: count * 2])[0::channels]
    loud = [i for i, s in enumerate(left) if abs(s) > 1000]
    if not loud:
        print(-1)
        return
    longest = run = 0
    for s in left[loud[0] : loud[-1] + 1]:
        run = run + 1 if abs(s) < 200 else 0
        longest = max(longest, run)
    print("%.0f" % (longest * 1000.0 / rate))


main()
