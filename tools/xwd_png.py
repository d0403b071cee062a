#!/usr/bin/env python3
"""Reads an X window dump (the screen file Xvfb keeps with -fbdir) and writes it as a PNG.

xwd_png.py <screen.xwd> <out.png>

Used as a module: read_xwd(path) -> Screen, rgb8(screen) -> 8-bit RGB rows, write_png(path,
width, height, rgb)."""
import struct
import sys
import zlib


class Screen:
    """width, height, the raw pixel values row by row (ints), and the channel masks."""

    def __init__(self, width, height, pixels, masks):
        self.width, self.height, self.pixels, self.masks = width, height, pixels, masks


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack_from(">25I", data, 0)
    header_size, version = fields[0], fields[1]
    if version != 7:
        raise ValueError("%s: not an XWD version 7 file" % path)
    width, height, byte_order = fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    masks = fields[14:17]
    colours = fields[19]
    if bits_per_pixel not in (16, 32):
        raise ValueError("%s: %d bits per pixel not read" % (path, bits_per_pixel))
    start = header_size + colours * 12
    step = bits_per_pixel // 8
    code = ("<" if byte_order == 0 else ">") + ("H" if step == 2 else "I") * width
    if len(data) < start + bytes_per_line * height:
        raise ValueError("%s: shorter than its pixels" % path)
    pixels = [struct.unpack_from(code, data, start + y * bytes_per_line) for y in range(height)]
    return Screen(width, height, pixels, masks)


def channel_layout(mask):
    """(shift, bits) of one channel mask."""
    shift = (mask & -mask).bit_length() - 1 if mask else 0
    return shift, bin(mask).count("1")


def rgb8(screen):
    """The screen as rows of 8-bit r, g, b bytes (narrow channels widened by repeating bits)."""
    layouts = [channel_layout(m) for m in screen.masks]
    tables = []
    for shift, bits in layouts:
        top = (1 << bits) - 1
        tables.append([(v * 255 + top // 2) // top if top else 0 for v in range(top + 1)])
    rows = []
    for row in screen.pixels:
        out = bytearray()
        for v in row:
            for (shift, bits), table in zip(layouts, tables):
                out.append(table[(v >> shift) & ((1 << bits) - 1)])
        rows.append(bytes(out))
    return rows


def write_png(path, width, height, rows):
    """rows: height byte strings of width * 3 bytes (8-bit RGB)."""

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rows[:height])
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: xwd_png.py <screen.xwd> <out.png>")
    screen = read_xwd(sys.argv[1])
    write_png(sys.argv[2], screen.width, screen.height, rgb8(screen))


if __name__ == "__main__":
    main()
