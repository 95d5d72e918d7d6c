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
    void process(double* first, double* last) override;

    // Appends (index, value), dropping the entries it dominates.
    static void push_max(window_deque<indexed_sample>& queue, quint64 index, double value)
    {
        while (!queue.empty() && value >= queue.back().value)
            queue.pop_back();
        queue.push_back({index, value});
    }
    static void push_min(window_deque<indexed_sample>& queue, quint64 index, double value)
    {
        while (!queue.empty() && value <= queue.back().value)
            queue.pop_back();
        queue.push_back({index, value});
    }
    // Drops the front entry when it is the sample leaving the window (called
    // only with a full ring, so the counter is at least the window).
    void pop_leaving(window_deque<indexed_sample>& queue) const
    {
        if (!queue.empty() && queue.front().index <= sample_counter() - quint64(values_size()))
            queue.pop_front();
    }
    // The steps of the maximum, shared by the virtual operations and the
    // statically bound block loops.
    void maximum_remove() { pop_leaving(m_queue); }
    void maximum_add(double value)
    {
        push_max(m_queue, sample_counter(), value);
        if (value > m_extremum) {
            m_extremum = value;
            emit new_extremum(value);
        }
    }
    double front_or_zero() const { return m_queue.empty() ? 0.0 : m_queue.front().value; }

    window_deque<indexed_sample> m_queue;
    double m_extremum;
};

} // namespace kvr::math::moving
