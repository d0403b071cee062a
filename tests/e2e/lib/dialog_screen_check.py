#!/usr/bin/env python3
"""Checks Xvfb's screen file while the error dialog of tests/apps/error_dialog is up on the
320 x 480 screen (choice set 2, "Disk full", text scale 1, keys Ok and Clr) and keeps it.

dialog_screen_check.py <screen.xwd> <out.png> [text]

Writes the screen as <out.png> and prints "same" (exit 0), or the points that differ (exit 1).
With "text": the screen before the dialog instead, where the application drew "Hi" in green
with the debug font at (0, 0) on its black surface.
The points follow the dialog's layout (tests/host/error_dialog_test.cpp works it out): the
grey surface, the white edge left of and above the box, the dark box, the title's first pixel
in 8080ff, the text's in white, and the three answer boxes in red (the pointer is not held)."""
import os
import sys

sys.path.insert(0, os.path.join(os.environ.get("N7Q_SOURCE_DIR", "."), "tools"))
import xwd_png  # noqa: E402

GREY, WHITE, DARK, RED = (128, 128, 128), (255, 255, 255), (20, 20, 20), (255, 0, 0)
POINTS = [
    ((0, 0), GREY, "surface corner"),
    ((319, 479), GREY, "far corner"),
    ((57, 240), WHITE, "edge left of the box"),
    ((150, 213), WHITE, "edge above the box"),
    ((60, 216), DARK, "box"),
    ((260, 263), DARK, "box's far corner"),
    ((261, 264), GREY, "past the box"),
    ((143, 217), (128, 128, 255), "title E"),
    ((62, 235), WHITE, "text D"),
    ((100, 256), RED, "box Clr-Ignore"),
    ((150, 256), RED, "box Ok-Stop"),
    ((200, 256), RED, "box Other-Cont"),
    ((134, 260), DARK, "between two boxes"),
]
GREEN, BLACK = (0, 255, 0), (0, 0, 0)
# "H" is #...# on its first rows (pixels 1 and 5 of its cell), "i" has its dot at pixel 3 of
# the second cell on row 0 and nothing on row 1.
TEXT_POINTS = [
    ((1, 0), GREEN, "H, left stroke"),
    ((5, 0), GREEN, "H, right stroke"),
    ((3, 0), BLACK, "inside H"),
    ((1, 2), GREEN, "H, bar"),
    ((3, 2), GREEN, "H, bar middle"),
    ((9, 0), GREEN, "dot of i"),
    ((9, 1), BLACK, "under the dot of i"),
    ((0, 0), BLACK, "the cell's gap column"),
    ((100, 100), BLACK, "the rest of the surface"),
]
# The screen keeps 5 or 6 bits of a channel at depth 16.
TOLERANCE = 9


def main():
    screen = xwd_png.read_xwd(sys.argv[1])
    rows = xwd_png.rgb8(screen)
    xwd_png.write_png(sys.argv[2], screen.width, screen.height, rows)
    if (screen.width, screen.height) != (320, 480):
        print("screen is %d x %d, not 320 x 480" % (screen.width, screen.height))
        return 1
    wrong = []
    points = TEXT_POINTS if len(sys.argv) > 3 and sys.argv[3] == "text" else POINTS
    for (x, y), want, what in points:
        got = tuple(rows[y][3 * x:3 * x + 3])
        if any(abs(g - w) > TOLERANCE for g, w in zip(got, want)):
            wrong.append("%s at (%d, %d): %s, expected %s" % (what, x, y, got, want))
    if wrong:
        print("; ".join(wrong))
        return 1
    print("same")
    return 0


if __name__ == "__main__":
    sys.exit(main())
