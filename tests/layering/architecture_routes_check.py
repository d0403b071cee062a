#!/usr/bin/env python3
"""Holds docs/architecture.md to the tree: every path it names exists, and each step of a
route under "## Runs" ("1. `file`: `Function`, `Function`") names functions that file defines."""
import os
import re
import sys

source = sys.argv[1]
page = os.path.join(source, "docs", "architecture.md")
text = open(page, encoding="utf-8").read()
faults = []

# Every tree path the page names, in backticks (folders and files; wildcards and <name> skipped).
for path in sorted(set(re.findall(r"`((?:loader|wince_layer|wince_device|tests|tools|demo|docs)/[^`\s]*)`", text))):
    if any(c in path for c in "<*{"):
        continue
    if not os.path.exists(os.path.join(source, path)):
        faults.append(f"names {path}, which is not in the tree")

runs = text.split("\n## Runs", 1)
if len(runs) < 2:
    faults.append('has no "## Runs" section')
else:
    section = runs[1].split("\n## ", 1)[0]
    steps = 0
    for line in section.splitlines():
        m = re.match(r"\s*\d+\.\s+`([^`]+)`:\s*(.*)", line)
        if not m:
            continue
        steps += 1
        path, rest = m.group(1), m.group(2)
        names = re.findall(r"`(\w+)`", rest)
        full = os.path.join(source, path)
        if not os.path.isfile(full):
            faults.append(f"route step names {path}, which is not a file of the tree")
            continue
        if not names:
            faults.append(f"route step {path} names no function")
        body = open(full, encoding="utf-8", errors="replace").read()
        for name in names:
            # A definition: the name and its parameters at the start of a declaration that is
            # followed by a body, not a lone declaration or a call.
            if not re.search(r"^[A-Za-z_][^;/\n]*\b" + name + r"\s*\([^;]*?\)\s*(?:const\s*)?\{", body, re.M | re.S):
                faults.append(f"route step {path} names {name}, which that file does not define")
    if steps == 0:
        faults.append('"## Runs" lists no route steps')

for f in faults:
    print(f"docs/architecture.md {f}")
sys.exit(1 if faults else 0)
