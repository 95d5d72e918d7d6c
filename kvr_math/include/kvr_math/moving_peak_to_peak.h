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
    void process(double* first, double* last) override;

    // The window's extremes; call only with a non-empty window.
    double window_max() const { return m_high.value(); }
    double window_min() const { return m_low.value(); }
    // The steps of both extremes, shared by the virtual operations and the
    // statically bound block loops of this class and its subclasses.
    void range_remove(double value)
    {
        minimum_remove(value);
        maximum_remove(value);
    }
    void range_add(double value)
    {
        minimum_step(value);
        maximum_add(value);
    }
    // The block loop with both extremes and the value v(max, min).
    template <typename Value>
    void run_range(double* first, double* last, Value&& v)
    {
        run_extremes<true, true, true>(first, last, v, [&](double* from, double* to) {
            run(
                from, to, [this](double x) { range_remove(x); }, [this](double x) { range_add(x); },
                [&] { return v(window_max(), window_min()); });
        });
    }
};

} // namespace kvr::math::moving
