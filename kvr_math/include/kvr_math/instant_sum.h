#pragma once

#include "kvr_math/instant_value.h"

namespace kvr::math::instant {

// Window sum. The value is the running sum itself, so it always equals the
// sum of the samples the window holds and moves with every chunk.
class KVR_MATH_EXPORT sum : public value
{
    Q_OBJECT

public:
    sum(kvr::analog_data* source, const QJsonObject& config);
    ~sum() override;

protected:
    void before_copying_data(iterator first, iterator last) override;
    void after_copying_data(iterator first, iterator last) override;
    void calculate() override;
    // A start clears the value of other kinds; here it stays the window's sum.
    void starting() override;
};

} // namespace kvr::math::instant
