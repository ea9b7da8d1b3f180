#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The units of a library folder (a unit: the .h and .cpp of one name) include only
# units below them: the includes between units, followed through, never lead back
# to where they started. Prints each loop found; exit status 1 when there is one.
#   check-layers.py FOLDER...
import pathlib
import re
import sys

INCLUDE = re.compile(r'#include "([\w/]+)/(\w+)\.h"')


def loops(folder):
    edges = {}
    for path in sorted(pathlib.Path(folder).glob("*.[hc]*")):
        unit = path.stem
        for line in path.read_text(encoding="latin-1").splitlines():
            match = INCLUDE.match(line)
            if match and match.group(1) == folder and match.group(2) != unit:
                edges.setdefault(unit, set()).add(match.group(2))
    state, found = {}, []

    def visit(unit, trail):
        state[unit] = "open"
        for other in sorted(edges.get(unit, ())):
            if state.get(other) == "open":
                found.append(trail[trail.index(other):] + [other])
            elif other not in state:
                visit(other, trail + [other])
        state[unit] = "done"

    for unit in sorted(edges):
        if unit not in state:
            visit(unit, [unit])
    return found


failed = False
for folder in sys.argv[1:]:
    for loop in loops(folder):
        print(f"{folder}: " + " -> ".join(loop))
        failed = True
sys.exit(1 if failed else 0)
