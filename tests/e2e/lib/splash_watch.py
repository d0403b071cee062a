#!/usr/bin/env python3
"""Watches a loader run under Xvfb for its splash screen.

splash_watch.py <screen.xwd> <loader output> <r> <g> <b> <minimum ms> <save prefix>

Polls Xvfb's screen file and the loader's output until the output says "splash_entry: entry"
(or 60 s pass). Passes (exit 0) when the whole screen showed the colour (each channel within
8 of it) before the entry ran, and the entry ran no sooner than the minimum time less the
polling margin after the colour was first seen. On failure says why and keeps the last
screen as <prefix>-screen.png."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.environ.get("N7Q_SOURCE_DIR", "."), "tools"))
import xwd_png  # noqa: E402

MARGIN_MS = 300
STEP_S = 0.02


def all_colour(path, want):
    try:
        screen = xwd_png.read_xwd(path)
    except (OSError, ValueError):
        return False, None
    rows = xwd_png.rgb8(screen)
    for row in rows:
        for i in range(0, len(row), 3):
            if any(abs(row[i + c] - want[c]) > 8 for c in range(3)):
                return False, screen
    return True, screen


def main():
    screen_path, out_path = sys.argv[1], sys.argv[2]
    want = [int(v) for v in sys.argv[3:6]]
    minimum, prefix = int(sys.argv[6]), sys.argv[7]
    seen_at = None
    last = None
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        with open(out_path, errors="replace") as f:
            entered = "splash_entry: entry" in f.read()
        now = time.monotonic()
        if entered:
            break
        if seen_at is None:
            ok, last = all_colour(screen_path, want)
            if ok:
                seen_at = now
        time.sleep(STEP_S)
    else:
        print("the entry did not run within 60 s")
        return 1
    if seen_at is None:
        print("the screen never showed the splash colour before the entry ran")
        if last is not None:
            xwd_png.write_png(prefix + "-screen.png", last.width, last.height, xwd_png.rgb8(last))
        return 1
    held = (now - seen_at) * 1000
    if held < minimum - MARGIN_MS:
        print("the entry ran %d ms after the splash went up, expected at least %d" % (held, minimum))
        return 1
    print("splash held %d ms before the entry" % held)
    return 0


if __name__ == "__main__":
    sys.exit(main())
