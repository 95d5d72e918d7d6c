#pragma once

#include <complex>

namespace kvr::iir {

// One second-order section, normalised so that a0 = 1:
//   H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// A first-order section has b2 = a2 = 0. The default section passes unchanged.
struct biquad
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    // Complex response at a frequency given as a fraction of the sample rate (0 to 0.5).
    std::complex<double> response(double normalized_frequency) const noexcept;
};

} // namespace kvr::iir
