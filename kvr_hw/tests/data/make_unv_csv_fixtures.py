#!/usr/bin/python3
"""Writes the expected UNV and CSV files of the text recorder tests, formatted
independently of the writers with Python's printf-style formatting.

The recorded values are those of the tests' source device: channel c of frame
f holds f + c / 4. UNV files hold the line "<date>" where the writer puts the
time of writing (ID line 3 of each dataset 58).

Run from this folder: /usr/bin/python3 make_unv_csv_fixtures.py
"""

import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def ramp(f, c):
    return f + c * 0.25


def value(v):
    return "%13.5e" % v


def unv(names, rate, declared, frames):
    out = []
    out.append("%6d" % -1)
    out.append("%6d" % 164)
    out.append("%10d" % 9 + "USER_DEFINED")
    out.append("  1.00000000000000000D+00  1.00000000000000000D+00  1.00000000000000000D+00")
    out.append(" -2.73149999999999977D+02")
    out.append("%6d" % -1)
    for c, name in enumerate(names):
        out.append("%6d" % -1)
        out.append("%6d" % 58)
        out.append(name[:80])
        out.append("Identification line 2")
        out.append("<date>")
        out.append("Identification line 4")
        out.append("Identification line 5")
        out.append("%5d%10d%5d%10d %-10s%10d%4d %-10s%10d%4d" % (1, 0, 1, 0, "NONE", 1, 1, "NONE", 1, 1))
        out.append("%10d%10d%10d" % (2, declared, 1) + value(0) + value(1.0 / rate) + value(0))
        out.append("%10d%5d%5d%5d %-20s %-20s" % (17, 0, 0, 0, "X-axis", "s"))
        out.append("%10d%5d%5d%5d %-20s %-20s" % (0, 0, 0, 0, "4", "V"))
        out.append("%10d%5d%5d%5d %-20s %-20s" % (0, 0, 0, 0, "NONE", "NONE"))
        out.append("%10d%5d%5d%5d %-20s %-20s" % (0, 0, 0, 0, "NONE", "NONE"))
        values = [ramp(f, c) for f in range(min(frames, declared))]
        values += [0.0] * (math.ceil(declared / 6) * 6 - len(values))
        for i in range(0, len(values), 6):
            out.append("".join(value(v) for v in values[i:i + 6]))
        out.append("%6d" % -1)
    return ("\n".join(out) + "\n").encode("utf-8")


def csv(names, rate, frames):
    text = "time;" + "".join(n + ";" for n in names)
    for f in range(frames):
        text += "\n%.6g;" % (f / rate) + "".join("%.6g;" % ramp(f, c) for c in range(len(names)))
    return text.encode("utf-8")


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


os.makedirs(os.path.join(HERE, "text"), exist_ok=True)
# Two channels at 25600 Hz, 7 declared samples: all 7 recorded, and only 3.
write("text/two_channels_7_of_7.unv", unv(["ch0", "ch1"], 25600.0, 7, 7))
write("text/two_channels_3_of_7.unv", unv(["ch0", "ch1"], 25600.0, 7, 3))
# Three channels at 1000 Hz, 12 frames; the last one is named in Cyrillic.
write("text/three_channels.csv", csv(["a", "b", "Канал"], 1000.0, 12))
