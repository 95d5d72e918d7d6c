#!/usr/bin/python3
"""Writes spec_reference.json: window tables, framed spectra (amplitude,
envelope, phase), power and cross spectral densities, cepstra and octave band
levels of known signals, computed with numpy.fft and scipy.signal on the same
frames and windows as the property-based spectrum chain, for its tests.

Run with Debian's interpreter (python3-numpy, python3-scipy):
    /usr/bin/python3 make_spec_reference.py
The tests read only the JSON file.

Signals are sums of cosines plus a uniform pseudo-noise from a 31-bit linear
congruential generator, so the tests rebuild exactly the same samples. The
settings arithmetic (decimation, snapped resolution, frame lengths) is
repeated here in IEEE doubles, in the order the chain computes it.
"""
import json
import math
import os

import numpy as np
from scipy import signal as sps


def noise(seed, n):
    out = np.empty(n)
    s = seed
    for i in range(n):
        s = (s * 1103515245 + 12345) % 2147483648
        out[i] = s / 2147483648.0 * 2.0 - 1.0
    return out


def make_signal(rate, n, dc, tones, noise_amp, seed):
    t = np.arange(n, dtype=np.float64)
    x = np.full(n, dc, dtype=np.float64)
    for amp, freq, ph in tones:
        x += amp * np.cos(2.0 * np.pi * freq * t / rate + ph)
    return x + noise_amp * noise(seed, n)


def window(index, n):
    i = np.arange(n, dtype=np.float64)
    x = i / n
    c = lambda k: np.cos(2.0 * np.pi * k * x)
    if index == 0:
        return np.full(n, 1.051)
    if index == 1:
        return 1.626 * np.sin(np.pi * x)
    if index == 2:
        return 2.07 * (0.5 - 0.5 * c(1))
    if index == 3:
        return 1.669 * (0.62 - 0.48 * np.abs(x - 0.5) - 0.38 * c(1))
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
    raise ValueError(index)


def round_half_away(x):
    return math.trunc(x - 0.5 if x < 0 else x + 0.5)


class Transform:
    """The settings of the framed FFT, step by step as the chain derives them."""

    def __init__(self, rate):
        self.rate = rate
        self.frequency = 0.0
        self.resolution = 10.0
        self.lines = 20
        self.D = 1
        self.fs = rate
        self.set_frequency(200.0)

    def set_frequency(self, f):
        half = self.rate / 2
        f = min(f, half)
        if not (abs(self.frequency - f) > 1e-9 and 0 < f <= half):
            return
        self.frequency = f
        self.D = max(1, math.trunc(self.rate * 0.5 / f))
        self.fs = self.rate / self.D
        q = math.trunc(self.fs / self.resolution)
        self.resolution = self.fs / q if q >= 1 else self.fs / 2
        self.lines = round_half_away(f / self.resolution)

    def set_resolution(self, r):
        if not (abs(self.resolution - r) > 1e-9 and 0 < r < self.fs / 2):
            return
        self.resolution = self.fs / math.trunc(self.fs / r)
        self.lines = round_half_away(self.frequency / self.resolution)

    def sizes(self):
        S = math.trunc(self.rate / self.resolution * (1 + 1e-12))
        N = math.ceil(self.fs / self.resolution * (1 - 1e-12))
        B = N // 2 + 1
        M = self.lines + 1 if self.lines < B else self.lines
        return S, N, B, M

    def describe(self):
        S, N, B, M = self.sizes()
        return {"D": self.D, "fs": self.fs, "resolution": self.resolution, "lines": self.lines,
                "S": S, "N": N, "M": M}

    def frames(self, x, window_index, overlap):
        """Bins of every frame the stream x gives (no low-pass: D = 1 only,
        or x already filtered)."""
        S, N, B, M = self.sizes()
        O = overlap * S // 100
        w = window(window_index, N)
        out = []
        start = 0
        while start + S <= len(x):
            frame = x[start:start + (S // self.D) * self.D:self.D][:N].copy()
            frame = np.concatenate([frame, np.zeros(N - len(frame))])
            out.append(np.fft.rfft(frame * w))
            start += S - O
        return out


def floats(a):
    return [float(v) for v in a]


def density(X, M, fs, wpow):
    K = M
    p = np.abs(X[:K]) ** 2 * 2.0 / (K * fs * wpow)
    p[0] /= 2
    return p


def cross_density(A, B, M, fs, wpow):
    g = np.conj(A[:M]) * B[:M] * 2.0 / (M * fs * wpow)
    g[0] /= 2
    return g


def envelope(X, M):
    a = np.zeros(2 * M, dtype=complex)
    a[:M] = 2.0 * X[:M] / M
    a[0] /= 2
    z = np.fft.ifft(a) * (2 * M)  # unnormalised backward transform
    e = np.zeros(2 * M)
    e[:M] = np.abs(z[:M])
    return np.abs(np.fft.rfft(e))[:M] / M


def spectra_case():
    """rate 2048, band 1024 Hz (no decimation), 8 Hz lines, Hann, 50 % overlap."""
    rate = 2048.0
    t = Transform(rate)
    t.set_frequency(1024.0)
    t.set_resolution(8.0)
    S, N, B, M = t.sizes()
    window_index, overlap, frames = 2, 50, 6
    samples = S + (frames - 1) * (S - overlap * S // 100)
    sig_a = {"dc": 0.25, "tones": [[1.0, 96.0, 0.3], [0.4, 260.0, 1.2], [0.1, 700.0, 2.2]],
             "noise": 0.05, "seed": 12345}
    sig_b = {"dc": -0.1, "tones": [[0.8, 96.0, 1.3], [0.3, 260.0, 0.2]], "noise": 0.08, "seed": 777}
    xa = make_signal(rate, samples, sig_a["dc"], sig_a["tones"], sig_a["noise"], sig_a["seed"])
    xb = make_signal(rate, samples, sig_b["dc"], sig_b["tones"], sig_b["noise"], sig_b["seed"])
    fa = t.frames(xa, window_index, overlap)
    fb = t.frames(xb, window_index, overlap)
    assert len(fa) == frames
    w = window(window_index, N)
    wpow = float(np.sum(w * w) / N)
    last_a = fa[-1]
    average = 3
    densities = [density(X, M, t.fs, wpow) for X in fa]
    # With average 3 the density publishes from the 4th frame on: the mean of
    # the last three.
    published = np.mean(densities[-average:], axis=0)
    g = cross_density(fa[-1], fb[-1], M, t.fs, wpow)
    amplitude = np.abs(last_a[:M]) / M
    return {
        "rate": rate, "frequency": 1024.0, "resolution": 8.0, "window": window_index, "overlap": overlap,
        "transform": t.describe(), "samples": samples, "frames": frames,
        "signal_a": sig_a, "signal_b": sig_b,
        "window_power": wpow,
        "ausp": floats(amplitude),
        "ausp_db": floats(20 * np.log10(amplitude)),
        "ausp_rms": floats(amplitude / 1.4142135623730951),
        "ausp_mean3": floats(np.mean([np.abs(X[:M]) / M for X in fa[-3:]], axis=0)),
        "spen": floats(envelope(last_a, M)),
        "phase": floats(np.angle(last_a[:M])),
        "psd_last": floats(densities[-1]),
        "psd_average": average,
        "psd_mean": floats(published),
        "cpsd_re": floats(g.real),
        "cpsd_im": floats(g.imag),
    }


def decimated_case():
    """rate 25600, the default 200 Hz band (decimation 64) through the order-10
    elliptic low-pass at M x resolution; a 3 kHz tone must not alias."""
    rate = 25600.0
    t = Transform(rate)
    S, N, B, M = t.sizes()
    window_index = 2
    frames = 4
    samples = frames * S
    sig = {"dc": 0.0, "tones": [[1.0, 50.0, 0.4], [0.5, 120.0, 1.0], [2.0, 3000.0, 0.0]],
           "noise": 0.01, "seed": 4242}
    x = make_signal(rate, samples, sig["dc"], sig["tones"], sig["noise"], sig["seed"])
    cutoff = M * t.resolution
    sos = sps.ellip(10, 0.001, 60.0, cutoff, btype="low", fs=rate, output="sos")
    y = sps.sosfilt(sos, x)
    f = t.frames(y, window_index, 0)
    return {
        "rate": rate, "transform": t.describe(), "window": window_index, "samples": samples,
        "signal": sig, "cutoff": cutoff,
        "ausp": floats(np.abs(f[-1][:M]) / M),
    }


def cepstrum_case():
    """A new cepstrum on a 2048 Hz channel: band 1000 Hz, 1 s (no decimation)."""
    rate = 2048.0
    t = Transform(rate)
    t.set_frequency(1000.0)
    t.set_resolution(1.0)
    S, N, B, M = t.sizes()
    sig = {"dc": 0.0, "tones": [[1.0 / k, 50.0 * k, 0.1 * k] for k in range(1, 12)], "noise": 0.02,
           "seed": 99}
    x = make_signal(rate, S, sig["dc"], sig["tones"], sig["noise"], sig["seed"])
    X = t.frames(x, 0, 0)[-1]
    c = np.fft.irfft(np.log(np.abs(X[:M]) / M)[:M // 2 + 1], n=M)
    return {"rate": rate, "transform": t.describe(), "samples": S, "signal": sig, "ceps": floats(c)}


def octave_layout(b):
    lef = 2.0 ** (-1.0 / (2 * b))
    uef = 2.0 ** (1.0 / (2 * b))
    xb = math.log2(10.0 / 1000)
    xe = math.log2(1024.0 / 1000)
    lo = math.floor(b * xb + 30)
    hi = max(math.ceil(b * xe + 30), lo)
    centres = []
    for i in range(lo, hi + 1):
        fc = 1000 * 2.0 ** ((i - 30) / b)
        if 1024.0 > fc * lef and fc * uef > 10.0:
            centres.append(fc)
    return centres, lef, uef


def octave_case():
    """Whole octaves, base two, 10 .. 1024 Hz, on a 4096 Hz channel; then the
    same object switched to third octaves (its spectrum snaps from the
    settings the whole octaves left)."""
    rate = 4096.0
    sig = {"dc": 0.0, "tones": [[1.0, 125.0, 0.0], [0.3, 1000.0, 0.5], [0.1, 31.5, 1.0]],
           "noise": 0.02, "seed": 31337}
    cases = []
    t = Transform(rate)
    for fraction, b in ((0, 1), (1, 3)):
        centres, lef, uef = octave_layout(b)
        t.set_resolution(centres[0] * lef / 5)
        t.set_frequency(centres[-1] * uef)
        S, N, B, M = t.sizes()
        x = make_signal(rate, 2 * S, sig["dc"], sig["tones"], sig["noise"], sig["seed"])
        X = t.frames(x, 5, 0)[-1]
        s = np.abs(X[:M]) / M
        d = t.resolution
        amp, rms = [], []
        for fc in centres:
            first = math.trunc(fc * lef / d)
            last = max(math.trunc(fc * uef / d) - 1, first)
            last = min(last, M - 1)
            band = s[first:last]
            amp.append(float(band.max()) if len(band) else float(s[first]))
            rms.append(float(np.sqrt(np.mean(band ** 2))) if len(band) else None)
        cases.append({"fraction": fraction, "transform": t.describe(), "samples": 2 * S,
                      "centres": centres, "amplitude": amp, "rms": rms,
                      "amplitude_db": [20 * math.log10(v) for v in amp]})
    return {"rate": rate, "signal": sig, "cases": cases}


def main():
    out = {
        "windows": {"n": 40, "tables": [floats(window(w, 40)) for w in range(9)]},
        "spectra": spectra_case(),
        "decimated": decimated_case(),
        "cepstrum": cepstrum_case(),
        "octaves": octave_case(),
    }
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "spec_reference.json")
    with open(path, "w") as f:
        json.dump(out, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
