#pragma once

#include "kvr_math/instant_value.h"

namespace kvr::math::instant {

// Window sample variance (divisor N - 1) from running sums of x and x^2.
class KVR_MATH_EXPORT var : public value
{
    Q_OBJECT

public:
    using value::set_time;

    var(kvr::analog_data* source, const QJsonObject& config);
    ~var() override;

protected:
    void before_copying_data(iterator first, iterator last) override;
    void after_copying_data(iterator first, iterator last) override;
    void calculate() override;
    void set_time() override;

private:
    double m_s1 = 0;
    double m_s2 = 0;
};

} // namespace kvr::math::instant
