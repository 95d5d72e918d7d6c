#pragma once

#include "kvr_math/fft.h"
#include "kvr_math/kvr_math_global.h"
#include "kvr_math/spectral_density.h"

#include <vector>

namespace kvr {
class analog_data;
} // namespace kvr

namespace kvr::math {

// One-sided power spectral density of one channel from a framed FFT, averaged
// over the last `average` frames: P[n] = |X[n]|^2 * 2 / (K * fs * window
// power), DC halved, K the line count. With average > 1 nothing is published
// until the ring of frames is full; then each frame publishes the moving mean.
// The object is the published density, one value per line, DC first.
class KVR_MATH_EXPORT psd : public spectral_density, public std::vector<double>
{
    Q_OBJECT

public:
    // Owns a new framed FFT over the source (average 8).
    explicit psd(kvr::analog_data* source);
    // Shares the transform, which stays its owner's.
    explicit psd(kvr::math::fft* transform);
    ~psd() override;

    kvr::math::fft* transform() const { return m_a.data(); }

protected:
    void calculate() override;

private slots:
    void init();

private:
    void connect_transform(bool forward_progress);
    void rebuild_frames() override { init(); }
    bool frame_ready() const override;
    double step_ring() override;

    std::vector<std::vector<double>> m_ring;
    std::vector<double>* m_output = nullptr;
};

} // namespace kvr::math
