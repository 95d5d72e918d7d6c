#!/usr/bin/python3
"""Writes mathfn_reference.json: reference statistics, convolutions and levels
computed with numpy and scipy, for tst_math_functions.

Run with Debian's interpreter (python3-numpy, python3-scipy):
    /usr/bin/python3 make_mathfn_reference.py
The tests read only the JSON file.
"""
import json
import os

import numpy as np
from scipy import stats


def stats_of(x):
    x = np.asarray(x, dtype=np.float64)
    return {
        "squared_sum": float(np.sum(x * x)),
        "rms": float(np.sqrt(np.mean(x * x))),
        "mean": float(np.mean(x)),
        "var": float(np.var(x, ddof=1)),
        "kurt": float(stats.kurtosis(x, fisher=True, bias=False)) if len(x) > 3 else 0.0,
        "max": float(np.max(x)),
        "min": float(np.min(x)),
    }


def generated(n, mul, mod):
    # x_i = u_i^3 with u_i = ((i * mul) % mod) / mod - 0.5; the test builds the
    # same values with the same integer and IEEE operations.
    i = np.arange(n, dtype=np.int64)
    u = ((i * mul) % mod).astype(np.float64) / float(mod) - 0.5
    return u * u * u


def main():
    rng = np.random.default_rng(20240611)
    # name, data, relative tolerance. A small spread on a large offset (where a
    # one-pass variance breaks down) leaves the mean uncertain by ~1e-10, which
    # the kurtosis feels through the third moment: compare it at 1e-6.
    ranges = [
        ("four", [1.0, 2.0, 3.0, 4.0], 1e-12),
        ("five", [2.0, -1.0, 7.5, 0.25, 3.0], 1e-12),
        ("normal_64", rng.normal(0.0, 2.0, 64).tolist(), 1e-12),
        ("exponential_200", rng.exponential(1.5, 200).tolist(), 1e-12),
        ("offset_100", (1.0e6 + rng.normal(0.0, 1.0e-3, 100)).tolist(), 1e-6),
        ("student_t_500", rng.standard_t(5, 500).tolist(), 1e-12),
    ]
    out = {"ranges": [], "generated": [], "faltung": [], "levels": []}
    for name, x, rel in ranges:
        out["ranges"].append({"name": name, "rel": rel, "data": [float(v) for v in x], **stats_of(x)})

    # Lengths around and far beyond 46341, where n * n leaves 32 bits.
    for n, mul, mod in [(46340, 7919, 10007), (46341, 7919, 10007), (100003, 48271, 65521),
                        (1000000, 69621, 1048573)]:
        x = generated(n, mul, mod)
        # Forward sums against numpy's pairwise ones: 1e-9.
        entry = {"name": "cubic_%d" % n, "n": n, "mul": mul, "mod": mod, "rel": 1e-9}
        entry.update(stats_of(x))
        out["generated"].append(entry)

    pairs = [
        ([1.0, 2.0], [1.0, 1.0, 1.0]),
        ([3.0], [2.0, -4.0]),
        (rng.normal(size=7).tolist(), rng.normal(size=12).tolist()),
        (rng.normal(size=33).tolist(), rng.normal(size=5).tolist()),
    ]
    for a, b in pairs:
        out["faltung"].append({"a": a, "b": b, "c": np.convolve(a, b).tolist()})

    for ref, value in [(1.0, 10.0), (2.0, 2.0), (1.0e-6, 3.5e-3), (20.0e-6, 1.0), (0.5, 1.0e-9)]:
        out["levels"].append({"reference": ref, "value": value,
                              "dB": float(20.0 * np.log10(value / ref))})

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mathfn_reference.json")
    with open(path, "w") as f:
        json.dump(out, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
