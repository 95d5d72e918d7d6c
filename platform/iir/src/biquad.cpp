#include "kvr_iir/biquad.h"

#include <cmath>
#include <numbers>

namespace kvr::iir {

std::complex<double> biquad::response(double normalized_frequency) const noexcept
{
    const double w = 2 * std::numbers::pi * normalized_frequency;
    const std::complex<double> z1 = std::polar(1.0, -w); // z^-1
    const std::complex<double> z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

} // namespace kvr::iir
