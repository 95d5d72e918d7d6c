/*
 * A sngl whose empty do_fft() computes and keeps no spectrum.
 */
#include "kvr_math/fftw_idle.h"

namespace kvr::math::fftw {

idle::idle(kvr::analog_data* source, QJsonObject config) : sngl(source, config) {}

idle::idle() = default;

void idle::do_fft() {}

} // namespace kvr::math::fftw
