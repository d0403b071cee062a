#!/usr/bin/env python3
"""Fails when a blitter row loop of a linked program straddles a 4 KB page.

An emulator translating ARM code does not chain a loop's blocks across a page boundary, so a
row whose loop straddles one runs at about half speed in one link of the same code and not in
another. The rows are aligned to keep each inside one page; this checks the links that ship
and the benchmark's.

    hot_rows_check.py NM PROGRAM...
"""
import re
import subprocess
import sys

PAGE = 4096
# The converters' row functions and the loops over rows and tiles that call them.
HOT = re.compile(r"\(anonymous namespace\)::(Row\w+|ConvertPlain|ConvertRotated)\b|^ArchBlocks\w+\(")


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    nm, programs = sys.argv[1], sys.argv[2:]
    failed = False
    for program in programs:
        out = subprocess.run([nm, "-S", "-C", program], capture_output=True, text=True, check=True).stdout
        found = 0
        for line in out.splitlines():
            parts = line.split(None, 3)
            if len(parts) < 4 or parts[2] not in "tTwW" or not HOT.search(parts[3]):
                continue
            found += 1
            start, size = int(parts[0], 16) & ~1, int(parts[1], 16)
            if start % PAGE + size > PAGE:
                print("%s: %s (%d bytes at page offset %d) straddles a page" % (program, parts[3], size, start % PAGE))
                failed = True
        if found == 0:
            print("%s: no blitter rows found" % program)
            failed = True
        else:
            print("%s: %d blitter rows checked" % (program, found))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
