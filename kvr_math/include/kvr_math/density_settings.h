#pragma once

#include "kvr_math/fft.h"
#include "kvr_math/kvr_math_global.h"

#include <QPointer>

namespace kvr::math {

// The framed FFTs under a spectral density (one for a power density, A and B
// for a cross density), and their settings: read from the first transform,
// written to each of them, after which the density rebuilds its frames. A
// density inherits these as its own accessors (its properties name them).
// Without a transform (it was deleted) the getters give 0 and the rectangular
// window, and the setters skip it.
class KVR_MATH_EXPORT density_settings
{
public:
    double frequency() const;
    double resolution() const;
    kvr::math::fft::windows window() const;
    int lines() const;
    quint64 samples() const;

    void set_frequency(double value);
    void set_resolution(double value);
    void set_lines(int value);
    void set_window(kvr::math::fft::windows value);

protected:
    density_settings() = default;
    virtual ~density_settings() = default;
    density_settings(const density_settings&) = delete;
    density_settings& operator=(const density_settings&) = delete;

    // Rebuilds the density's frames for the transforms' new line count.
    virtual void rebuild_frames() = 0;

    QPointer<kvr::math::fft> m_a;
    QPointer<kvr::math::fft> m_b; // none for a power density
};

} // namespace kvr::math
