#pragma once

#include "kvr_math/instant_rms.h"

namespace kvr::math::instant {

// Window crest factor: the largest |x| of the window over its RMS; unit 1
// gives decibels. Always named "crest-factor".
class KVR_MATH_EXPORT crest : public rms
{
    Q_OBJECT

public:
    using value::set_time;

    crest(kvr::analog_data* source, const QJsonObject& config);
    ~crest() override;

protected:
    void after_copying_data(iterator first, iterator last) override;
    void calculate() override;
    void set_time() override;
    void starting() override;

private:
    double m_peak;
};

} // namespace kvr::math::instant
