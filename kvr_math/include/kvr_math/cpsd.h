#pragma once

#include "kvr_math/fft.h"
#include "kvr_math/kvr_math_global.h"
#include "kvr_math/spectral_density.h"

#include <complex>
#include <vector>

namespace kvr {
class analog_data;
} // namespace kvr

namespace kvr::math {

// One-sided cross spectral density of two channels from two framed FFTs:
// G[n] = conj(A[n]) * B[n] * 2 / (K * fs * window power) with A's rate and
// window, DC halved, averaged as the power density is. A frame pair is used
// only when both transforms have consumed the same number of samples, so both
// channels must be delivered by one thread (as the inputs of one device are).
class KVR_MATH_EXPORT cpsd : public spectral_density, public std::vector<std::complex<double>>
{
    Q_OBJECT

public:
    // Owns new framed FFTs over both channels (average 8).
    cpsd(kvr::analog_data* a, kvr::analog_data* b);
    // Shares the transforms, which stay their owners'.
    cpsd(kvr::math::fft* a, kvr::math::fft* b);
    ~cpsd() override;

protected:
    void calculate() override;

private slots:
    void init();

private:
    void connect_transforms(bool forward_progress);
    void rebuild_frames() override { init(); }
    bool frame_ready() const override;
    double step_ring() override;

    std::vector<std::vector<std::complex<double>>> m_ring;
    std::vector<std::complex<double>>* m_output = nullptr;
};

} // namespace kvr::math
