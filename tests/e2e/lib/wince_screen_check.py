#!/usr/bin/env python3
"""Checks the screens loader_wince saves as PNG.

wince_screen_check.py pattern <shot.png> <width> <height> <save prefix> [565|555]
    the shot is width x height and shows tests/apps/surface_pattern.c's 0x422 pattern upright:
    pixel (x, y) of the screen is the application's pixel (x, y), kept to 5, 6, 5 bits and
    widened to 8 by rounding, as a 16-bit 565 panel shows it (a 555 panel: 5 bits of green).
wince_screen_check.py same <shot.png> <screen.xwd> <save prefix>
    the shot equals Xvfb's screen (loader_linux's picture) pixel for pixel.
wince_screen_check.py window <screen.xwd> <shot.png> <save prefix>
    the X screen shows the shot at a whole scale s >= 1 from its top left corner (each shot
    pixel an s x s block); prints the scale.
wince_screen_check.py blank <shot.png>
    every pixel of the shot is black.

Prints "same" (exit 0) or how many pixels differ and the first (exit 1), saving the pictures
as <prefix>-*.png for a person to look at."""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.environ.get("N7Q_SOURCE_DIR", "."), "tools"))
import xwd_png  # noqa: E402


def read_png(path):
    """(width, height, rows of 8-bit RGB bytes) of an 8-bit RGB PNG, any filter."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG file" % path)
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        crc = struct.unpack_from(">I", data, at + 8 + length)[0]
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError("%s: chunk %r has a wrong CRC" % (path, kind))
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 2, 0):
        raise ValueError("%s: not 8-bit RGB without interlace" % path)
    raw = zlib.decompress(idat)
    stride = width * 3
    if len(raw) != (stride + 1) * height:
        raise ValueError("%s: %d bytes of rows, expected %d" % (path, len(raw), (stride + 1) * height))
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b, c = previous[i], previous[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def widen(value, bits):
    top = (1 << bits) - 1
    return (value * 255 + top // 2) // top


def pattern_rows(width, height, green_bits):
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            r, g, b = (x * 5) & 255, (y * 3) & 255, 200 if ((x >> 4) ^ (y >> 4)) & 1 else 40
            row += bytes((widen(r >> 3, 5), widen(g >> (8 - green_bits), green_bits), widen(b >> 3, 5)))
        rows.append(bytes(row))
    return rows


def compare(got, want, width, height, prefix, what):
    differ, first = 0, None
    for y in range(height):
        if got[y] == want[y]:
            continue
        for x in range(width):
            if got[y][3 * x:3 * x + 3] != want[y][3 * x:3 * x + 3]:
                differ += 1
                if first is None:
                    first = (x, y, got[y][3 * x:3 * x + 3].hex(), want[y][3 * x:3 * x + 3].hex())
    if differ == 0:
        print("same")
        return 0
    os.makedirs(os.path.dirname(prefix) or ".", exist_ok=True)
    xwd_png.write_png(prefix + "-shot.png", width, height, got)
    xwd_png.write_png(prefix + "-" + what + ".png", width, height, want)
    print("%d pixels differ, the first at %d,%d: %s, expected %s (saved %s-shot.png and %s-%s.png)"
          % (differ, first[0], first[1], first[2], first[3], prefix, prefix, what))
    return 1


def main():
    mode = sys.argv[1]
    if mode == "pattern":
        width, height, rows = read_png(sys.argv[2])
        want_w, want_h = int(sys.argv[3]), int(sys.argv[4])
        if (width, height) != (want_w, want_h):
            print("the shot is %d x %d, not %d x %d" % (width, height, want_w, want_h))
            return 1
        green_bits = 5 if len(sys.argv) > 6 and sys.argv[6] == "555" else 6
        return compare(rows, pattern_rows(width, height, green_bits), width, height, sys.argv[5], "expected")
    if mode == "same":
        width, height, rows = read_png(sys.argv[2])
        screen = xwd_png.read_xwd(sys.argv[3])
        if (width, height) != (screen.width, screen.height):
            print("the shot is %d x %d, loader_linux's screen %d x %d" % (width, height, screen.width, screen.height))
            return 1
        return compare(rows, xwd_png.rgb8(screen), width, height, sys.argv[4], "loader_linux")
    if mode == "window":
        screen = xwd_png.read_xwd(sys.argv[2])
        width, height, rows = read_png(sys.argv[3])
        scale = min(screen.width // width, screen.height // height)
        if scale < 1:
            print("the X screen (%d x %d) is smaller than the shot (%d x %d)" % (screen.width, screen.height, width, height))
            return 1
        shown = xwd_png.rgb8(screen)
        # The shot's pixels, each an s x s block, as the window must show them.
        got = [bytes(b for x in range(width) for b in shown[y * scale][3 * x * scale:3 * x * scale + 3])
               for y in range(height)]
        blocks = all(shown[y * scale + j][3 * x * scale:3 * (x + 1) * scale] == shown[y * scale][3 * x * scale:3 * x * scale + 3] * scale
                     for y in range(0, height, 7) for x in range(0, width, 7) for j in range(scale))
        if not blocks:
            print("the window's pixels are not whole %d x %d blocks" % (scale, scale))
            return 1
        result = compare(got, rows, width, height, sys.argv[4], "window")
        if result == 0:
            print("scale %d" % scale)
        return result
    if mode == "blank":
        width, height, rows = read_png(sys.argv[2])
        lit = sum(1 for row in rows for v in row if v)
        if lit:
            print("%d of %d colour values are not 0" % (lit, width * height * 3))
            return 1
        print("blank")
        return 0
    sys.exit("usage: see the file's comment")


if __name__ == "__main__":
    sys.exit(main())
