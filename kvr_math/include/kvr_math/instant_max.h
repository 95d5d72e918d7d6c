#pragma once

#include "kvr_math/indexed_sample.h"
#include "kvr_math/instant_value.h"
#include "kvr_math/window_deque.h"

namespace kvr::math::instant {

// Window maximum: the largest sample of each complete window (among equal
// values the newest, as a monotonic queue keeps it), reduced once per window
// without a branch per sample; whatever the block length.
class KVR_MATH_EXPORT max : public value
{
    Q_OBJECT

public:
    using value::set_time;

    max(kvr::analog_data* source, const QJsonObject& config);
    ~max() override;

protected:
    void calculate() override;
    void set_time() override;

    // The queue that reduces a window holding a NaN.
    window_deque<indexed_sample> m_queue;
};

} // namespace kvr::math::instant
