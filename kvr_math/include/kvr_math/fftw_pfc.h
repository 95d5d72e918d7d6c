#pragma once

#include "kvr_math/fftw_dbl.h"

namespace kvr::math::fftw {

// Phase response: the difference of the two channels' phase spectra, wrapped
// into the first vovezero's range.
class KVR_MATH_EXPORT pfc : public dbl
{
    Q_OBJECT

public:
    pfc(kvr::analog_data* source0, kvr::analog_data* source1, QJsonObject config);
    pfc();

public slots:
    void update() override;
};

} // namespace kvr::math::fftw
