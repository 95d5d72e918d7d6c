#pragma once

#include "kvr_math/fftw_ausp.h"

namespace kvr::math::fftw {

// Power spectrum: the mean squared magnitude of the kept spectra, one-sided
// (DC and Nyquist counted once), in the channel's unit squared.
class KVR_MATH_EXPORT psd : public ausp
{
    Q_OBJECT

public:
    psd(kvr::analog_data* source, QJsonObject config);
    psd();

public slots:
    void update() override;
};

} // namespace kvr::math::fftw
