#!/usr/bin/env python3
"""Checks big-integer results written by bignum_oracle_test against Python's integers.

Each line: <op> <operand> ... = <result>. A number is written as <sign>:<limb>,<limb>,...
(hex limbs of 31 bits, least significant first); every result must also be canonical.
"""
import sys

MASK = (1 << 31) - 1


def number(text):
    sign, limbs = text.split(":")
    values = [int(x, 16) for x in limbs.split(",")]
    value = sum(v << (31 * i) for i, v in enumerate(values))
    return (-value if sign == "-" else value), sign, values


def canonical(sign, values):
    if not values or any(v < 0 or v > MASK for v in values):
        return False
    if len(values) > 1 and values[-1] == 0:
        return False
    if len(values) == 1 and values[0] == 0 and sign != "+":
        return False
    return sign in "+-"


def trunc_div(a, d):
    q = abs(a) // abs(d)
    return q if (a < 0) == (d < 0) else -q


def check(op, args, result):
    """Returns None when the result is right, else the expected value(s)."""
    if op == "frombytes":
        want = int(args[0], 16) if args[0] != "-" else 0
        return None if result == want else want
    vals = [number(a)[0] if ":" in a else int(a) for a in args]
    if op == "add":
        want = vals[0] + vals[1]
    elif op == "sub":
        want = vals[0] - vals[1]
    elif op in ("mul", "mulschool"):
        want = vals[0] * vals[1]
    elif op == "negate":
        want = -vals[0]
    elif op == "mulword":
        want = vals[0] * vals[1]
    elif op == "divword":
        want = trunc_div(vals[0], vals[1])
    elif op == "div":
        a, d = vals
        floor_q = a // d
        ceil_q = -((-a) // d)
        return None if result in (floor_q, ceil_q) else (floor_q, ceil_q)
    elif op == "mod":
        want = vals[0] % vals[1]
    elif op == "modpow":
        b, e, m = vals
        want = 1 if e == 0 else pow(b, e, m)
    elif op == "compare":
        a, b = vals
        want = (a > b) - (a < b)
    else:
        raise ValueError("unknown operation " + op)
    return None if result == want else want


def main():
    path = sys.argv[1]
    counts = {}
    failures = 0
    with open(path) as cases:
        for lineno, line in enumerate(cases, 1):
            line = line.strip()
            if not line:
                continue
            left, right = line.split(" = ")
            op, *args = left.split(" ")
            if ":" in right:
                result, sign, limbs = number(right)
                if not canonical(sign, limbs):
                    failures += 1
                    print(f"line {lineno}: not canonical: {line}")
                    continue
            else:
                result = int(right)
            counts[op] = counts.get(op, 0) + 1
            want = check(op, args, result)
            if want is not None:
                failures += 1
                if failures <= 20:
                    print(f"line {lineno}: {op} gave {result}, expected {want}: {line}")
    print("checked:", ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    if failures:
        print(f"{failures} wrong results")
        return 1
    if sum(counts.values()) == 0:
        print("no cases")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
