#pragma once

#include "kvr_math/fftw_dbl.h"

namespace kvr::math::fftw {

// Amplitude response: the ratio of the two channels' amplitude spectra, or
// their difference when both are shown in dB.
class KVR_MATH_EXPORT afc : public dbl
{
    Q_OBJECT

public:
    afc(kvr::analog_data* source0, kvr::analog_data* source1, QJsonObject config);
    afc();

public slots:
    void update() override;
};

} // namespace kvr::math::fftw
