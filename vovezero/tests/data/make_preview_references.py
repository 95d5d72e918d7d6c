#!/usr/bin/python3
"""Reference vectors of the signal and spectrum previews, from numpy/scipy.

Run with Debian's Python (/usr/bin/python3, python3-numpy, python3-scipy):
    /usr/bin/python3 make_preview_references.py > preview_references.json
The test builds the same signals (rounded to float32 as a float WAV stores
them) and compares its previews with these numbers.
"""
import json

import numpy as np
from scipy.signal import windows


def tone_signal(n, rate):
    t = np.arange(n, dtype=np.float64) / rate
    x = (3.0 * np.sin(2 * np.pi * 125.0 * t) + 0.5 * np.cos(2 * np.pi * 312.5 * t)
         + 0.25 * np.sin(2 * np.pi * 77.3 * t))
    return x.astype(np.float32).astype(np.float64)


def wobble_signal(n):
    i = np.arange(n, dtype=np.float64)
    x = np.sin(2 * np.pi * i * 7.0 / 5000.0) * np.cos(i * 0.013) + ((i * 37) % 11 - 5) * 0.01
    return x.astype(np.float32).astype(np.float64)


def spectrum(x, rate, max_points, fmin, fmax):
    r = min(len(x), 65536)
    x = x[:r]
    n = 1 << int(np.floor(np.log2(min(r, 65536))))
    hop = n // 2
    frames = (r - n) // hop + 1
    starts = [0] if r - n < hop else [(r - n) * k // (frames - 1) for k in range(frames)]
    w = windows.hann(n, sym=True)
    acc = np.zeros(n // 2 + 1)
    for s in starts:
        acc += np.abs(np.fft.fft(w * x[s:s + n])[: n // 2 + 1]) ** 2
    amp = 2 * np.sqrt(acc / frames) / w.sum()
    fmax = min(rate / 2, max(1.0, fmax))
    fmin = min(rate / 2, max(0.0, fmin))
    first = max(1, int(np.ceil(fmin * n / rate)))
    last = min(n // 2, int(np.floor(fmax * n / rate)))
    p = min(max(max_points, 128), 8192)
    width = max(1, (last - first + p) // p)
    freqs, amps = [], []
    for b0 in range(first, last + 1, width):
        b1 = min(last, b0 + width - 1)
        seg = amp[b0:b1 + 1]
        k = int(np.argmax(seg)) if seg.max() > 0 else 0
        freqs.append((b0 + k) * rate / n)
        amps.append(float(seg[k]) if seg.max() > 0 else 0.0)
    return {"fftSize": n, "averages": frames, "frequencies": freqs, "amplitudes": amps}


def minmax(x, start, count, max_points):
    p = min(max(max_points, 256), 8192)
    seg = x[start:start + count]
    length = len(seg)
    buckets = max(1, min(p // 2, length))
    index, value = [], []
    for k in range(buckets):
        lo = -(-k * length // buckets)
        hi = -(-(k + 1) * length // buckets)
        part = seg[lo:hi]
        if len(part) == 0:
            continue
        imin = lo + int(np.argmin(part))
        imax = lo + int(np.argmax(part))
        order = [imin, imax] if imin <= imax else [imax, imin]
        if imin == imax:
            order = [imin]
        for i in order:
            index.append(start + i)
            value.append(float(seg[i]))
    return {"index": index, "value": value}


refs = {
    "tone_1000hz_1000": spectrum(tone_signal(1000, 1000.0), 1000.0, 4096, 0.0, 2000.0),
    "tone_48000hz_70000": spectrum(tone_signal(70000, 48000.0), 48000.0, 128, 0.0, 2000.0),
    "wobble_5000_default": minmax(wobble_signal(5000), 0, 5000, 256),
    "wobble_5000_range": minmax(wobble_signal(5000), 123, 4321, 300),
}
print(json.dumps(refs, indent=1))
