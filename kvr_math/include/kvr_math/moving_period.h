#pragma once

#include "kvr_math/moving_freq.h"

namespace kvr::math::moving {

// Sliding period: 1 / the sliding frequency, 0 while no frequency is known.
class KVR_MATH_EXPORT period : public freq
{
    Q_OBJECT

public:
    period(kvr::analog_data* parent, bool hidden);
    explicit period(double rate);
    ~period() override;

    double get_value() const override;

protected:
    void process(double* first, double* last) override;
};

} // namespace kvr::math::moving
