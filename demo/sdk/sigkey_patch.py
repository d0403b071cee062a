#!/usr/bin/env python3
"""Patch the SigKeyBlock of a built loader: the public key that image signatures are checked
against, and the flag that says whether images must be signed.

  sigkey_patch.py LOADER --key key.json      put the key's modulus and exponent in, demand signatures
  sigkey_patch.py LOADER --flag 0xFF         images need no signature (any other value: they do)
  sigkey_patch.py LOADER --show              print the block

The block is found by its 24-character marker; it must occur exactly once.
"""

import argparse
import json
import sys

MARKER = b"N7Q-SIGKEY-BLOCK-MARKER!"
MODULUS_ROOM, EXPONENT_ROOM = 128, 13
BLOCK_SIZE = len(MARKER) + 1 + MODULUS_ROOM + 1 + EXPONENT_ROOM + 1


class PatchError(Exception):
    pass


def find_block(data):
    at = data.find(MARKER)
    if at < 0:
        raise PatchError("no SigKeyBlock marker in the file")
    if data.find(MARKER, at + 1) >= 0:
        raise PatchError("the SigKeyBlock marker occurs more than once")
    if at + BLOCK_SIZE > len(data):
        raise PatchError("the SigKeyBlock is cut off by the end of the file")
    return at


def patch(data, modulus=None, exponent=None, flag=None):
    data = bytearray(data)
    at = find_block(data) + len(MARKER)
    if modulus is not None:
        if not 0 < len(modulus) <= MODULUS_ROOM:
            raise PatchError("modulus of %d bytes does not fit in %d" % (len(modulus), MODULUS_ROOM))
        data[at] = len(modulus)
        data[at + 1:at + 1 + MODULUS_ROOM] = modulus.ljust(MODULUS_ROOM, b"\0")
    at += 1 + MODULUS_ROOM
    if exponent is not None:
        if not 0 < len(exponent) <= EXPONENT_ROOM:
            raise PatchError("exponent of %d bytes does not fit in %d" % (len(exponent), EXPONENT_ROOM))
        data[at] = len(exponent)
        data[at + 1:at + 1 + EXPONENT_ROOM] = exponent.ljust(EXPONENT_ROOM, b"\0")
    at += 1 + EXPONENT_ROOM
    if flag is not None:
        if not 0 <= flag <= 255:
            raise PatchError("flag %d is not a byte" % flag)
        data[at] = flag
    return bytes(data)


def show(data):
    at = find_block(data) + len(MARKER)
    n = data[at]
    modulus = data[at + 1:at + 1 + n]
    at += 1 + MODULUS_ROOM
    e = data[at]
    exponent = data[at + 1:at + 1 + e]
    flag = data[at + 1 + EXPONENT_ROOM]
    return "modulus (%d bytes) %s\nexponent (%d bytes) %s\nflag 0x%02X (%s)" % (
        n, modulus.hex(), e, exponent.hex(), flag,
        "no signature needed" if flag == 0xFF else "signatures required")


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("loader")
    ap.add_argument("--key", help="key file from n7qconv.py genkey (only n and e are read)")
    ap.add_argument("--flag", type=lambda s: int(s, 0))
    ap.add_argument("--show", action="store_true")
    a = ap.parse_args(argv)
    try:
        data = open(a.loader, "rb").read()
        if a.show:
            print(show(data))
            return 0
        modulus = exponent = None
        flag = a.flag
        if a.key:
            key = json.load(open(a.key))
            n, e = int(key["n"], 16), int(key["e"], 16)
            modulus = n.to_bytes((n.bit_length() + 7) // 8, "big")
            exponent = e.to_bytes((e.bit_length() + 7) // 8, "big")
            if flag is None:
                flag = 0
        if modulus is None and flag is None:
            raise PatchError("nothing to patch: give --key and/or --flag")
        patched = patch(data, modulus, exponent, flag)
        with open(a.loader, "r+b") as f:
            f.write(patched)
    except (OSError, PatchError, ValueError, KeyError) as e:
        print("sigkey_patch: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
