#pragma once

// Line arithmetic shared by the script spectrum, its humps and the spectrum
// tools: the centred moving average, the peak pass over a base line and the
// value of a line curve at a frequency.

#include "kvr_script/spec_humps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kvr::scr::lines {

// out[i] = mean of v[max(0, i - f) .. min(n - 1, i + f)]; the window shrinks at
// both edges. A negative half width gives no values. The window sum runs in
// extended precision so that adding and dropping lines does not drift.
inline void moving_average(const double* v, std::size_t n, int factor, std::vector<double>& out)
{
    out.clear();
    if (factor < 0 || n == 0)
        return;
    out.resize(n);
    const std::size_t f = static_cast<std::size_t>(factor);
    long double sum = 0.0L;
    std::size_t hi = 0; // one past the last line in the window
    std::size_t lo = 0; // first line in the window
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t want_hi = (n - 1 - i > f) ? i + f + 1 : n;
        while (hi < want_hi)
            sum += v[hi++];
        const std::size_t want_lo = i > f ? i - f : 0;
        while (lo < want_lo)
            sum -= v[lo++];
        out[i] = static_cast<double>(sum / static_cast<long double>(hi - lo));
    }
}

// One pass over the lines: a line at least `level` above the base line opens
// or extends a candidate whose peak is its largest line (the first on ties);
// the candidate is recorded where a line falls below the base line or at the
// last line, and dropped when it is still open past the end. `record(index)` is
// called in ascending order. No base line of the same length means no peaks.
template <class Record>
void find_peaks(const double* v, const double* b, std::size_t n, std::size_t base_n, double level,
                Record&& record)
{
    if (base_n != n)
        return;
    bool open = false;
    std::size_t c = 0;
    double m = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (v[i] - b[i] >= level) {
            if (!open) {
                open = true;
                c = i;
                m = v[i];
            } else if (v[i] > m) {
                c = i;
                m = v[i];
            }
        } else if (v[i] < b[i] || i + 1 == n) {
            if (open) {
                record(c);
                open = false;
            }
        }
    }
}

// The line curve y (line i at i * d) at frequency x: straight through the two
// lines of the segment holding x, the last segment within half a line of the
// last line; 0 outside the curve, for fewer than two lines and for a spacing
// that is not a positive finite number.
inline double value_at(const double* y, std::size_t n, double d, double x)
{
    if (!(d > 0.0) || !std::isfinite(d) || std::isnan(x) || n < 2 || x < 0.0)
        return 0.0;
    const double last = static_cast<double>(n - 1) * d;
    const bool near_last = std::fabs(x - last) < d / 2.0;
    if (x > last && !near_last)
        return 0.0;
    const double pos = near_last ? std::trunc(x / d - 1.0) : std::trunc(x / d);
    std::size_t s = pos > 0.0 ? static_cast<std::size_t>(pos) : 0;
    if (s + 1 >= n)
        s = n - 2;
    const double x0 = static_cast<double>(s) * d;
    return y[s] + (y[s + 1] - y[s]) * (x - x0) / d;
}

inline bool usable_spacing(double d)
{
    return d > 0.0 && std::isfinite(d);
}

// Peak frequency near `freq` over ascending peak frequencies: the nearest lower
// peak within the tolerance wins even when an upper one is closer; -1 when none
// lies within the tolerance or the spacing is unusable.
inline double lower_peak_within(const std::vector<double>& peaks, double d, double freq, double tolerance)
{
    if (!usable_spacing(d) || peaks.empty())
        return -1.0;
    const auto k = std::lower_bound(peaks.begin(), peaks.end(), freq);
    if (k != peaks.begin() && freq - *(k - 1) <= tolerance)
        return *(k - 1);
    if (k != peaks.end() && *k - freq <= tolerance)
        return *k;
    return -1.0;
}

// Frequency of the largest value within freq +- tolerance: the better band end,
// then every line inside the band that is strictly greater.
inline double freq_of_max(const double* y, std::size_t n, double d, double freq, double tolerance)
{
    const double lo = freq - tolerance;
    const double hi = freq + tolerance;
    const double at_lo = value_at(y, n, d, lo);
    const double at_hi = value_at(y, n, d, hi);
    double best = at_hi > at_lo ? hi : lo;
    double best_value = std::max(at_lo, at_hi);
    if (!usable_spacing(d) || n == 0)
        return best;
    const double first = std::max(0.0, std::trunc(lo / d + 1.0));
    const double last = std::min(static_cast<double>(n - 1), std::trunc(hi / d));
    if (!(first <= last))
        return best;
    for (auto i = static_cast<std::size_t>(first); i <= static_cast<std::size_t>(last); ++i) {
        if (y[i] > best_value) {
            best_value = y[i];
            best = static_cast<double>(i) * d;
        }
    }
    return best;
}

// One hump between two successive local minima of a smoothed line; begin and
// end are relative to the first line of the band.
using hump = kvr::scr::spec_humps::hump;

// Lines of the band [left, right] Hz at spacing d over n lines: lo =
// round(left / d), halves away from zero, at least 0; hi = round(right / d),
// at most n - 1. False (and nothing set) for an unusable spacing or no lines.
// The band is empty unless lo <= hi; either may lie outside the lines.
inline bool band_lines(std::size_t n, double d, double left, double right, double& lo, double& hi)
{
    if (!usable_spacing(d) || n == 0)
        return false;
    lo = std::round(left / d);
    if (!(lo >= 0.0))
        lo = 0.0;
    hi = std::round(right / d);
    const double limit = static_cast<double>(n - 1);
    if (hi > limit)
        hi = limit;
    return true;
}

// Humps of `line` inside [left, right] Hz at spacing d: a line is a local
// minimum when it has both neighbours, is below the next and not above the
// previous one. The band is bounded by the line itself, whatever the band
// limits say; `first` receives the first line of the band.
template <class Out>
void find_humps(const std::vector<double>& line, double d, double left, double right, int& first, Out&& out)
{
    first = 0;
    double lo = 0.0;
    double hi = 0.0;
    if (!band_lines(line.size(), d, left, right, lo, hi))
        return;
    const double limit = static_cast<double>(line.size() - 1);
    if (lo > limit) {
        first = static_cast<int>(std::min(lo, 2147483647.0));
        return;
    }
    first = static_cast<int>(lo);
    if (!(hi >= lo))
        return;
    const auto b = static_cast<std::size_t>(lo);
    const auto e = static_cast<std::size_t>(hi);
    double sum = 0.0;
    bool has_previous = false;
    int previous = 0;
    for (std::size_t i = b; i <= e; ++i) {
        sum += line[i];
        if (i >= 1 && i + 1 < line.size() && line[i] < line[i + 1] && line[i - 1] >= line[i]) {
            const int r = static_cast<int>(i - b);
            if (has_previous) {
                hump h;
                h.sum = sum;
                h.begin = previous;
                h.end = r;
                h.chord =
                    (line[b + static_cast<std::size_t>(r)] + line[b + static_cast<std::size_t>(previous)]) *
                    (r - previous + 1) / 2.0;
                h.excess = sum - h.chord;
                out(h);
            }
            has_previous = true;
            previous = r;
            sum = 0.0;
        }
    }
}

} // namespace kvr::scr::lines
