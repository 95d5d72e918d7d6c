#pragma once

#include "kvr_math/instant_offset.h"

namespace kvr::math::instant {

// Window peak: the larger distance of the extremes from the mid-range, that
// is (max - min) / 2.
class KVR_MATH_EXPORT peak : public offset
{
    Q_OBJECT

public:
    using value::set_time;

    peak(kvr::analog_data* source, const QJsonObject& config);
    ~peak() override;

protected:
    double combine(double a, double b) const override;
};

} // namespace kvr::math::instant
