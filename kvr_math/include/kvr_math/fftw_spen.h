#pragma once

#include "kvr_math/fftw_ausp.h"

namespace kvr::math::fftw {

// Envelope spectrum: the amplitude spectrum of the magnitude of each windowed
// frame's analytic signal.
class KVR_MATH_EXPORT spen : public ausp
{
    Q_OBJECT

public:
    spen(kvr::analog_data* source, QJsonObject config);
    spen();

public slots:
    void preprocess() override;
    void init_() override;

protected:
    bool works_on_shared_output() const override;

    complex_frame m_work; // one-sided spectrum, then the analytic signal
};

} // namespace kvr::math::fftw
