#pragma once

#include "kvr_math/moving_max.h"

namespace kvr::math::moving {

// Sliding range (max - min) over a maximum and a minimum queue;
// new_extremum follows the maxima.
class KVR_MATH_EXPORT peak_to_peak : public max
{
    Q_OBJECT

public:
    peak_to_peak(kvr::analog_data* parent, bool hidden);
    explicit peak_to_peak(double rate);
    ~peak_to_peak() override;

    double get_value() const override;

protected:
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_time() override;

    // Fronts of the two queues; call only with a non-empty window.
    double window_max() const { return m_queue.front().value; }
    double window_min() const { return m_min_queue.front().value; }

    window_deque<indexed_sample> m_min_queue;
};

} // namespace kvr::math::moving
