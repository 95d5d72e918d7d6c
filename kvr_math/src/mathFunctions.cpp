/*
 * Computes statistics over a sample range, decibel conversions, a squared modulus and a direct
 * convolution, as functions without shared state. For an empty range rms, max, min and mean give
 * NaN, while squared_sum, var and kurt give a zero.
 */
#include "kvr_math/mathFunctions.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

std::int64_t count(const mathFunctions::const_iterator& first, const mathFunctions::const_iterator& last)
{
    return static_cast<std::int64_t>(std::distance(first, last));
}

} // namespace

double mathFunctions::squared_sum(const const_iterator& first, const const_iterator& last)
{
    double sum = 0.0;
    for (auto it = first; it != last; ++it) {
        sum += *it * *it;
    }
    return sum;
}

double mathFunctions::rms(const const_iterator& first, const const_iterator& last)
{
    const std::int64_t n = count(first, last);
    if (n == 0) {
        return not_a_number;
    }
    return std::sqrt(squared_sum(first, last) / static_cast<double>(n));
}

double mathFunctions::max(const const_iterator& first, const const_iterator& last)
{
    if (first == last) {
        return not_a_number;
    }
    double best = *first;
    for (auto it = std::next(first); it != last; ++it) {
        // A comparison with NaN is false, so a NaN in first place is returned, while a later one
        // is passed over; min() behaves alike.
        if (*it > best) {
            best = *it;
        }
    }
    return best;
}

double mathFunctions::min(const const_iterator& first, const const_iterator& last)
{
    if (first == last) {
        return not_a_number;
    }
    double best = *first;
    for (auto it = std::next(first); it != last; ++it) {
        if (*it < best) {
            best = *it;
        }
    }
    return best;
}

double mathFunctions::mean(const const_iterator& first, const const_iterator& last)
{
    const std::int64_t n = count(first, last);
    if (n == 0) {
        return not_a_number;
    }
    double sum = 0.0;
    for (auto it = first; it != last; ++it) {
        sum += *it;
    }
    return sum / static_cast<double>(n);
}

double mathFunctions::var(const const_iterator& first, const const_iterator& last)
{
    const std::int64_t n = count(first, last);
    if (n == 0) {
        return -0.0; // the empty sum over n - 1 = -1
    }
    // One sample would give 0 / 0 below.
    if (n == 1) {
        return not_a_number;
    }
    const double m = mean(first, last);
    double sum = 0.0;
    for (auto it = first; it != last; ++it) {
        const double d = *it - m;
        sum += d * d;
    }
    return sum / static_cast<double>(n - 1);
}

double mathFunctions::kurt(const const_iterator& first, const const_iterator& last)
{
    const std::int64_t n = count(first, last);
    // The divisor (n - 3)(n - 2) is zero for 2 and 3 samples, so short ranges return 0 early.
    if (n <= 3) {
        return 0.0;
    }
    const double m = mean(first, last);
    double s2 = 0.0;
    double s4 = 0.0;
    for (auto it = first; it != last; ++it) {
        const double d = *it - m;
        s2 += d * d;
        s4 += std::pow(d, 4.0);
    }
    const double nd = static_cast<double>(n);
    const double m2 = s2 / nd;
    const double m4 = s4 / nd;
    // Excess kurtosis with the correction for small samples. For 1, 2, 3, 4: m2 = 1.25, m4 =
    // 2.5625, so 7.5 x (1.2 - 3 + 1.64) = -1.2. With m2 = 0, a range without spread, the result is
    // NaN.
    return ((nd * nd - 1.0) / ((nd - 3.0) * (nd - 2.0))) * (6.0 / (nd + 1.0) - 3.0 + m4 / (m2 * m2));
}

double mathFunctions::dB(double reference, double value)
{
    // The factor 20 fits amplitudes: ten times the reference is 20 dB, and unit() turns 20 dB back
    // into ten times.
    return 20.0 * std::log10(value / reference);
}

double mathFunctions::unit(double reference, double level)
{
    return reference * std::pow(10.0, level / 20.0);
}

double mathFunctions::sqrMod(const std::complex<double>& value)
{
    return value.real() * value.real() + value.imag() * value.imag();
}

std::vector<double> mathFunctions::faltung(const std::vector<double>& a, const std::vector<double>& b)
{
    // Two empty inputs would make the length below wrap around. If just one is empty, the result
    // is zeros, one fewer than the other has samples.
    if (a.empty() && b.empty()) {
        return {};
    }
    std::vector<double> result(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            result[i + j] += a[i] * b[j];
        }
    }
    return result;
}
