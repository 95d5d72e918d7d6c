#pragma once

#include "kvr_math/instant_max.h"

namespace kvr::math::instant {

// Window minimum over a monotonic queue.
class KVR_MATH_EXPORT min : public max
{
    Q_OBJECT

public:
    using value::set_time;

    min(kvr::analog_data* source, const QJsonObject& config);
    ~min() override;

protected:
    void after_copying_data(iterator first, iterator last) override;
    void calculate() override;
};

} // namespace kvr::math::instant
