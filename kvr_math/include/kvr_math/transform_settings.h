#pragma once

#include "kvr_math/fft.h"
#include "kvr_math/kvr_math_global.h"

#include <QPointer>

namespace kvr::math {

// The framed FFT under a spectrum of one channel, and the transform's
// settings read and written straight through to it. A spectrum inherits these
// as its own accessors (its properties name them) and keeps its transform
// here. Without a transform (it was deleted) the getters give 0 and the
// rectangular window, and the setters do nothing. The transform takes the
// device's input lock in its setters.
class KVR_MATH_EXPORT transform_settings
{
public:
    double frequency() const;
    double resolution() const;
    kvr::math::fft::windows window() const;
    int lines() const;
    int overlap() const;
    quint64 samples() const;
    kvr::math::fft* transform() const { return m_transform.data(); }

    void set_frequency(double value);
    void set_resolution(double value);
    void set_window(kvr::math::fft::windows value);
    void set_lines(int value);
    void set_overlap(int value);

protected:
    transform_settings() = default;
    ~transform_settings() = default;
    transform_settings(const transform_settings&) = delete;
    transform_settings& operator=(const transform_settings&) = delete;

    QPointer<kvr::math::fft> m_transform;
};

} // namespace kvr::math
