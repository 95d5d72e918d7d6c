#pragma once

#include "kvr_math/indexed_sample.h"
#include "kvr_math/window_deque.h"

#include <cstddef>

namespace kvr::math::instant::detail {

// The largest (High) or smallest of a complete window, oldest sample first:
// the value a monotonic queue fed with the window would have at its front
// (among equal values the newest sample's). Numbers are reduced in four
// quarters side by side, which gives the same value as one scan; a window
// with a NaN is run through the queue itself, in `queue`, whose storage is
// kept between windows.
template <bool High>
double window_extreme(const double* w, std::size_t n, window_deque<indexed_sample>& queue)
{
    // The older value only when strictly beyond the newer.
    const auto newer = [](double older, double newer_value) {
        if constexpr (High)
            return older > newer_value ? older : newer_value;
        else
            return older < newer_value ? older : newer_value;
    };
    if (n == 0)
        return 0.0;
    bool numbers = true;
    double e = w[0];
    const std::size_t q = n / 4;
    if (q < 8) {
        for (std::size_t i = 0; i < n; ++i) {
            numbers &= w[i] == w[i];
            e = newer(e, w[i]);
        }
    } else {
        double c0 = w[0];
        double c1 = w[q];
        double c2 = w[2 * q];
        double c3 = w[3 * q];
        for (std::size_t i = 0; i < q; ++i) {
            numbers &= (w[i] == w[i]) & (w[q + i] == w[q + i]) & (w[2 * q + i] == w[2 * q + i]) &
                       (w[3 * q + i] == w[3 * q + i]);
            c0 = newer(c0, w[i]);
            c1 = newer(c1, w[q + i]);
            c2 = newer(c2, w[2 * q + i]);
            c3 = newer(c3, w[3 * q + i]);
        }
        for (std::size_t i = 4 * q; i < n; ++i) {
            numbers &= w[i] == w[i];
            c3 = newer(c3, w[i]);
        }
        e = newer(newer(newer(c0, c1), c2), c3);
    }
    if (numbers)
        return e;
    queue.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const double v = w[i];
        if constexpr (High) {
            while (!queue.empty() && v >= queue.back().value)
                queue.pop_back();
        } else {
            while (!queue.empty() && v <= queue.back().value)
                queue.pop_back();
        }
        queue.push_back({quint64(i), v});
    }
    return queue.front().value;
}

} // namespace kvr::math::instant::detail
