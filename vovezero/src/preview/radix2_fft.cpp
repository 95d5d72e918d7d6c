/*
 * Computes a forward FFT inside the caller's vector: samples are first reordered by bit-reversed
 * index, then merged in stages of doubling length, each stage needing the previous one complete.
 * Lengths 0 and 1 pass through unchanged.
 */
#include "preview/radix2_fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace vovezero {

bool Radix2Fft::transform(std::vector<std::complex<double>>& data, const std::function<bool()>& cancelTest)
{
    const size_t n = data.size();
    // j counts in reversed bits, carrying from the top bit down: for n = 8, i = 1, 2, 3, 4 gives j
    // = 4, 2, 6, 1.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swaps each pair once: 1 and 4 change places at i = 1 and are left alone at i = 4.
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        if (cancelTest && cancelTest())
            return false;
        const double angle = -2.0 * std::numbers::pi / double(length);
        const double stepRe = std::cos(angle);
        const double stepIm = std::sin(angle);
        const size_t half = length / 2;
        for (size_t start = 0; start < n; start += length) {
            // Products written out: std::complex's operator* checks for
            // infinities on every call.
            double wRe = 1.0;
            double wIm = 0.0;
            std::complex<double>* a = data.data() + start;
            std::complex<double>* b = a + half;
            for (size_t k = 0; k < half; ++k) {
                const double tRe = wRe * b[k].real() - wIm * b[k].imag();
                const double tIm = wRe * b[k].imag() + wIm * b[k].real();
                // b is written first because both results need the old a.
                b[k] = {a[k].real() - tRe, a[k].imag() - tIm};
                a[k] = {a[k].real() + tRe, a[k].imag() + tIm};
                // Held aside, since the next line still needs the old wRe.
                const double next = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = next;
            }
        }
    }
    return true;
}

} // namespace vovezero
