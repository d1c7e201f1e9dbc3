#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times the tool as a user runs it, whole process, against a peer tool.

usage: whole_process.py TESSMARU [--rounds N] [--markdown]

Each job is a pair of commands (ours, the peer's) that make the same picture, and
the floor: a static C program that does nothing (built here with cc), the least a
process can cost. The three run in turn, the order changed every round, so that
the machine's load falls on all alike; each run is timed from spawn to exit (wall
clock) and by the processor time the kernel counts for it (user + system).
Printed: the median of each, the ratios ours / peer and ours / floor of the wall
medians, and the peak memory (maximum resident set, by GNU time) of each command
and the sizes of the two files; then each ratio against its target.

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
# The targets: (job, most wall time ours / qrencode, most ours / floor).
ZINT_EPS_40 = ["zint", "-b", "58", "--secure=1", "--vers=40", "--quietzones", "--filetype=EPS", "-o",
               "{dir}/peer.eps", "-d", LOWER_2953]
ZINT_EPS_2 = ["zint", "-b", "58", "--secure=2", "--vers=2", "--quietzones", "--filetype=EPS", "-o",
              "{dir}/peer.eps", "-d", URL_26]
# The page writers (EPS, PDF, the SVG at a resolution on paper) against zint's EPS of
# the same symbol, the peer's own vector file for print: at least as fast.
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

TARGETS = {"40-L png": (0.2, 3.0), "3-M png": (0.75, 2.5)}
MOST_PEAK = 1.5  # ours / qrencode, every job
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
    """Runs the commands in turn, each output file (None: none) removed before its
    run; per command the lists of wall, cpu and peak."""
    results = [([], [], []) for _ in commands]
    for r in range(warmup + rounds):
        order = list(range(len(commands)))
        order = order[r % len(order):] + order[:r % len(order)]
        if r % 2:
            order.reverse()
        for i in order:
            if outputs[i] and os.path.exists(outputs[i]):
                os.unlink(outputs[i])
            wall, cpu, peak, code = spawn(commands[i])
            if code != 0:
                sys.exit("%s exited with %d" % (" ".join(commands[i])[:120], code))
            if r >= warmup:
                results[i][0].append(wall)
                results[i][1].append(cpu)
                results[i][2].append(peak)
    return results


def build_floor(folder):
    """The floor: a static C program that returns at once."""
    import subprocess
    source, program = os.path.join(folder, "floor.c"), os.path.join(folder, "floor")
    with open(source, "w") as f:
        f.write("int main(void) { return 0; }\n")
    done = subprocess.run(["cc", "-O2", "-static", "-o", program, source], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("whole_process.py cannot build the floor (cc -static): " + done.stderr.strip())
    return program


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
    missing = [p for p in ("qrencode",) if shutil.which(p) is None]
    if missing:
        sys.exit("whole_process.py needs %s (scripts/deps.sh installs it)" % ", ".join(missing))

    rows = []
    verdicts = []
    with tempfile.TemporaryDirectory(prefix="tessmaru-bench-") as folder:
        floor = build_floor(folder)
        for name, what, ours, peer in SINGLES:
            commands = [[tool] + [a.format(dir=folder) for a in ours], [a.format(dir=folder) for a in peer], [floor]]
            outputs = [os.path.join(folder, f) for f in ("ours.png", "peer.png")] + [None]
            (ow, oc, _), (pw, pc, _), (fw, _, _) = measure(commands, outputs, rounds)
            sizes = [os.path.getsize(os.path.join(folder, f)) for f in ("ours.png", "peer.png")]
            op, pp = (peak_kb(c) for c in commands[:2])
            mw, mc, qw, qc, fl = (statistics.median(v) for v in (ow, oc, pw, pc, fw))
            rows.append([what, ms(mw), ms(qw), "%.2f" % (mw / qw), ms(fl), "%.2f" % (mw / fl), ms(mc), ms(qc),
                         "%.2f" % (mc / qc), "%s / %s KB" % (op or "-", pp or "-"), "%d / %d B" % tuple(sizes)])
            if name in TARGETS:
                most_peer, most_floor = TARGETS[name]
                verdicts.append("%s: %.2f x qrencode (at most %.2f), %.2f x the floor (at most %.1f)%s" % (
                    name, mw / qw, most_peer, mw / fl, most_floor,
                    "" if mw / qw <= most_peer and mw / fl <= most_floor else "  -- missed"))
            if op and pp:
                verdicts.append("%s: peak memory %.2f x qrencode's (at most %.1f)%s" % (
                    name, op / pp, MOST_PEAK, "" if op / pp <= MOST_PEAK else "  -- missed"))
        for name, what, ours, peer, file in PAGES:
            commands = [[tool] + [a.format(dir=folder) for a in ours], [a.format(dir=folder) for a in peer]]
            outputs = [os.path.join(folder, file), os.path.join(folder, "peer.eps")]
            (ow, oc, _), (pw, pc, _) = measure(commands, outputs, rounds)
            mw, mc, qw, qc = (statistics.median(v) for v in (ow, oc, pw, pc))
            sizes = [os.path.getsize(f) for f in outputs]
            rows.append([what + " (vs zint's EPS)", ms(mw), ms(qw), "%.2f" % (mw / qw), "-", "-", ms(mc), ms(qc),
                         "%.2f" % (mc / qc), "-", "%d / %d B" % tuple(sizes)])
            verdicts.append("%s: %.2f x zint's EPS (at most 1)%s" % (name, mw / qw, "" if mw / qw <= 1 else "  -- missed"))
        # Start and end alone: the version, against the floor.
        (vw, _, _), (fw, _, _) = measure([[tool, "--version"], [floor]], [None, None], rounds)
        mv, fl = statistics.median(vw), statistics.median(fw)
        rows.append(["tessmaru --version", ms(mv), "-", "-", ms(fl), "%.2f" % (mv / fl), "-", "-", "-", "-", "-"])

    head = ["job (vs qrencode)", "ours, wall", "qrencode, wall", "ratio", "floor, wall", "/ floor", "ours, cpu",
            "qrencode, cpu", "ratio", "peak memory", "file size"]
    if markdown:
        print("| " + " | ".join(head) + " |")
        print("|" + "---|" * len(head))
        for r in rows:
            print("| " + " | ".join(r) + " |")
        print()
        for v in verdicts:
            print("- " + v)
        return
    widths = [42, 11, 15, 7, 12, 8, 11, 15, 7, 19, 16]
    print("Whole process: the tool against qrencode, %d rounds in turn, medians (ratio = ours / qrencode)" % rounds)
    line = "".join(("%-" + str(w) + "s") % h for h, w in zip(head, widths))
    print(line)
    print("-" * len(line))
    for r in rows:
        print("".join(("%-" + str(w) + "s") % c for c, w in zip(r, widths)))
    print("\nTargets:")
    for v in verdicts:
        print("  " + v)
    print("\n%d processors, load %s" % (os.cpu_count(), ", ".join("%.2f" % x for x in os.getloadavg())))


if __name__ == "__main__":
    main()
