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
    void process(double* first, double* last) override;

    // Fronts of the two queues; call only with a non-empty window.
    double window_max() const { return m_queue.front().value; }
    double window_min() const { return m_min_queue.front().value; }
    // The steps of both queues, shared by the virtual operations and the
    // statically bound block loops of this class and its subclasses.
    void range_remove()
    {
        pop_leaving(m_min_queue);
        maximum_remove();
    }
    void range_add(double value)
    {
        push_min(m_min_queue, sample_counter(), value);
        maximum_add(value);
    }
    // The block loop with both queues and the value v(max, min).
    template <typename Value>
    void run_range(double* first, double* last, Value&& v)
    {
        run(
            first, last, [this](double) { range_remove(); }, [this](double x) { range_add(x); },
            [&] { return m_queue.empty() ? 0.0 : v(window_max(), window_min()); });
    }

    window_deque<indexed_sample> m_min_queue;
};

} // namespace kvr::math::moving
