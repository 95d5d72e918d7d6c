#pragma once

#include "kvr_math/kvr_math_global.h"

#include <complex>
#include <vector>

// Scalar statistics and level conversions shared by the analysis objects and
// the script engine. Ranges are [first, last) over a vector of doubles; sums
// run forward in element order. Counts are 64-bit and the kurtosis factors are
// evaluated in double, so ranges of any length give finite, correct results.
class KVR_MATH_EXPORT mathFunctions
{
public:
    using const_iterator = std::vector<double>::const_iterator;

    mathFunctions() = default;

    // Sum of x²; 0 for an empty range.
    static double squared_sum(const const_iterator& first, const const_iterator& last);
    // sqrt(squared_sum / n); NaN for an empty range.
    static double rms(const const_iterator& first, const const_iterator& last);
    // The first largest (smallest) element; NaN for an empty range.
    static double max(const const_iterator& first, const const_iterator& last);
    static double min(const const_iterator& first, const const_iterator& last);
    // sum / n; NaN for an empty range.
    static double mean(const const_iterator& first, const const_iterator& last);
    // Sample variance, divisor n - 1: NaN for one element, -0.0 for none.
    static double var(const const_iterator& first, const const_iterator& last);
    // Bias-corrected sample excess kurtosis; 0 for three elements or fewer,
    // NaN for constant data.
    static double kurt(const const_iterator& first, const const_iterator& last);

    // 20 log10(value / reference), and its inverse.
    static double dB(double reference, double value);
    static double unit(double reference, double level);

    // re² + im².
    static double sqrMod(const std::complex<double>& value);

    // Full linear convolution, |a| + |b| - 1 values; |other| - 1 zeros when one
    // input is empty and nothing when both are.
    static std::vector<double> faltung(const std::vector<double>& a, const std::vector<double>& b);
};
