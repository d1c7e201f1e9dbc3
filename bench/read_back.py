#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reading back, whole process: `tessmaru --batch --verify` against `zint --batch`
(which checks nothing) on one list, and a grid of 1024 symbols read back with
`--read` against the time it takes to make it.

usage: read_back.py TESSMARU [--rounds N] [--lines N] [--work DIR]

The list is the batch bench's (short URLs, fixed seed), one 8-pixel PNG a line.
The commands run in alternate order, round after round; each figure is the median
of its rounds. The grid holds 1024 symbols of random bytes (fixed seed) at two
pixels a module; the bytes read back are compared with the bytes made.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import time


def option(name, default):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else default


def seconds(command, folder=None):
    if folder:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    start = time.perf_counter()
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if not args:
        sys.exit(__doc__)
    tessmaru = os.path.abspath(args[0])
    rounds = int(option("--rounds", "5"))
    lines = int(option("--lines", "3000"))
    work = option("--work", os.path.join(os.path.dirname(tessmaru), "..", "read-bench"))
    zint = shutil.which("zint")
    if not zint:
        sys.exit("the read-back bench needs zint (apt-get install zint)")
    os.makedirs(work, exist_ok=True)
    listing = os.path.join(work, "urls.txt")
    rng = random.Random(20261221)
    with open(listing, "w", encoding="ascii") as f:
        for i in range(lines):
            f.write("https://example.com/item/%d?ref=%06d\n" % (i + 1, rng.randrange(10**6)))
    ours_dir, zint_dir = os.path.join(work, "verified"), os.path.join(work, "zint")
    ours = [tessmaru, "--batch", listing, "--verify", "-o", os.path.join(ours_dir, "%05d.png")]
    peer = [zint, "-b", "QRCODE", "--batch", "--scale", "4", "--quietzones", "-i", listing,
            "-o", os.path.join(zint_dir, "~~~~~.png")]
    times = {"verify": [], "zint": []}
    for r in range(rounds):
        pair = [("verify", ours, ours_dir), ("zint", peer, zint_dir)]
        for name, command, folder in pair[r % 2:] + pair[:r % 2]:
            times[name].append(seconds(command, folder))
    ours_rate, zint_rate = lines / statistics.median(times["verify"]), lines / statistics.median(times["zint"])
    print("batch of %d URLs, every symbol read back: %.0f files/s; zint --batch (no check): %.0f files/s; "
          "ratio %.1f (at least 5)" % (lines, ours_rate, zint_rate, ours_rate / zint_rate))

    data = os.path.join(work, "grid.bin")
    with open(data, "wb") as f:
        f.write(random.Random(7).randbytes(1024 * 120))
    grid, back = os.path.join(work, "grid.png"), os.path.join(work, "grid.back")
    make = [tessmaru, "-i", data, "--series", "plus", "-n", "1024", "-s", "2", "-o", grid]
    read = [tessmaru, "--read", grid, "-o", back]
    made = statistics.median(seconds(make) for _ in range(rounds))
    taken = statistics.median(seconds(read) for _ in range(rounds))
    with open(data, "rb") as a, open(back, "rb") as b:
        if a.read() != b.read():
            sys.exit("the grid did not read back to its bytes")
    print("grid of 1024 symbols: made in %.2f s, read back in %.2f s: %.1f times (a few at most)"
          % (made, taken, taken / made))


if __name__ == "__main__":
    main()
