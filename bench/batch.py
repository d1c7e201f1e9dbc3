#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Batches, whole process: `tessmaru --batch` against `zint --batch` on one list.

usage: batch.py TESSMARU [--rounds N] [--lines N] [--work DIR] [--markdown]

The list holds LINES short URLs (fixed seed). Each command makes one 8-pixel PNG
a line with the quiet zone (zint: --scale 4 --quietzones, whose X-dimension is
two pixels a scale unit; both give the same picture size). The two commands run
in alternate order, round after round, so that the machine's load falls on both
alike; the figure of each is the median of its rounds, in files per second of
wall-clock time. Then tessmaru alone with --jobs 1, 2, 4, 8 and every processor,
in turn round after round: how it scales, against the file system's ceiling on as
many threads (bench/copy_ceiling.c, compiled here with cc: the same files copied
into a new folder, each written as a plain new file), and the same batch run again
over its own files (replacing each, synced). The files of every run are counted.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import time


def option(name, default):
    if name in sys.argv:
        return sys.argv[sys.argv.index(name) + 1]
    return default


def make_list(path, lines):
    rng = random.Random(20261221)
    with open(path, "w", encoding="ascii") as f:
        for i in range(lines):
            f.write("https://example.com/item/%d?ref=%06d\n" % (i + 1, rng.randrange(10**6)))


def timed(command, folder, expected, over=False):
    """Seconds of wall-clock time of command, writing into an emptied folder, or
    with over into the folder of its own earlier files (which it replaces)."""
    if not over or not os.path.isdir(folder) or len(os.listdir(folder)) != expected:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        if over:
            timed(command, folder, expected)
    start = time.perf_counter()
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    made = len(os.listdir(folder))
    if made != expected:
        sys.exit("%s left %d files of %d" % (command[0], made, expected))
    return seconds


def rounds_of(commands, rounds, expected):
    """name -> median seconds; the commands' order turns each round. A command
    whose folder is given as (folder,) runs over its own files there."""
    times = {name: [] for name, _, _ in commands}
    for r in range(rounds):
        for name, command, folder in commands[r % len(commands):] + commands[:r % len(commands)]:
            over = isinstance(folder, tuple)
            times[name].append(timed(command, folder[0] if over else folder, expected, over))
    return {name: statistics.median(t) for name, t in times.items()}


def ceiling_program(work):
    """bench/copy_ceiling.c compiled into work."""
    cc = shutil.which("cc") or shutil.which("gcc")
    if not cc:
        sys.exit("the batch bench needs a C compiler for its ceiling")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "copy_ceiling.c")
    program = os.path.join(work, "copy_ceiling")
    subprocess.run([cc, "-O2", "-pthread", "-o", program, source], check=True)
    return program


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if not args:
        sys.exit(__doc__)
    tessmaru = os.path.abspath(args[0])
    rounds = int(option("--rounds", "7"))
    lines = int(option("--lines", "3000"))
    work = option("--work", os.path.join(os.path.dirname(tessmaru), "..", "batch-bench"))
    zint = shutil.which("zint")
    if not zint:
        sys.exit("the batch bench needs zint (apt-get install zint)")
    os.makedirs(work, exist_ok=True)
    listing = os.path.join(work, "urls.txt")
    make_list(listing, lines)
    ours_dir, zint_dir = os.path.join(work, "tessmaru"), os.path.join(work, "zint")
    ours = [tessmaru, "--batch", listing, "-o", os.path.join(ours_dir, "%05d.png")]
    peer = [zint, "-b", "QRCODE", "--batch", "--scale", "4", "--quietzones", "-i", listing,
            "-o", os.path.join(zint_dir, "~~~~~.png")]
    cores = os.cpu_count() or 1
    # A first run of each, untimed, so that the files and libraries are in the cache.
    timed(ours, ours_dir, lines)
    timed(peer, zint_dir, lines)

    pair = rounds_of([("tessmaru", ours, ours_dir), ("zint", peer, zint_dir)], rounds, lines)
    counts = sorted({1, 2, 4, 8, cores})
    ceiling = ceiling_program(work)
    source = os.path.join(work, "source")
    timed([tessmaru, "--batch", listing, "-o", os.path.join(source, "%05d.png")], source, lines)  # what the ceiling copies
    copy_dir = os.path.join(work, "copy")
    commands = []
    for j in counts:
        batch = ours + ["--jobs", str(j)]
        commands.append(("%d" % j, batch, ours_dir))
        commands.append(("%d over" % j, batch, (ours_dir,)))
        commands.append(("%d ceiling" % j, [ceiling, source, copy_dir, str(j)], copy_dir))
    scaling = rounds_of(commands, rounds, lines)
    shutil.rmtree(work, ignore_errors=True)

    rate = {name: lines / s for name, s in pair.items()}
    one = lines / scaling["1"]
    md = "--markdown" in sys.argv
    print()
    if md:
        print("| %d URLs to 8-px PNG files | files per second | tessmaru / zint |" % lines)
        print("|---|---|---|")
        print("| zint --batch | %.0f | |" % rate["zint"])
        print("| tessmaru --batch (%d jobs) | %.0f | %.1f× |" % (cores, rate["tessmaru"], rate["tessmaru"] / rate["zint"]))
        print()
        print("| --jobs | files per second | over 1 job | over zint | the ceiling on as many threads | of the ceiling "
              "| replacing its files | replacing / new, time |")
        print("|---|---|---|---|---|---|---|---|")
    else:
        print("Batches: %d URLs, 8-px PNG with the quiet zone, median of %d alternating rounds" % (lines, rounds))
        print("  %-28s %9.0f files/s" % ("zint --batch", rate["zint"]))
        print("  %-28s %9.0f files/s   %.1fx zint" % ("tessmaru --batch (%d jobs)" % cores, rate["tessmaru"],
                                                      rate["tessmaru"] / rate["zint"]))
        print("  tessmaru --jobs N (new files; the ceiling: a C copy of them on N threads; then replacing them):")
    for j in counts:
        r = lines / scaling[str(j)]
        c = lines / scaling["%d ceiling" % j]
        o = lines / scaling["%d over" % j]
        if md:
            print("| %d | %.0f | %.1f× | %.1f× | %.0f | %.2f | %.0f | %.2f |" %
                  (j, r, r / one, r / rate["zint"], c, r / c, o, r / o))
        else:
            print("    %3d jobs %9.0f files/s   %5.1fx one job   %5.1fx zint   ceiling %7.0f (%.2f of it)   "
                  "replacing %7.0f (%.2fx the time)" % (j, r, r / one, r / rate["zint"], c, r / c, o, r / o))

if __name__ == "__main__":
    main()
