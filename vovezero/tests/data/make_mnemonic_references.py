#!/usr/bin/python3
"""Reference values of the fourteen mnemonic metrics over a one-second ring.

Run with Debian's Python (/usr/bin/python3, python3-numpy, python3-scipy):
    /usr/bin/python3 make_mnemonic_references.py > mnemonic_references.json
Each case holds one second of samples at its rate and the expected value of
every metric over the whole second; the test feeds the samples to port 0 and
compares the published values.
"""
import json

import numpy as np

from make_live_references import measure


def metrics(x, rate):
    x = np.asarray(x, dtype=np.float64)
    n = len(x)
    span = measure(x, rate, 0.0, (n - 1) / rate)
    rms = span["rms"]
    out = {key: span[key] for key in ("mean", "median", "rms", "stddev", "variance", "minimum",
                                      "maximum", "offset", "peak", "range")}
    out["kurtosis"] = span.get("kurtosis", 0.0)
    out["frequency"] = span.get("frequency", 0.0)
    out["period"] = span.get("period", 0.0)
    out["crest"] = float(np.max(np.abs(x)) / rms) if rms > 0 else 0.0
    return out


def case(name, x, rate):
    return {"name": name, "samples": list(map(float, x)), "rate": rate, "expected": metrics(x, rate)}


if __name__ == "__main__":
    rate = 1000.0
    j = np.arange(1000, dtype=np.float64)
    sine = np.round(2.0 * np.sin(2 * np.pi * 50.0 * j / rate) + 0.5, 12)
    rng = np.random.default_rng(20261220)
    noise = np.round(rng.normal(0.3, 2.0, 1000), 6)
    print(json.dumps([case("sine 50 Hz", sine, rate), case("random", noise, rate)], indent=0))
