#!/usr/bin/python3
"""Reference statistics of oscilloscope spans, from numpy/scipy.

Run with Debian's Python (/usr/bin/python3, python3-numpy, python3-scipy):
    /usr/bin/python3 make_live_references.py > live_references.json
Each case holds the frame's samples, its rate, the requested time span and the
expected values; the test measures the same span and compares.
"""
import json
import math

import numpy as np
from scipy import stats


def measure(x, rate, t_min, t_max):
    n = len(x)
    t0 = max(t_min, 0.0)
    t1 = min(t_max, (n - 1) / rate)
    first = math.ceil(t0 * rate)
    end = min(math.floor(t1 * rate) + 1, n)
    s = np.asarray(x[first:end], dtype=np.float64)
    m = len(s)
    lo, hi = float(s.min()), float(s.max())
    offset = 0.5 * lo + 0.5 * hi
    out = {
        "mean": float(np.mean(s)),
        "median": float(np.median(s)),
        "rms": float(np.sqrt(np.mean(s * s))),
        "minimum": lo,
        "maximum": hi,
        "offset": offset,
        "peak": 0.5 * hi - 0.5 * lo,
        "range": hi - lo,
        "sampleCount": float(m),
    }
    if m >= 2:
        out["stddev"] = float(np.std(s, ddof=1))
        out["variance"] = float(np.var(s, ddof=1))
    if m >= 4 and np.var(s) > 0:
        out["kurtosis"] = float(stats.kurtosis(s, fisher=True, bias=False))
    ups = [i for i in range(1, m) if s[i - 1] <= offset < s[i]]
    if len(ups) >= 2:
        f = (len(ups) - 1) * rate / (ups[-1] - ups[0])
        out["frequency"] = f
        out["period"] = 1.0 / f
    return out


def case(name, x, rate, t_min, t_max):
    return {"name": name, "samples": list(map(float, x)), "rate": rate,
            "minimumTime": t_min, "maximumTime": t_max,
            "expected": measure(x, rate, t_min, t_max)}


if __name__ == "__main__":
    rng = np.random.default_rng(20261219)
    noise = np.round(rng.normal(0.3, 2.0, 64), 6)
    i = np.arange(200, dtype=np.float64)
    tone = np.round(1.5 * np.sin(2 * np.pi * 37.0 * i / 1000.0) + 0.25, 9)
    cases = [
        case("random, whole frame", noise, 1000.0, -1.0, 1.0),
        case("random, inner span", noise, 1000.0, 0.0105, 0.0405),
        case("random, four samples", noise, 1000.0, 0.002, 0.005),
        case("tone with offset", tone, 1000.0, 0.0, 0.199),
    ]
    print(json.dumps(cases, indent=0))
