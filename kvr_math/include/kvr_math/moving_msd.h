#pragma once

#include "kvr_math/moving_var.h"

namespace kvr::math::moving {

// Sliding standard deviation: the square root of the sliding variance.
class KVR_MATH_EXPORT msd : public var
{
    Q_OBJECT

public:
    msd(kvr::analog_data* parent, bool hidden);
    explicit msd(double rate);
    ~msd() override;

    double get_value() const override;

protected:
    void process(double* first, double* last) override;
};

} // namespace kvr::math::moving
