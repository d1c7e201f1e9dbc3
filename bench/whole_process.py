#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times the tool as a user runs it, whole process, against a peer tool.

usage: whole_process.py TESSMARU [--rounds N] [--markdown]

The PNG jobs run against qrencode; the page writers (EPS, PDF, and the SVG at a
resolution on paper) against zint's EPS of the same symbol, the peer's own vector
file for print.

Each job is a pair of commands (ours, the peer's) that make the same picture. The
two run in turn, the order swapped every round, so that the machine's load falls
on both alike; each run is timed from spawn to exit (wall clock) and by the
processor time the kernel counts for it (user + system). Printed: the median of
each, the ratio ours / peer of the medians, and the peak memory (maximum
resident set, by GNU time) of each command and the sizes of the two files.

Each run writes a new file: the output of the run before is removed first (not
timed). Over an existing file the tool first puts the new one on the disk
(fsync) and then renames it into place, so that a crash leaves the old file or
the new one; qrencode truncates the file and writes into it. That safety costs
the tool 0.5 to 1.5 ms a run here, more than the small symbols take.
"""
import os
import shutil
import statistics
import sys
import tempfile
import time

# name, what it is, ours (arguments after the tool), peer (a whole command).
# qrencode's margin of 4 modules is our quiet zone; both write an 8 px PNG.
LOWER_2953 = "abcdefghijklmnopqrstuvwxyz" * 113 + "abcdefghijklmno"
URL_26 = "https://example.com/qr/42x"  # as much as 2-M holds in byte mode
URL_40 = "https://example.com/products/item?id=4242"[:40]
SINGLES = [
    ("40-L png", "2953 lower-case bytes, 40-L, 8 px, PNG",
     ["-l", "L", "-v", "40", "-s", "8", "-o", "{dir}/ours.png", LOWER_2953],
     ["qrencode", "-l", "L", "-v", "40", "-s", "8", "-o", "{dir}/peer.png", LOWER_2953]),
    ("2-M png", "a 26-byte URL, 2-M, 8 px, PNG",
     ["-l", "M", "-v", "2", "-s", "8", "-o", "{dir}/ours.png", URL_26],
     ["qrencode", "-l", "M", "-v", "2", "-s", "8", "-o", "{dir}/peer.png", URL_26]),
    ("3-M png", "a 40-byte URL, M (version 3), 8 px, PNG",
     ["-l", "M", "-s", "8", "-o", "{dir}/ours.png", URL_40],
     ["qrencode", "-l", "M", "-s", "8", "-o", "{dir}/peer.png", URL_40]),
]

# The page writers against zint's EPS of the same symbol (-b 58: QR Code; --secure:
# the level from 1, L; its quiet zone as ours).
ZINT_EPS_40 = ["zint", "-b", "58", "--secure=1", "--vers=40", "--quietzones", "--filetype=EPS", "-o",
               "{dir}/peer.eps", "-d", LOWER_2953]
ZINT_EPS_2 = ["zint", "-b", "58", "--secure=2", "--vers=2", "--quietzones", "--filetype=EPS", "-o",
              "{dir}/peer.eps", "-d", URL_26]
PAGES = [
    ("40-L eps", "2953 lower-case bytes, 40-L, EPS",
     ["-l", "L", "-v", "40", "-o", "{dir}/ours.eps", LOWER_2953], ZINT_EPS_40, "ours.eps"),
    ("40-L pdf", "2953 lower-case bytes, 40-L, PDF",
     ["-l", "L", "-v", "40", "-o", "{dir}/ours.pdf", LOWER_2953], ZINT_EPS_40, "ours.pdf"),
    ("40-L svg", "2953 lower-case bytes, 40-L, SVG at 600 dpi",
     ["-l", "L", "-v", "40", "--dpi", "600", "-o", "{dir}/ours.svg", LOWER_2953], ZINT_EPS_40, "ours.svg"),
    ("2-M eps", "a 26-byte URL, 2-M, EPS",
     ["-l", "M", "-v", "2", "-o", "{dir}/ours.eps", URL_26], ZINT_EPS_2, "ours.eps"),
    ("2-M pdf", "a 26-byte URL, 2-M, PDF, CMYK",
     ["-l", "M", "-v", "2", "--cmyk", "-o", "{dir}/ours.pdf", URL_26], ZINT_EPS_2, "ours.pdf"),
]


def peak_kb(argv):
    """The maximum resident set of argv, by GNU time (a fresh process: the rusage
    of a child spawned from this one would count this interpreter's pages)."""
    if shutil.which("time") is None and not os.path.exists("/usr/bin/time"):
        return None
    import subprocess
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True, check=False)
    try:
        return int(done.stderr.strip().splitlines()[-1])
    except (ValueError, IndexError):
        return None


def spawn(argv):
    """Runs argv to its end: (wall seconds, cpu seconds, peak KB, exit status)."""
    devnull = os.open(os.devnull, os.O_RDWR)
    try:
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ,
                              file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 0), (os.POSIX_SPAWN_DUP2, devnull, 1),
                                            (os.POSIX_SPAWN_DUP2, devnull, 2)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.close(devnull)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def measure(commands, outputs, rounds, warmup=3):
    """Runs the commands in turn, each output file removed before its run; per
    command the lists of wall, cpu and peak."""
    results = [([], [], []) for _ in commands]
    for r in range(warmup + rounds):
        order = list(range(len(commands)))
        if r % 2:
            order.reverse()
        for i in order:
            if os.path.exists(outputs[i]):
                os.unlink(outputs[i])
            wall, cpu, peak, code = spawn(commands[i])
            if code != 0:
                sys.exit("%s exited with %d" % (" ".join(commands[i])[:120], code))
            if r >= warmup:
                results[i][0].append(wall)
                results[i][1].append(cpu)
                results[i][2].append(peak)
    return results


def ms(seconds):
    return "%.2f ms" % (seconds * 1e3)


def main():
    args = sys.argv[1:]
    rounds = 31
    if "--rounds" in args:
        at = args.index("--rounds")
        rounds = int(args[at + 1])
        del args[at:at + 2]
    markdown = "--markdown" in args
    args = [a for a in args if not a.startswith("--")]
    if len(args) != 1:
        sys.exit(__doc__)
    tool = os.path.abspath(args[0])
    missing = [p for p in ("qrencode", "zint") if shutil.which(p) is None]
    if missing:
        sys.exit("whole_process.py needs %s (scripts/deps.sh installs it)" % ", ".join(missing))

    jobs = [("qrencode", what, ours, peer, "ours.png", "peer.png") for _, what, ours, peer in SINGLES]
    jobs += [("zint", what, ours, peer, file, "peer.eps") for _, what, ours, peer, file in PAGES]
    tables = {}
    with tempfile.TemporaryDirectory(prefix="tessmaru-bench-") as folder:
        for peer_name, what, ours, peer, our_file, peer_file in jobs:
            commands = [[tool] + [a.format(dir=folder) for a in ours], [a.format(dir=folder) for a in peer]]
            outputs = [os.path.join(folder, f) for f in (our_file, peer_file)]
            (ow, oc, op), (pw, pc, pp) = measure(commands, outputs, rounds)
            sizes = [os.path.getsize(f) for f in outputs]
            op, pp = ([peak_kb(c)] for c in commands)
            mw, mc, qw, qc = (statistics.median(v) for v in (ow, oc, pw, pc))
            tables.setdefault(peer_name, []).append(
                [what, ms(mw), ms(qw), "%.2f" % (mw / qw), ms(mc), ms(qc), "%.2f" % (mc / qc),
                 "%s / %s KB" % (op[0] or "-", pp[0] or "-"), "%d / %d B" % tuple(sizes)])

    for peer_name, rows in tables.items():
        head = ["job (vs %s)" % peer_name, "ours, wall", peer_name + ", wall", "ratio", "ours, cpu",
                peer_name + ", cpu", "ratio", "peak memory", "file size"]
        if markdown:
            print("| " + " | ".join(head) + " |")
            print("|" + "---|" * len(head))
            for r in rows:
                print("| " + " | ".join(r) + " |")
            print()
            continue
        widths = [46, 11, 15, 7, 11, 15, 7, 19, 18]
        print("Whole process: the tool against %s, %d rounds in turn, medians (ratio = ours / %s)"
              % (peer_name, rounds, peer_name))
        line = "".join(("%-" + str(w) + "s") % h for h, w in zip(head, widths))
        print(line)
        print("-" * len(line))
        for r in rows:
            print("".join(("%-" + str(w) + "s") % c for c, w in zip(r, widths)))
        print()
    print("%d processors, load %s" % (os.cpu_count(), ", ".join("%.2f" % x for x in os.getloadavg())))


if __name__ == "__main__":
    main()
