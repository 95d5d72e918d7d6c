#pragma once

#include "kvr_math/instant_last_front.h"

namespace kvr::math::instant {

class freq;

// Phase of the second channel against the first, in degrees, at the frequency
// measured on the first channel: the distance between the newest rising zero
// crossings of the two channels, as a fraction of the period. The measure is
// itself the crossing finder of the second channel; it owns the finder and a
// frequency measure of the first. The finders' windows are kept at 1.1
// periods of that frequency.
class KVR_MATH_EXPORT delta_phase : public last_front
{
    Q_OBJECT

public:
    delta_phase(kvr::analog_data* first, kvr::analog_data* second, const QJsonObject& config);
    ~delta_phase() override;

    // Gives the frequency measure the window time t, then re-times the finders.
    void set_time(double seconds) override;

protected:
    void before_copying_data(iterator first, iterator last) override;
    void after_copying_data(iterator first, iterator last) override;
    void calculate() override;

private:
    void retime_finders(double f);

    kvr::math::instant::last_front* m_first = nullptr;
    kvr::math::instant::freq* m_freq = nullptr;
};

} // namespace kvr::math::instant
