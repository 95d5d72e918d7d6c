#pragma once

#include "kvr_math/fftw_sngl.h"

namespace kvr::math::fftw {

// Acquisition only: frames are collected and announced but not transformed;
// the output stays zero. The correlation takes its records from it.
class KVR_MATH_EXPORT idle : public sngl
{
    Q_OBJECT

public:
    idle(kvr::analog_data* source, QJsonObject config);
    idle();

public slots:
    void do_fft() override;
};

} // namespace kvr::math::fftw
