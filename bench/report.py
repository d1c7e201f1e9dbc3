#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the tables of a tessmaru_bench run from its JSON output.

usage: report.py RESULTS.json [--markdown]

Each time is the processor time of the fastest repetition of its benchmark
(the machine's other load only ever adds time). The ratios of the summary come from
the side-by-side runs (sidebyside/...), which alternate our encoder and the peer
in rounds, so that both meet the same load: the median of their rounds' ratios,
then the median over the repetitions. Where a side-by-side run is missing, the
ratio of the two fastest times stands in (so also for the largest Micro QR and
rMQR symbols against zint, family/...). Payloads and encoders come in
the order below, whatever order the repetitions ran in. Encoding: every encoder's time per symbol and its ratio
peer / tessmaru, with the mask automatic and fixed; tessmaru-portable is our chain
in its portable form, with its own ratio to the fastest peer. Pictures: bytes per second of
picture written, and the ratio tessmaru / zint. With --markdown the summary comes
out as the table of the README's "Speed" section.
"""
import json
import sys
from collections import OrderedDict

TO_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
OURS = "tessmaru"
PORTABLE = "tessmaru-portable"  # our chain in its portable form
ENCODERS = [OURS, PORTABLE, "libqrencode", "qrcodegen-c", "qrcodegen-cpp", "zxing-cpp", "zint"]
PAYLOADS = ["url20", "text100", "bytes1000", "bytes2953", "digits7089", "kanji120"]  # name stems
VARIANTS = ["auto", "forced"]


def rank(order, key):
    """Position of key in order (by stem for payloads), unknown keys last."""
    for i, o in enumerate(order):
        if key == o or key.startswith(o + "_"):
            return i
    return len(order)


def load(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    best, errors, counters, sides = OrderedDict(), OrderedDict(), {}, {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b.get("run_name", b["name"]).split("/iterations:")[0]  # the side-by-side runs fix their iterations
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
            continue
        if name.startswith(("sidebyside/", "familysidebyside/")):
            for encoder in (OURS, PORTABLE):
                if encoder in b:
                    sides.setdefault((name, encoder), []).append(b[encoder])
            continue
        us = b["cpu_time"] * TO_US[b.get("time_unit", "ns")]
        rate = b.get("bytes_per_second")
        if name not in best or us < best[name][0]:
            best[name] = (us, rate)
        counters[name] = b.get("symbols")
    medians = {k: sorted(v)[len(v) // 2] for k, v in sides.items()}
    return best, errors, counters, medians, data.get("context", {})


def split(name, parts=4):
    """group/case/variant/encoder, or group/case/encoder with parts=3."""
    p = name.split("/")
    return p if len(p) == parts else None


def fmt_time(us):
    if us >= 1000:
        return "%.2f ms" % (us / 1000)
    return "%.2f us" % us if us < 10 else "%.1f us" % us


def encode_tables(best, errors):
    # payload -> variant -> encoder -> time (us) or an error
    runs = OrderedDict()
    for name in list(best) + list(errors):
        p = split(name)
        if not p or p[0] != "encode":
            continue
        value = best[name][0] if name in best else None
        runs.setdefault(p[1], {}).setdefault(p[2], {})[p[3]] = value
    ordered = OrderedDict()
    for payload in sorted(runs, key=lambda k: rank(PAYLOADS, k)):
        ordered[payload] = OrderedDict()
        for variant in sorted(runs[payload], key=lambda k: rank(VARIANTS, k)):
            table = runs[payload][variant]
            ordered[payload][variant] = OrderedDict((e, table[e]) for e in sorted(table, key=lambda k: rank(ENCODERS, k)))
    return ordered


def print_encoding(runs, errors):
    print("Encoding one symbol: time per symbol, and peer / tessmaru")
    encoders = []
    for variants in runs.values():
        for table in variants.values():
            for e in table:
                if e not in encoders:
                    encoders.append(e)
    encoders.sort(key=lambda k: rank(ENCODERS, k))
    header = "%-19s %-7s" % ("payload", "mask") + "".join("%22s" % e for e in encoders)
    print(header)
    print("-" * len(header))
    for payload, variants in runs.items():
        for variant, table in variants.items():
            ours = table.get(OURS)
            cells = []
            for e in encoders:
                if e not in table:
                    cells.append("%22s" % "-")
                elif table[e] is None:
                    cells.append("%22s" % "error")
                elif e == OURS or ours is None:
                    cells.append("%22s" % fmt_time(table[e]))
                else:
                    cells.append("%22s" % ("%s (%.1fx)" % (fmt_time(table[e]), table[e] / ours)))
            print("%-19s %-7s" % (payload, variant) + "".join(cells))
    print()


def fastest_peer(table):
    peers = [(t, e) for e, t in table.items() if e not in (OURS, PORTABLE) and t is not None]
    return min(peers) if peers else (None, None)


def summary_rows(runs, sides):
    rows = []
    for payload, variants in runs.items():
        row = [payload]
        for variant in ("auto", "forced"):
            table = variants.get(variant, {})
            t, e = fastest_peer(table)
            for encoder in (OURS, PORTABLE):
                ours = table.get(encoder)
                if ours is None or t is None:
                    row += ["-", "-"] if encoder == PORTABLE else ["-", "-", "-"]
                    continue
                ratio = sides.get(("sidebyside/%s/%s/%s" % (payload, variant, e), encoder), t / ours)
                row += [fmt_time(ours)] + (["%s, %s" % (e, fmt_time(t))] if encoder == OURS else []) + ["%.0fx" % ratio]
        rows.append(row)
    return rows


def picture_rows(best, sides):
    rows = []
    for name, (us, rate) in sorted(best.items()):
        p = split(name)
        if not p or p[0] != "paint" or p[3] != OURS:
            continue
        peer = "/".join(p[:3] + ["zint"])
        if peer not in best:
            continue
        zus, zrate = best[peer]
        ratio = sides.get(("sidebyside/%s/%s/zint" % (p[1], p[2]), OURS), rate / zrate)
        rows.append([p[1] + " " + p[2], fmt_time(us), "%.2f GB/s" % (rate / 1e9), fmt_time(zus),
                     "%.2f GB/s" % (zrate / 1e9), "%.1fx" % ratio])
    return rows


def family_rows(best, sides):
    """The largest Micro QR and rMQR symbols: ours in both forms and zint, zint / ours side by side."""
    rows = []
    cases = []
    for name in best:
        p = split(name, 3)
        if p and p[0] == "family" and p[1] not in cases:
            cases.append(p[1])
    for case in cases:
        times = [best.get("family/%s/%s" % (case, e), (None,))[0] for e in (OURS, PORTABLE, "zint")]
        if None in times:
            continue
        ratios = [sides.get(("familysidebyside/%s/zint" % case, e), times[2] / t) for e, t in ((OURS, times[0]), (PORTABLE, times[1]))]
        rows.append([case] + [fmt_time(t) for t in times] + ["%.1fx" % r for r in ratios])
    return rows


def split_rows(best):
    rows = []
    for name, (us, _) in sorted(best.items()):
        p = split(name)
        if not p or p[0] != "split" or not p[2].endswith("-classic"):
            continue
        work = p[2][: -len("-classic")]
        minimal = "/".join([p[0], p[1], work + "-minimal", p[3]])
        if minimal in best:
            mus = best[minimal][0]
            rows.append([p[1], work, fmt_time(us), fmt_time(mus), "%.2fx" % (mus / us)])
    return rows


def print_rows(title, head, rows, widths):
    print(title)
    line = "".join(("%-" + str(w) + "s") % h for h, w in zip(head, widths))
    print(line)
    print("-" * len(line))
    for r in rows:
        print("".join(("%-" + str(w) + "s") % c for c, w in zip(r, widths)))
    print()


def markdown(head, rows):
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    out += ["| " + " | ".join(r) + " |" for r in rows]
    return "\n".join(out)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        sys.exit(__doc__)
    best, errors, counters, sides, context = load(args[0])
    runs = encode_tables(best, errors)

    enc_head = ["payload", "ours, auto", "fastest peer, auto", "ratio", "portable, auto", "ratio",
                "ours, fixed mask", "fastest peer, fixed mask", "ratio", "portable, fixed mask", "ratio"]
    pic_head = ["picture", "ours", "ours", "zint", "zint", "ours / zint"]
    rows, pics = summary_rows(runs, sides), picture_rows(best, sides)
    if "--markdown" in sys.argv:
        print(markdown(enc_head, rows))
        print()
        print(markdown(pic_head, pics))
        return

    print_encoding(runs, errors)
    print_rows("Against the fastest peer (ratio = peer / tessmaru, timed side by side)", enc_head, rows,
               [19, 12, 32, 7, 16, 7, 18, 32, 7, 22, 7])
    print_rows("Painting and turning a version-40 symbol, 8 pixels a module (bytes of picture per second)",
               pic_head, pics, [20, 12, 13, 12, 13, 12])
    family = family_rows(best, sides)
    if family:
        print_rows("Micro QR and rMQR, the largest symbols (ratio = zint / tessmaru, timed side by side)",
                   ["symbol", "ours", "portable", "zint", "ratio", "portable ratio"], family, [26, 12, 12, 12, 8, 14])
    splits = split_rows(best)
    if splits:
        print_rows("Automatic mode's splits at 40-L on mixed text (minimal / classic)",
                   ["payload", "work", "classic", "minimal", "minimal / classic"], splits, [20, 12, 12, 12, 18])
    others = []
    for name, (us, rate) in sorted(best.items()):
        p = split(name, 3)
        if p and p[0] in ("keystroke", "series", "newversion"):
            n = counters.get(name)
            per = "%s a symbol" % fmt_time(us / n) if n else ""
            others.append([p[0] + " " + p[1], fmt_time(us), per])
    print_rows("The component", ["work", "time", ""], others, [34, 12, 20])
    if errors:
        print("Not timed:")
        for name, msg in errors.items():
            print("  %s: %s" % (name, msg))
    if context:
        print("\n%s, %s CPUs at %s MHz, load %s" % (context.get("host_name", "?"), context.get("num_cpus", "?"),
                                                   context.get("mhz_per_cpu", "?"),
                                                   ", ".join("%.2f" % x for x in context.get("load_avg", []))))


if __name__ == "__main__":
    main()
