#pragma once

// Line arithmetic shared by the script spectrum, its humps and the spectrum
// tools: the centred moving average, the peak pass over a base line and the
// value of a line curve at a frequency.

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

} // namespace kvr::scr::lines
