#!/usr/bin/env python3
"""The floors' include graph: one line "floor -> floor  (n includes)" for every pair that an
#include joins, then whether every include stays within what its floor links.

A floor may include its own headers and those of the floors it links, directly or through a
floor in between (the USES of its CMakeLists.txt). An include of any other floor climbs or
crosses over: it is printed and the script exits with 1.

usage: tools/include-graph.py [SOURCE_ROOT]
"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def floors_in_order():
    text = open(os.path.join(root, "CMakeLists.txt")).read()
    floors = []
    for match in re.finditer(r"(?:set|list\(APPEND)\s*\(?\s*DANOVIK_FLOORS\s+([^)]*)\)", text):
        floors += match.group(1).split()
    # A floor added outside that list (the dissector's) is one all the same: its folder makes a
    # danovik_floor of its own name.
    for folder in sorted(os.listdir(root)):
        lists = os.path.join(root, folder, "CMakeLists.txt")
        if folder not in floors and os.path.isfile(lists):
            if re.search(r"danovik_floor\(\s*" + re.escape(folder) + r"\b", open(lists).read()):
                floors.append(folder)
    return floors


def uses(floor):
    text = open(os.path.join(root, floor, "CMakeLists.txt")).read()
    match = re.search(r"danovik_floor\(\s*" + re.escape(floor) + r"\b(.*?)\)", text, re.S)
    if not match or "USES" not in match.group(1):
        return set()
    return set(re.findall(r"danovik_(\w+)", match.group(1).split("USES", 1)[1]))


floors = floors_in_order()
direct = {floor: uses(floor) for floor in floors}


def reachable(floor, seen=None):
    seen = set() if seen is None else seen
    for below in direct.get(floor, ()):
        if below not in seen:
            seen.add(below)
            reachable(below, seen)
    return seen


include = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)
edges = {}
bad = []
for floor in floors:
    allowed = reachable(floor) | {floor}
    for folder, _, files in os.walk(os.path.join(root, floor)):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            for target in include.findall(open(path, encoding="utf-8", errors="replace").read()):
                if target not in floors or target == floor:
                    continue
                edges[(floor, target)] = edges.get((floor, target), 0) + 1
                if target not in allowed:
                    bad.append(f"{os.path.relpath(path, root)}: includes {target}/, which {floor}/ does not link")

print("floors, lowest first: " + " ".join(floors))
for floor in floors:
    for target in floors:
        if (floor, target) in edges:
            print(f"{floor:>10} -> {target:<10} ({edges[(floor, target)]} includes)")
for line in bad:
    print("CLIMBS: " + line)
print("no include climbs a floor" if not bad else f"{len(bad)} includes climb a floor")
sys.exit(1 if bad else 0)
