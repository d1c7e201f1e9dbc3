#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Micro QR symbols by segno, for the tests: one request a line on standard input,
"VERSION LEVEL MASK MODE HEX" (M1..M4, L/M/Q, 0..3, numeric/alphanumeric/byte/kanji,
the data's bytes; kanji as Shift JIS pairs), one line out for each: the modules row
by row as 0 and 1, or "- REASON" when segno refuses."""
import sys

import segno

for line in sys.stdin:
    version, level, mask, mode, data = line.split()
    raw = bytes.fromhex(data)
    content = raw.decode("shift_jis") if mode == "kanji" else raw
    error = None if version == "M1" else level  # M1's error detection is no level to segno
    try:
        q = segno.make(content, version=version, error=error, mask=int(mask), mode=mode, micro=True, boost_error=False)
        print("".join("".join("1" if b else "0" for b in row) for row in q.matrix))
    except Exception as e:  # noqa: BLE001 - the reason goes back to the test
        print("- %s" % e)
