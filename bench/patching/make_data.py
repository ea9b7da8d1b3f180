#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a source, an edited target and nothing else, deterministically.

usage: make_data.py SIZE SEED SOURCE TARGET

The target is the source walked in order with about 4 % of it replaced by new
bytes in runs of 1 to 4 KiB (as translated text and pictures replace the old
ones), a few insertions that shift the rest, and a few pieces moved from far
away, so that its delta copies from the whole source.
"""
import random
import sys


def main():
    size, seed = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    source = rng.randbytes(size)
    pieces = []
    position = 0
    while position < size:
        keep = rng.randrange(16384, 98304)
        pieces.append(source[position:position + keep])
        position += keep
        roll = rng.random()
        if roll < 0.85:
            run = rng.randrange(1024, 4096)
            pieces.append(rng.randbytes(run))
            position += run
        elif roll < 0.95:
            pieces.append(rng.randbytes(rng.randrange(16, 512)))
        else:
            start = rng.randrange(0, size - 65536)
            pieces.append(source[start:start + rng.randrange(4096, 65536)])
    target = b"".join(pieces)[:size]
    with open(sys.argv[3], "wb") as out:
        out.write(source)
    with open(sys.argv[4], "wb") as out:
        out.write(target)


if __name__ == "__main__":
    main()
