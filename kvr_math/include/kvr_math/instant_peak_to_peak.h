#pragma once

#include "kvr_math/instant_value.h"
#include "kvr_math/window_deque.h"

namespace kvr::math::instant {

class max;
class min;

// Window range from a minimum and a maximum measure on the same source with
// the same configuration. The components take each block before this measure
// does, so when its window completes each FIFO holds that window's extreme.
class KVR_MATH_EXPORT peak_to_peak : public value
{
    Q_OBJECT

public:
    using value::set_time;

    peak_to_peak(kvr::analog_data* source, const QJsonObject& config);
    ~peak_to_peak() override;

protected:
    void calculate() override;
    void set_time() override;
    void starting() override;
    void stopping() override;

    // The value from the window's minimum a and maximum b.
    virtual double combine(double a, double b) const;

private:
    kvr::math::instant::min* m_min = nullptr;
    kvr::math::instant::max* m_max = nullptr;
    window_deque<double> m_minima;
    window_deque<double> m_maxima;
};

} // namespace kvr::math::instant
