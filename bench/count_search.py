#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times the tool's count search whole process: `--count auto` against the count it
finds given outright, on the same data.

usage: count_search.py TESSMARU [--rounds N]

The data is 3 MB of upper-case letters (alphanumeric mode), made from a fixed seed,
as a series of independent symbols (--series plus) at 1 pixel a module, written as
PNG. The search measures the pieces with the encoder's length measures and makes
the series once, so that auto should cost little more than the count given; a
search that makes the series once a count grows with the square of the data.
"""
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv):
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("%s exited with %d: %s" % (" ".join(argv)[:120], done.returncode, done.stderr.strip()))
    return wall, done.stderr


def main():
    args = sys.argv[1:]
    rounds = 5
    if "--rounds" in args:
        at = args.index("--rounds")
        rounds = int(args[at + 1])
        del args[at:at + 2]
    if len(args) != 1:
        sys.exit(__doc__)
    tool = os.path.abspath(args[0])
    with tempfile.TemporaryDirectory(prefix="tessmaru-count-") as folder:
        data = os.path.join(folder, "letters.txt")
        rng = random.Random(20261221)
        with open(data, "w") as f:
            f.write("".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(3_000_000)))
        common = ["--series", "plus", "-s", "1", "-i", data, "-o", os.path.join(folder, "series.png")]
        _, info = run([tool] + common + ["--info"])
        count = re.search(r"count=(\d+)", info).group(1)
        auto, given = [], []
        for r in range(rounds):
            pair = [(auto, common), (given, common + ["-n", count])]
            for times, argv in pair if r % 2 == 0 else reversed(pair):
                times.append(run([tool] + argv)[0])
    a, g = statistics.median(auto), statistics.median(given)
    print("Count search, 3 MB of letters, --series plus (%s symbols), medians of %d:" % (count, rounds))
    print("  --count auto %.2f s, -n %s %.2f s: ratio %.2f (at most 2)" % (a, count, g, a / g))


if __name__ == "__main__":
    main()
