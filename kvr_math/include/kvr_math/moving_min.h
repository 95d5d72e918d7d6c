/*
 * Turns max into its mirror image: samples go through the inherited low extremum, and m_extremum
 * holds the smallest value instead.
 */
#pragma once

#include "kvr_math/moving_max.h"

namespace kvr::math::moving {

// Sliding minimum; new_extremum announces each new smallest value since the
// last window reset.
class KVR_MATH_EXPORT min : public max
{
    Q_OBJECT

public:
    min(kvr::analog_data* parent, bool hidden);
    explicit min(double rate);
    ~min() override;

    double get_value() const override;

protected:
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_time() override;
    void process(double* first, double* last) override;

private:
    void minimum_add(double value)
    {
        minimum_step(value);
        // Strictly below, so an equal value or a NaN announces nothing.
        if (value < m_extremum)
            announce_minimum(value);
    }
    void announce_minimum(double value)
    {
        // Stored before the emit, as a receiver may reset the window.
        m_extremum = value;
        emit new_extremum(value);
    }
};

} // namespace kvr::math::moving
