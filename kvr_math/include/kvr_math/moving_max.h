#pragma once

#include "kvr_math/indexed_sample.h"
#include "kvr_math/moving_data.h"
#include "kvr_math/window_deque.h"

namespace kvr::math::moving {

// Sliding maximum over a monotonic queue (amortised constant work). Also
// keeps the largest value since the last window reset and announces each new
// one through new_extremum.
class KVR_MATH_EXPORT max : public data
{
    Q_OBJECT

public:
    max(kvr::analog_data* parent, bool hidden);
    explicit max(double rate);
    ~max() override;

    double get_value() const override;

signals:
    void new_extremum(double value);

protected:
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_time() override;

    // Appends (index, value), dropping the entries it dominates.
    static void push_max(window_deque<indexed_sample>& queue, quint64 index, double value);
    static void push_min(window_deque<indexed_sample>& queue, quint64 index, double value);
    // Drops the front entry when it is the sample leaving the window.
    void pop_leaving(window_deque<indexed_sample>& queue) const;

    window_deque<indexed_sample> m_queue;
    double m_extremum;
};

} // namespace kvr::math::moving
