#pragma once

#include "kvr_math/instant_max.h"

namespace kvr::math::instant {

// Window minimum: the smallest sample of each complete window, as max.
class KVR_MATH_EXPORT min : public max
{
    Q_OBJECT

public:
    using value::set_time;

    min(kvr::analog_data* source, const QJsonObject& config);
    ~min() override;

protected:
    void calculate() override;
};

} // namespace kvr::math::instant
