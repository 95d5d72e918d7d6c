#pragma once

#include "kvr_math/instant_value.h"

namespace kvr::math::instant {

// Finds the newest rising zero crossing of its source: after each window it
// refills the window with the newest samples of the source's block and
// records how many samples lie from that crossing to the newest sample. A
// component of the phase difference.
class KVR_MATH_EXPORT last_front : public value
{
    Q_OBJECT

public:
    using value::set_time;

    last_front(kvr::analog_data* source, const QJsonObject& config);
    ~last_front() override;

    // Samples from the newest crossing to the newest sample; -1 while unknown.
    qint64 front_position() const { return m_front; }
    // The frequency for which the window was last timed (100 at first).
    double retime_frequency() const { return m_retime_frequency; }

    void set_time(double seconds) override;

    // Times the window to span 1.1 periods of f when f is positive and
    // differs from the last timing; the front becomes unknown. True when it
    // acted.
    bool retime(double f);

protected:
    void before_copying_data(iterator first, iterator last) override;
    void after_copying_data(iterator first, iterator last) override;
    void calculate() override;

    // The refill and scan of calculate().
    void find_front();

private:
    qint64 m_front = -1;
    double m_retime_frequency = 100;
};

} // namespace kvr::math::instant
