/*
 * Reuses the pairing of window extremes in peak_to_peak and replaces only the final formula.
 */
#pragma once

#include "kvr_math/instant_peak_to_peak.h"

namespace kvr::math::instant {

// Window mid-range (min + max) / 2.
class KVR_MATH_EXPORT offset : public peak_to_peak
{
    Q_OBJECT

public:
    using value::set_time;

    offset(kvr::analog_data* source, const QJsonObject& config);
    ~offset() override;

protected:
    // Minimum a = -1 and maximum b = 3 give 1.
    double combine(double a, double b) const override;
};

} // namespace kvr::math::instant
