#pragma once

#include "kvr_math/indexed_sample.h"
#include "kvr_math/moving_rms.h"

#include "kvr_math/window_deque.h"
#include <cmath>

namespace kvr::math::moving {

// Sliding crest factor: the window's largest |x| (monotonic queue) over its
// RMS; view 1 gives decibels.
class KVR_MATH_EXPORT crest : public rms
{
    Q_OBJECT

public:
    crest(kvr::analog_data* parent, bool hidden);
    explicit crest(double rate);
    ~crest() override;

    double get_value() const override;

protected:
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_time() override;
    void process(double* first, double* last) override;

private:
    void peaks_remove()
    {
        if (!m_peaks.empty() && m_peaks.front().index <= sample_counter() - quint64(values_size()))
            m_peaks.pop_front();
    }
    void peaks_add(double value)
    {
        const double a = std::abs(value);
        while (!m_peaks.empty() && a >= m_peaks.back().value)
            m_peaks.pop_back();
        m_peaks.push_back({sample_counter(), a});
    }

    window_deque<indexed_sample> m_peaks;
};

} // namespace kvr::math::moving
