#pragma once

#include "kvr_math/moving_peak_to_peak.h"

namespace kvr::math::moving {

// Sliding mid-range (max + min) / 2.
class KVR_MATH_EXPORT offset : public peak_to_peak
{
    Q_OBJECT

public:
    offset(kvr::analog_data* parent, bool hidden);
    explicit offset(double rate);
    ~offset() override;

    double get_value() const override;

protected:
    void process(double* first, double* last) override;
};

} // namespace kvr::math::moving
