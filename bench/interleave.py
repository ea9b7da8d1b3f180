#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A command timed against yardsticks in turn, for figures that travel between machines.

Each round runs the command and each yardstick one after the other (the order of the
two swapped every other round), the prepare command before every run, and takes the
ratio of each pair; a slow spell of the machine then weighs on both sides of the
pairs it falls on. After a warm-up round, prints the median of each yardstick's
ratios with the median times, between two lines naming the processor and the load.

  interleave.py [--runs N] [--prepare CMD] LABEL CMD YARDSTICK-LABEL CMD [...]
  interleave.py --machine     (only the line naming the processor and the load)

Commands run in bash; one that fails ends the measurement with its status.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def machine():
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores"


def load():
    one, five, fifteen = os.getloadavg()
    return f"load {one:.2f} {five:.2f} {fifteen:.2f}"


def timed(command, prepare):
    if prepare:
        subprocess.run(["bash", "-c", prepare], check=True)
    start = time.perf_counter()
    result = subprocess.run(["bash", "-c", command], stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"FAILED ({result.returncode}): {command}")
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--prepare", default="")
    parser.add_argument("--machine", action="store_true")
    parser.add_argument("commands", nargs="*")
    args = parser.parse_args()
    if args.machine:
        print(f"machine: {machine()}; {load()}")
        return
    if len(args.commands) < 4 or len(args.commands) % 2 != 0:
        parser.error("a label and a command, then a label and a command per yardstick")
    label, command = args.commands[0], args.commands[1]
    yardsticks = list(zip(args.commands[2::2], args.commands[3::2]))

    print(f"machine: {machine()}; {load()} before")
    times = {name: ([], []) for name, _ in yardsticks}
    for round_ in range(args.runs + 1):
        for name, yardstick in yardsticks:
            if round_ % 2 == 0:
                mine, theirs = timed(command, args.prepare), timed(yardstick, args.prepare)
            else:
                theirs, mine = timed(yardstick, args.prepare), timed(command, args.prepare)
            if round_ > 0:
                times[name][0].append(mine)
                times[name][1].append(theirs)
    print(f"interleaved, {args.runs} pairs each after a warm-up, medians:")
    for name, (mine, theirs) in times.items():
        ratio = statistics.median(m / t for m, t in zip(mine, theirs))
        print(f"  {label}: {ratio:.2f} x {name} "
              f"({statistics.median(mine):.3f} s against {statistics.median(theirs):.3f} s)")
    print(f"machine: {load()} after")


if __name__ == "__main__":
    main()
