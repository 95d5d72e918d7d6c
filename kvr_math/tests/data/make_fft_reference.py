#!/usr/bin/python3
"""Writes fft_reference.json: window tables, amplitude, power and envelope
spectra of known signals (numpy.fft.rfft, scipy.signal.hilbert) and
correlations of random records (numpy.correlate), for the FFT vovezero tests.

Run with Debian's interpreter (python3-numpy, python3-scipy):
    /usr/bin/python3 make_fft_reference.py
The tests read only the JSON file.

Signals are sums of cosines centred on spectral lines. The vovezero sees them
through its decimating converter, which delays them; for such signals and for
the cosine-sum windows (whose leakage reaches only a few lines) a delay changes
phases but no magnitude, so the spectra below hold for any frame of the
steady-state stream.
"""
import json
import math
import os

import numpy as np
from scipy import signal as sps

WINDOW_NAMES = ["Rectangular", "Cosine", "Hann", "Bartlett_hann", "Hamming", "Blackman",
                "Blackman_harris", "Flattop", "Half_rect", "Exponential"]


def window(index, n, decay=1.0):
    i = np.arange(n, dtype=np.float64)
    c = lambda k: np.cos(2.0 * np.pi * k * i / n)
    if index == 0:
        return np.ones(n)
    if index == 1:
        return 1.626 * np.sin(np.pi * i / n)
    if index == 2:
        return 2.07 * (0.5 - 0.5 * c(1))
    if index == 3:
        return 1.669 * (0.62 - 0.48 * np.abs(i / n - 0.5) - 0.38 * c(1))
    if index == 4:
        return 1.918 * (0.54 - 0.46 * c(1))
    if index == 5:
        return 2.464 * (0.42 - 0.5 * c(1) + 0.08 * c(2))
    if index == 6:
        return 2.883 * (0.359 - 0.488 * c(1) + 0.141 * c(2) - 0.012 * c(3))
    if index == 7:
        return 1.035 * (1 - 1.93 * c(1) + 1.29 * c(2) - 0.388 * c(3) + 0.032 * c(4))
    if index == 8:
        return (np.arange(n) < n // 2).astype(np.float64)
    if index == 9:
        return np.exp(i * math.log(decay) / (n - 1))
    raise ValueError(index)


def tone_frame(n, rate, dc, tones):
    t = np.arange(n, dtype=np.float64) / rate
    x = np.full(n, dc, dtype=np.float64)
    for amp, freq, ph in tones:
        x += amp * np.cos(2.0 * np.pi * freq * t + ph)
    return x


def amplitude(spectrum, n):
    a = np.abs(spectrum) / (n // 2)
    a[0] *= 0.5
    if len(a) > n // 2:
        a[n // 2] *= 0.5
    return a


def power(spectrum, n):
    p = np.abs(spectrum) ** 2 / (n * 0.5)
    p[0] *= 0.5
    p[n // 2] *= 0.5
    return p


def floats(a):
    return [float(v) for v in a]


def spectra_case(name, rate, freq, samples, window_index, dc, tones, decimation):
    n = 2 * samples
    rate_out = rate / decimation
    x = tone_frame(n, rate_out, dc, tones) * window(window_index, n)
    spectrum = np.fft.rfft(x)
    lines = int(0.8 * (n // 2))
    return {
        "name": name,
        "rate": rate,
        "config": {"freq": freq, "samples": samples, "window": window_index},
        "dc": dc,
        "tones": [[a, f, p] for a, f, p in tones],
        "lines": lines,
        "ausp": floats(amplitude(spectrum, n)[:lines]),
        "psd": floats(power(spectrum, n)[:lines]),
    }


def envelope_case(name, rate, samples, window_index, carrier, modulation, depth):
    n = 2 * samples
    t = np.arange(n, dtype=np.float64) / rate
    x = (1.0 + depth * np.cos(2.0 * np.pi * modulation * t)) * np.cos(2.0 * np.pi * carrier * t)
    env = np.abs(sps.hilbert(x * window(window_index, n)))
    lines = int(0.8 * (n // 2))
    return {
        "name": name,
        "rate": rate,
        "config": {"freq": rate / 2, "samples": samples, "window": window_index},
        "carrier": carrier,
        "modulation": modulation,
        "depth": depth,
        "lines": lines,
        "spen": floats(amplitude(np.fft.rfft(env), n)[:lines]),
    }


def correlation(x, y, circular, normalization, subtract_mean):
    x = np.array(x, dtype=np.float64)
    y = np.array(y, dtype=np.float64)
    nx, ny = len(x), len(y)
    if subtract_mean:
        x = x - x.mean()
        y = y - y.mean()
    if circular:
        r = np.array([np.dot(np.roll(x, -k), y) for k in range(nx)])
    else:
        full = np.correlate(x, y, mode="full")  # lags -(ny - 1) .. nx - 1
        r = full[ny - 1:]
    out = []
    total_x = np.dot(x, x)
    total_y = np.dot(y, y)
    for k in range(nx):
        m = nx if circular else min(ny, nx - k)
        if normalization == 0:
            out.append(r[k])
        elif normalization == 1:
            out.append(r[k] / max(nx, ny))
        elif normalization == 2:
            out.append(r[k] / m)
        else:
            # Pearson's coefficient over the overlapping samples.
            xs = np.roll(x, -k) if circular else x[k:k + m]
            ys = y[:m]
            if subtract_mean:
                if m == 1:
                    out.append(None)
                    continue
                xs = xs - xs.mean()
                ys = ys - ys.mean()
            exy = np.dot(xs, ys)
            exx = np.dot(xs, xs)
            eyy = np.dot(ys, ys)
            if exx <= 2.0 ** -46 * total_x or eyy <= 2.0 ** -46 * total_y:
                out.append(None)
                continue
            out.append(float(np.clip(exy / math.sqrt(exx * eyy), -1.0, 1.0)))
    return [None if v is None else float(v) for v in out]


def main():
    out = {}

    n = 16
    out["windows"] = {
        "n": n,
        "decay": 0.25,
        "names": WINDOW_NAMES,
        "tables": [floats(window(w, n, 0.25)) for w in range(10)],
        "beta": [float(np.mean(window(w, n, 0.25))) for w in range(10)],
    }

    # Lines 0 .. 80 % of the band; tones far enough apart that no window's
    # leakage (flat top: 4 lines each side) reaches another tone or DC.
    tones = [(1.0, 10.0, 0.3), (0.5, 22.0, 1.1), (0.25, 38.0, 2.0)]
    out["spectra"] = [spectra_case("rate 128, window %d" % w, 128.0, 64.0, 64, w, 0.7, tones, 1)
                      for w in (0, 2, 4, 5, 6, 7)]
    # 25600 Hz down to 984.6 Hz (decimation 13, N 1000, 1.969 Hz per line).
    res = 25600.0 / 13 / 1000
    out["spectra"].append(spectra_case("rate 25600 decimated by 13, Hann", 25600.0, 1000.0, 500, 2, 0.2,
                                       [(1.0, 50 * res, 0.4), (0.3, 200 * res, 2.5), (0.1, 390 * res, 1.0)],
                                       13))

    out["envelope"] = [envelope_case("AM 200 Hz by 10 Hz, window %d" % w, 1024.0, 512, w, 200.0, 10.0, 0.5)
                       for w in (0, 2)]

    rng = np.random.default_rng(20240612)
    x = rng.normal(0.3, 1.0, 48)
    y = rng.normal(-0.2, 0.7, 48)
    y_short = rng.normal(0.1, 1.2, 40)
    cases = []
    for name, a, b, circular in (("equal, linear", x, y, False), ("equal, circular", x, y, True),
                                 ("shorter y, linear", x, y_short, False)):
        for norm in range(4):
            for sub in (False, True):
                cases.append({"name": name, "y": "short" if len(b) != len(a) else "equal",
                              "circular": circular, "normalization": norm, "subtract_mean": sub,
                              "r": correlation(a, b, circular, norm, sub)})
    out["correlation"] = {"x": floats(x), "y": floats(y), "y_short": floats(y_short), "cases": cases}

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fft_reference.json")
    with open(path, "w") as f:
        json.dump(out, f)
        f.write("\n")


if __name__ == "__main__":
    main()
