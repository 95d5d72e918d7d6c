#!/usr/bin/python3
"""Writes the reference responses that the IIR design tests compare against.

Run with Debian's /usr/bin/python3 (python3-scipy):
    /usr/bin/python3 make_reference.py
It rewrites pole_zero.txt, legendre.txt and rbj.txt beside itself.

pole_zero.txt: magnitude responses of scipy.signal's Butterworth, Chebyshev I
and II, elliptic and Bessel (norm='mag') designs, each realised as second-order
sections and evaluated with sosfreqz. Parameters are mapped as our designs take
them: band edges frequency -+ width/2; a ripple of 0 dB or less is 0.001 dB;
the elliptic stop band is 40 + 20 * roll-off dB, at least ripple + 1, at most 200.

legendre.txt: optimum-L magnitudes from the exact polynomial L_n (rational
arithmetic), |H|^2 = 1 / (1 + L_n(v^2)), where v is the prototype frequency that
the pre-warped bilinear transform and the low-pass to band transform give.

rbj.txt: the cookbook's biquad coefficients.

Line formats:
    design <family> <type> <order> <rate> <frequency> <width> <ripple> <stop> <rolloff>
    point <frequency Hz> <magnitude>
    biquad <type> <rate> <frequency> <q> <width> <gain> <slope> <b0> <b1> <b2> <a1> <a2>
"""

import math
import os
from fractions import Fraction

import numpy as np
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))


def ripple_of(r):
    return 0.001 if r <= 0 else min(max(r, 0.001), 100.0)


def stop_of_rolloff(ripple, rolloff):
    return min(max(40.0 + 20.0 * rolloff, ripple_of(ripple) + 1.0), 200.0)


def grid(rate, kind, frequency, width):
    """Frequencies dense around the edges, sparse elsewhere, below rate/2."""
    nyq = rate / 2
    if kind in ("lowpass", "highpass"):
        edges = [frequency]
    else:
        edges = [frequency - width / 2, frequency + width / 2]
    pts = set(np.linspace(0, nyq * 0.999, 24))
    for e in edges:
        for r in (0.5, 0.8, 0.9, 0.95, 0.98, 0.99, 0.999, 1.0, 1.001, 1.01, 1.02, 1.05, 1.1, 1.2, 1.5, 2.0):
            f = e * r
            if 0 <= f < nyq:
                pts.add(f)
    if kind in ("bandpass", "bandstop"):
        pts.add(math.sqrt(edges[0] * edges[1]))
        pts.add(frequency)
    return sorted(pts)


def scipy_sos(family, kind, order, rate, frequency, width, ripple, stop, rolloff):
    wn = frequency if kind in ("lowpass", "highpass") else [frequency - width / 2, frequency + width / 2]
    common = dict(btype=kind, fs=rate, output="sos")
    if family == "butterworth":
        return signal.butter(order, wn, **common)
    if family == "chebyshev1":
        return signal.cheby1(order, ripple_of(ripple), wn, **common)
    if family == "chebyshev2":
        return signal.cheby2(order, stop, wn, **common)
    if family == "elliptic":
        return signal.ellip(order, ripple_of(ripple), stop_of_rolloff(ripple, rolloff), wn, **common)
    if family == "bessel":
        return signal.bessel(order, wn, norm="mag", **common)
    raise ValueError(family)


POLE_ZERO = [
    # family, type, order, rate, frequency, width, ripple, stop, rolloff
    ("butterworth", "lowpass", 1, 1000, 100, 0, 0, 0, 0),
    ("butterworth", "lowpass", 8, 25600, 1000, 0, 0, 0, 0),
    ("butterworth", "lowpass", 50, 48000, 6000, 0, 0, 0, 0),
    ("butterworth", "highpass", 3, 1000, 10, 0, 0, 0, 0),
    ("butterworth", "highpass", 25, 25600, 8000, 0, 0, 0, 0),
    ("butterworth", "bandpass", 4, 1000, 100, 20, 0, 0, 0),
    ("butterworth", "bandpass", 50, 48000, 3000, 1000, 0, 0, 0),
    ("butterworth", "bandstop", 6, 25600, 5000, 2000, 0, 0, 0),
    ("butterworth", "bandstop", 50, 48000, 10000, 4000, 0, 0, 0),
    ("chebyshev1", "lowpass", 5, 1000, 100, 0, 1, 0, 0),
    ("chebyshev1", "lowpass", 10, 25600, 2000, 0, 0, 0, 0),
    ("chebyshev1", "lowpass", 50, 48000, 8000, 0, 0.5, 0, 0),
    ("chebyshev1", "highpass", 8, 1000, 200, 0, 3, 0, 0),
    ("chebyshev1", "bandpass", 7, 25600, 4000, 1500, 1, 0, 0),
    ("chebyshev1", "bandstop", 10, 48000, 12000, 3000, 0.1, 0, 0),
    ("chebyshev1", "bandpass", 40, 48000, 6000, 3000, 0.2, 0, 0),
    ("chebyshev2", "lowpass", 6, 1000, 150, 0, 0, 40, 0),
    ("chebyshev2", "lowpass", 49, 25600, 3000, 0, 0, 80, 0),
    ("chebyshev2", "highpass", 9, 48000, 1000, 0, 0, 60, 0),
    ("chebyshev2", "bandpass", 5, 1000, 200, 80, 0, 30, 0),
    ("chebyshev2", "bandstop", 12, 25600, 6000, 2000, 0, 50, 0),
    ("chebyshev2", "bandstop", 50, 48000, 9000, 6000, 0, 100, 0),
    ("elliptic", "lowpass", 8, 51200, 5000, 0, 0, 0, 1),
    ("elliptic", "lowpass", 10, 25600, 1000, 0, 0, 0, 1),
    ("elliptic", "lowpass", 5, 1000, 100, 0, 1, 0, 2),
    ("elliptic", "lowpass", 16, 48000, 4000, 0, 0.1, 0, 3),
    ("elliptic", "highpass", 7, 25600, 3000, 0, 0.5, 0, 0.5),
    ("elliptic", "bandpass", 6, 48000, 8000, 2000, 1, 0, 1),
    ("elliptic", "bandstop", 4, 1000, 250, 100, 0.2, 0, 1.5),
    ("bessel", "lowpass", 1, 1000, 100, 0, 0, 0, 0),
    ("bessel", "lowpass", 4, 25600, 2000, 0, 0, 0, 0),
    ("bessel", "lowpass", 10, 48000, 5000, 0, 0, 0, 0),
    ("bessel", "lowpass", 25, 48000, 3000, 0, 0, 0, 0),
    ("bessel", "lowpass", 50, 25600, 1000, 0, 0, 0, 0),
    ("bessel", "highpass", 6, 1000, 50, 0, 0, 0, 0),
    ("bessel", "highpass", 50, 48000, 10000, 0, 0, 0, 0),
    ("bessel", "bandpass", 8, 25600, 3000, 1000, 0, 0, 0),
    ("bessel", "bandpass", 50, 48000, 8000, 4000, 0, 0, 0),
    ("bessel", "bandstop", 5, 1000, 200, 60, 0, 0, 0),
]


def write_pole_zero():
    lines = [
        "# scipy.signal " + __import__("scipy").__version__ + ": magnitude of sos designs (make_reference.py)"
    ]
    for case in POLE_ZERO:
        family, kind, order, rate, frequency, width, ripple, stop, rolloff = case
        sos = scipy_sos(*case)
        freqs = grid(rate, kind, frequency, width)
        _, h = signal.sosfreqz(sos, worN=np.array(freqs), fs=rate)
        lines.append("design %s %s %d %r %r %r %r %r %r" % (family, kind, order, float(rate), float(frequency),
                                                             float(width), float(ripple), float(stop),
                                                             float(rolloff)))
        for f, v in zip(freqs, h):
            lines.append("point %r %r" % (float(f), float(abs(v))))
    with open(os.path.join(HERE, "pole_zero.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


# Legendre polynomials as exact coefficient lists in x (lowest power first).
def legendre_p(i):
    p0, p1 = [Fraction(1)], [Fraction(0), Fraction(1)]
    if i == 0:
        return p0
    for m in range(1, i):
        nxt = [Fraction(0)] * (m + 2)
        for j, c in enumerate(p1):
            nxt[j + 1] += Fraction(2 * m + 1, m + 1) * c
        for j, c in enumerate(p0):
            nxt[j] -= Fraction(m, m + 1) * c
        p0, p1 = p1, nxt
    return p1


def poly_mul(a, b):
    r = [Fraction(0)] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b):
            r[i + j] += x * y
    return r


def poly_eval(c, x):
    v = Fraction(0)
    for a in reversed(c):
        v = v * x + a
    return v


def optimum_l(n):
    """Coefficients of L_n(w) in w = omega^2, exact."""
    if n % 2:
        k = (n - 1) // 2
        s = [Fraction(0)] * (k + 1)
        for i in range(k + 1):
            for j, c in enumerate(legendre_p(i)):
                s[j] += (2 * i + 1) * c
        integrand = [c / (2 * (k + 1) ** 2) for c in poly_mul(s, s)]
    else:
        k = (n - 2) // 2
        integrand = [Fraction(0)]
        for i in range(k + 1):
            if i % 2 != k % 2:
                continue
            for j in range(k + 1):
                if j % 2 != k % 2:
                    continue
                term = [c * (2 * i + 1) * (2 * j + 1) / ((k + 1) * (k + 2))
                        for c in poly_mul(legendre_p(i), legendre_p(j))]
                integrand = [a + b for a, b in
                             zip(integrand + [Fraction(0)] * (len(term) - len(integrand)),
                                 term + [Fraction(0)] * (len(integrand) - len(term)))]
        integrand = poly_mul(integrand, [Fraction(1), Fraction(1)])
    antiderivative = [Fraction(0)] + [c / (j + 1) for j, c in enumerate(integrand)]
    antiderivative[0] = -poly_eval(antiderivative, Fraction(-1))
    # substitute x = 2w - 1
    result = [Fraction(0)]
    power = [Fraction(1)]
    for c in antiderivative:
        result = [a + b for a, b in zip(result + [Fraction(0)] * (len(power) - len(result)),
                                        [c * p for p in power] + [Fraction(0)] * (len(result) - len(power)))]
        power = poly_mul(power, [Fraction(-1), Fraction(2)])
    assert poly_eval(result, Fraction(0)) == 0 and poly_eval(result, Fraction(1)) == 1
    return result


LEGENDRE = [
    ("lowpass", 1, 1000, 100, 0),
    ("lowpass", 2, 1000, 100, 0),
    ("lowpass", 3, 25600, 1000, 0),
    ("lowpass", 8, 48000, 6000, 0),
    ("lowpass", 25, 25600, 2000, 0),
    ("lowpass", 50, 48000, 5000, 0),
    ("highpass", 7, 1000, 100, 0),
    ("highpass", 50, 25600, 6000, 0),
    ("bandpass", 6, 25600, 3000, 1000, ),
    ("bandpass", 50, 48000, 8000, 4000),
    ("bandstop", 9, 1000, 200, 80),
    ("bandstop", 40, 48000, 12000, 5000),
]


def write_legendre():
    # Published optimum-L polynomials check the construction.
    assert optimum_l(3) == [0, 1, -3, 3]
    assert optimum_l(4) == [0, 0, 3, -8, 6]
    assert optimum_l(5) == [0, 1, -8, 28, -40, 20]
    lines = ["# optimum-L magnitudes from the exact polynomial (make_reference.py)"]
    for kind, order, rate, frequency, width in LEGENDRE:
        poly = optimum_l(order)
        freqs = grid(rate, kind, frequency, width)
        warp = lambda f: 2 * math.tan(math.pi * f / rate)
        lines.append("design legendre %s %d %r %r %r 0.0 0.0 0.0" % (kind, order, float(rate), float(frequency),
                                                                     float(width)))
        for f in freqs:
            w = warp(f)
            if kind == "lowpass":
                v = w / warp(frequency)
            elif kind == "highpass":
                v = math.inf if w == 0 else warp(frequency) / w
            else:
                w1, w2 = warp(frequency - width / 2), warp(frequency + width / 2)
                w0sq, bw = w1 * w2, w2 - w1
                if kind == "bandpass":
                    v = math.inf if w == 0 else (w * w - w0sq) / (bw * w)
                else:
                    v = math.inf if w * w == w0sq else bw * w / (w0sq - w * w)
            if math.isinf(v):
                mag = 0.0
            else:
                value = 1 + poly_eval(poly, Fraction(v * v))
                mag = math.exp(-0.5 * (math.log(value.numerator) - math.log(value.denominator)))
            lines.append("point %r %r" % (float(f), mag))
    with open(os.path.join(HERE, "legendre.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


def cookbook(kind, rate, f0, q, width, gain, slope):
    """Biquad coefficients of the audio EQ cookbook, normalised by a0."""
    A = 10 ** (gain / 40)
    w0 = 2 * math.pi * f0 / rate
    cw, sw = math.cos(w0), math.sin(w0)
    if kind in ("bandpass1", "bandpass2", "bandstop", "bandshelf"):
        q = f0 / width
    if kind in ("lowshelf", "highshelf"):
        alpha = sw / 2 * math.sqrt((A + 1 / A) * (1 / slope - 1) + 2)
    else:
        alpha = sw / (2 * q)
    sa = 2 * math.sqrt(A) * alpha
    if kind == "lowpass":
        b, a = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2], [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "highpass":
        b, a = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2], [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "bandpass1":
        b, a = [sw / 2, 0, -sw / 2], [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "bandpass2":
        b, a = [alpha, 0, -alpha], [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "bandstop":
        b, a = [1, -2 * cw, 1], [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "allpass":
        b, a = [1 - alpha, -2 * cw, 1 + alpha], [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "bandshelf":
        b, a = [1 + alpha * A, -2 * cw, 1 - alpha * A], [1 + alpha / A, -2 * cw, 1 - alpha / A]
    elif kind == "lowshelf":
        b = [A * ((A + 1) - (A - 1) * cw + sa), 2 * A * ((A - 1) - (A + 1) * cw), A * ((A + 1) - (A - 1) * cw - sa)]
        a = [(A + 1) + (A - 1) * cw + sa, -2 * ((A - 1) + (A + 1) * cw), (A + 1) + (A - 1) * cw - sa]
    elif kind == "highshelf":
        b = [A * ((A + 1) + (A - 1) * cw + sa), -2 * A * ((A - 1) + (A + 1) * cw), A * ((A + 1) + (A - 1) * cw - sa)]
        a = [(A + 1) - (A - 1) * cw + sa, 2 * ((A - 1) - (A + 1) * cw), (A + 1) - (A - 1) * cw - sa]
    else:
        raise ValueError(kind)
    return [b[0] / a[0], b[1] / a[0], b[2] / a[0], a[1] / a[0], a[2] / a[0]]


RBJ = [
    # type, rate, frequency, q, width, gain, slope
    ("lowpass", 1000, 100, 0.7071067811865476, 0, 0, 0),
    ("lowpass", 48000, 10000, 5, 0, 0, 0),
    ("highpass", 1000, 30, 0.5, 0, 0, 0),
    ("highpass", 25600, 8000, 2, 0, 0, 0),
    ("bandpass1", 1000, 100, 0, 10, 0, 0),
    ("bandpass1", 48000, 5000, 0, 2500, 0, 0),
    ("bandpass2", 1000, 100, 0, 10, 0, 0),
    ("bandpass2", 25600, 60, 0, 1, 0, 0),
    ("bandstop", 1000, 50, 0, 5, 0, 0),
    ("bandstop", 48000, 20000, 0, 4000, 0, 0),
    ("lowshelf", 1000, 100, 0, 0, 6, 1),
    ("lowshelf", 48000, 300, 0, 0, -12, 0.5),
    ("highshelf", 1000, 100, 0, 0, 6, 1),
    ("highshelf", 25600, 5000, 0, 0, -20, 0.7),
    ("bandshelf", 1000, 100, 0, 20, 12, 0),
    ("bandshelf", 48000, 2000, 0, 500, -9, 0),
    ("allpass", 1000, 100, 1, 0, 0, 0),
    ("allpass", 25600, 3000, 0.3, 0, 0, 0),
]


def write_rbj():
    lines = ["# audio EQ cookbook coefficients b0 b1 b2 a1 a2, normalised by a0 (make_reference.py)"]
    for case in RBJ:
        kind, rate, f0, q, width, gain, slope = case
        c = cookbook(*case)
        lines.append("biquad %s %r %r %r %r %r %r " % (kind, float(rate), float(f0), float(q), float(width),
                                                     float(gain), float(slope)) + " ".join(repr(x) for x in c))
    with open(os.path.join(HERE, "rbj.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    write_pole_zero()
    write_legendre()
    write_rbj()
