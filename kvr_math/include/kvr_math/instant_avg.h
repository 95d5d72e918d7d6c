/*
 * Follows the window's mean from the samples each chunk replaces and brings in, without rescanning
 * the window.
 */
#pragma once

#include "kvr_math/instant_value.h"

namespace kvr::math::instant {

// Window mean over a running sum.
class KVR_MATH_EXPORT avg : public value
{
    Q_OBJECT

public:
    using value::set_time;

    avg(kvr::analog_data* source, const QJsonObject& config);
    ~avg() override;

protected:
    void before_copying_data(iterator first, iterator last) override;
    void after_copying_data(iterator first, iterator last) override;
    void calculate() override;
    void set_time() override;

private:
    // Matches the samples now in the window, so a rebuild, announced through set_time(), makes it
    // stale.
    double m_sum = 0;
};

} // namespace kvr::math::instant
