#pragma once

#include "kvr_math/moving_data.h"

namespace kvr::math::moving {

// Sliding sample variance (divisor n - 1) by Welford's update and its exact
// inverse for the leaving sample; rebuilt from the ring when the running sum
// of squared deviations goes negative.
class KVR_MATH_EXPORT var : public data
{
    Q_OBJECT

public:
    var(kvr::analog_data* parent, bool hidden);
    explicit var(double rate);
    ~var() override;

    double get_value() const override;

    // Recomputes the running moments from the ring (shifted two-pass form).
    virtual void recalculate();

protected:
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_time() override;

    double m_mean = 0;
    double m_m2 = 0;
};

} // namespace kvr::math::moving
