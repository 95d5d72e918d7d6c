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

protected:
    void add_value(double value) override;
    void reset_time() override;
    void process(double* first, double* last) override;

private:
    void minimum_add(double value)
    {
        push_min(m_queue, sample_counter(), value);
        if (value < m_extremum) {
            m_extremum = value;
            emit new_extremum(value);
        }
    }
};

} // namespace kvr::math::moving
