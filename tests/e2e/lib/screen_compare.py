#!/usr/bin/env python3
"""Compares Xvfb's screen file with the picture tests/apps/surface_pattern.c must give.

screen_compare.py <screen.xwd> <app type> <direction> <doubled 0|1> <save prefix>
screen_compare.py <screen.xwd> blank

Prints "same" (exit 0), or how many pixels differ and the first of them (exit 1), saving
<prefix>-screen.png and <prefix>-expected.png. "blank" checks that every pixel is 0 (exit 1
otherwise).

The expected screen pixel at (X, Y) of the 320 x 480 screen: halved to (X >> 1, Y >> 1) when
doubled; then the application pixel that the blit rotation (direction; the device is not
turned) brings there: 0 (x, y), 1 (y, H-1-x), 2 (W-1-x, H-1-y), 3 (W-1-y, x) of a W x H
application surface; its colour as the application packed it (0x422 keeps the top 5, 6, 5
bits, 0x445 all 8), then as the screen's channel masks keep it."""
import os
import sys

sys.path.insert(0, os.path.join(os.environ.get("N7Q_SOURCE_DIR", "."), "tools"))
import xwd_png  # noqa: E402

SCREEN_W, SCREEN_H = 320, 480


def pattern(x, y):
    b = 200 if ((x >> 4) ^ (y >> 4)) & 1 else 40
    return (x * 5) & 255, (y * 3) & 255, b


def kept_by_type(app_type, rgb):
    if app_type == 0x422:
        r, g, b = rgb
        return r & 0xF8, g & 0xFC, b & 0xF8
    return rgb


def expected_values(screen, app_type, direction, doubled):
    layouts = [xwd_png.channel_layout(m) for m in screen.masks]
    device_w, device_h = (SCREEN_W >> 1, SCREEN_H >> 1) if doubled else (SCREEN_W, SCREEN_H)
    turned = direction & 1
    w, h = (device_h, device_w) if turned else (device_w, device_h)
    rows = []
    for Y in range(SCREEN_H):
        row = []
        for X in range(SCREEN_W):
            x, y = (X >> 1, Y >> 1) if doubled else (X, Y)
            sx, sy = [(x, y), (y, h - 1 - x), (w - 1 - x, h - 1 - y), (w - 1 - y, x)][direction & 3]
            value = 0
            for c, (shift, bits) in zip(kept_by_type(app_type, pattern(sx, sy)), layouts):
                value |= (c >> (8 - bits)) << shift
            row.append(value)
        rows.append(row)
    return rows


def main():
    screen = xwd_png.read_xwd(sys.argv[1])
    if (screen.width, screen.height) != (SCREEN_W, SCREEN_H):
        print("screen is %d x %d, not %d x %d" % (screen.width, screen.height, SCREEN_W, SCREEN_H))
        return 1
    keep = screen.masks[0] | screen.masks[1] | screen.masks[2]
    if sys.argv[2] == "blank":
        lit = sum(1 for row in screen.pixels for v in row if v & keep)
        print("blank" if lit == 0 else "%d pixels lit" % lit)
        return 0 if lit == 0 else 1
    app_type, direction, doubled, prefix = int(sys.argv[2], 0), int(sys.argv[3]), sys.argv[4] == "1", sys.argv[5]
    want = expected_values(screen, app_type, direction, doubled)
    differ, first = 0, None
    for y in range(SCREEN_H):
        for x in range(SCREEN_W):
            if (screen.pixels[y][x] & keep) != want[y][x]:
                differ += 1
                if first is None:
                    first = (x, y, screen.pixels[y][x] & keep, want[y][x])
    if differ == 0:
        print("same")
        return 0
    os.makedirs(os.path.dirname(prefix) or ".", exist_ok=True)
    xwd_png.write_png(prefix + "-screen.png", SCREEN_W, SCREEN_H, xwd_png.rgb8(screen))
    expected = xwd_png.Screen(SCREEN_W, SCREEN_H, want, screen.masks)
    xwd_png.write_png(prefix + "-expected.png", SCREEN_W, SCREEN_H, xwd_png.rgb8(expected))
    x, y, got, value = first
    print("%d pixels differ, the first at %d,%d: 0x%x, expected 0x%x (saved %s-screen.png and %s-expected.png)"
          % (differ, x, y, got, value, prefix, prefix))
    return 1


sys.exit(main())
