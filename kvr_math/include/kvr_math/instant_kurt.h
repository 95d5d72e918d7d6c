#pragma once

#include "kvr_math/instant_value.h"

namespace kvr::math::instant {

// Window excess kurtosis, bias-corrected, from running sums of x .. x^4.
class KVR_MATH_EXPORT kurt : public value
{
    Q_OBJECT

public:
    using value::set_time;

    kurt(kvr::analog_data* source, const QJsonObject& config);
    ~kurt() override;

protected:
    void before_copying_data(iterator first, iterator last) override;
    void after_copying_data(iterator first, iterator last) override;
    void calculate() override;
    void set_time() override;

private:
    double m_s1 = 0;
    double m_s2 = 0;
    double m_s3 = 0;
    double m_s4 = 0;
};

} // namespace kvr::math::instant
