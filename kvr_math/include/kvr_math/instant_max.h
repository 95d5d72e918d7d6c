#pragma once

#include "kvr_math/indexed_sample.h"
#include "kvr_math/instant_value.h"
#include "kvr_math/window_deque.h"

namespace kvr::math::instant {

// Window maximum over a monotonic queue of numbered samples (amortised
// constant work per sample), so the value is that of the whole window
// whatever the block length.
class KVR_MATH_EXPORT max : public value
{
    Q_OBJECT

public:
    using value::set_time;

    max(kvr::analog_data* source, const QJsonObject& config);
    ~max() override;

protected:
    // Drops the queue's samples that leave the window with this stretch.
    void before_copying_data(iterator first, iterator last) override;
    void after_copying_data(iterator first, iterator last) override;
    void calculate() override;
    void set_time() override;

    window_deque<indexed_sample> m_queue;
    // Samples taken since the last rebuild.
    quint64 m_counter = 0;
};

} // namespace kvr::math::instant
