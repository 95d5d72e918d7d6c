#pragma once

#include "kvr_math/instant_value.h"
#include "kvr_math/window_deque.h"

namespace kvr::math {
class filter_iir;
}

namespace kvr::math::instant {

class rms;

// Harmonic ratio in percent: the RMS of the band from the fundamental "freq"
// up to its "harms_number"-th harmonic over the RMS of the rest of a wider
// band ("min_harm" .. "max_harm" times the fundamental, widened by
// "tolerance"), per window. Butterworth filters of "order" split the source:
// a band-pass under the source, and under it a band-pass and a band-stop of
// the harmonic band, each measured by an RMS window measure. The filters
// publish before their source, so each value pairs the two RMS values of the
// same samples.
class KVR_MATH_EXPORT thd : public value
{
    Q_OBJECT

public:
    using value::set_time;

    thd(kvr::analog_data* source, const QJsonObject& config);
    ~thd() override;

protected:
    void calculate() override;
    void set_time() override;
    void starting() override;
    void stopping() override;

private:
    kvr::math::filter_iir* m_band = nullptr;
    kvr::math::instant::rms* m_residual = nullptr;
    kvr::math::instant::rms* m_harmonics = nullptr;
    window_deque<double> m_residual_values;
    window_deque<double> m_harmonic_values;
};

} // namespace kvr::math::instant
