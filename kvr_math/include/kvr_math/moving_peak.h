/*
 * Halves the range that peak_to_peak maintains, adding no state: a window of 1, 2 and 7 gives (7 -
 * 1) / 2 = 3.
 */
#pragma once

#include "kvr_math/moving_peak_to_peak.h"

namespace kvr::math::moving {

// Sliding half range (max - min) / 2.
class KVR_MATH_EXPORT peak : public peak_to_peak
{
    Q_OBJECT

public:
    peak(kvr::analog_data* parent, bool hidden);
    explicit peak(double rate);
    ~peak() override;

    double get_value() const override;

protected:
    void process(double* first, double* last) override;
};

} // namespace kvr::math::moving
