#pragma once

#include <complex>
#include <functional>
#include <vector>

namespace vovezero {

// In-place iterative radix-2 decimation-in-time FFT (forward, unscaled):
// bit-reversal permutation, then stages of length 2, 4, ..., N whose twiddle
// exp(-2 pi i / length) is advanced by complex multiplication.
class Radix2Fft
{
public:
    // data.size() must be a power of two. cancelTest (may be empty) is asked
    // before each stage; false when it answered true (data is then partial).
    static bool transform(std::vector<std::complex<double>>& data,
                          const std::function<bool()>& cancelTest = {});
};

} // namespace vovezero
