#!/usr/bin/python3
"""Writes moving_reference.json: sliding-window statistics of test signals
computed with numpy and scipy, for the moving statistics and window measures.

For every sample i the reference is the statistic over the samples
max(0, i - window + 1) .. i, so the first window - 1 entries cover the
samples seen so far. Conventions of the statistics under test, applied here:
the variance (ddof=1) of a single sample is 0, the kurtosis of fewer than
four samples is 0, and the kurtosis of a constant window is undefined (null).

Run with Debian's interpreter (python3-numpy, python3-scipy):
    /usr/bin/python3 make_moving_reference.py
The tests read only the JSON file.
"""
import json
import os

import numpy as np
from scipy import stats


def sliding(x, window):
    out = {k: [] for k in ("mean", "rms", "var", "median", "max", "min", "kurt")}
    for i in range(len(x)):
        w = x[max(0, i - window + 1):i + 1]
        n = len(w)
        out["mean"].append(float(np.mean(w)))
        out["rms"].append(float(np.sqrt(np.mean(w * w))))
        out["var"].append(float(np.var(w, ddof=1)) if n > 1 else 0.0)
        out["median"].append(float(np.median(w)))
        out["max"].append(float(np.max(w)))
        out["min"].append(float(np.min(w)))
        if n < 4:
            out["kurt"].append(0.0)
        elif np.all(w == w[0]):
            out["kurt"].append(None)
        else:
            out["kurt"].append(float(stats.kurtosis(w, fisher=True, bias=False)))
    return out


def main():
    rng = np.random.default_rng(20240617)
    # Inputs have at most five decimals, so the JSON stays small and exact.
    r = lambda a: np.round(np.asarray(a, dtype=np.float64), 5)
    step = np.zeros(60)
    step[20:45] = 3.0
    step[9] = -7.5
    step[50] = 12.0
    ramp = np.concatenate([np.linspace(-2.0, 2.0, 40), np.linspace(2.0, -2.0, 40)])
    # name, window, data, relative tolerance of the comparison.
    cases = [
        ("normal", 25, r(rng.normal(0.0, 2.0, 200)), 1e-9),
        ("ties", 16, r(rng.integers(0, 4, 120)), 1e-9),
        ("ramp", 20, r(ramp), 1e-9),
        ("step_spikes", 12, r(step), 1e-9),
        # Mean 50, spread 0.2: running moments of a large offset.
        ("offset", 30, r(50.0 + rng.normal(0.0, 0.2, 160)), 1e-6),
        ("student_t", 40, r(rng.standard_t(3, 160)), 1e-9),
        ("window_one", 1, r(rng.normal(0.0, 1.0, 20)), 1e-9),
        ("short", 64, r(rng.uniform(-1.0, 1.0, 30)), 1e-9),
    ]
    lines = []
    for name, window, x, rel in cases:
        entry = {"name": name, "window": window, "rel": rel, "data": [float(v) for v in x]}
        entry.update(sliding(x, window))
        lines.append(json.dumps(entry, separators=(",", ":")))

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "moving_reference.json")
    with open(path, "w") as f:
        f.write('{"cases":[\n' + ",\n".join(lines) + "\n]}\n")


if __name__ == "__main__":
    main()
