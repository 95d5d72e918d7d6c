#pragma once

#include "kvr_math/moving_rms.h"
#include "kvr_math/sliding_extremum.h"

namespace kvr::math::moving {

// Sliding crest factor: the window's largest |x| (sliding_extremum) over its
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
    bool storage_refused() const noexcept override { return m_peaks.refused(); }

private:
    void peaks_remove(double value) { m_peaks.remove(value, sample_counter() - quint64(values_size())); }
    void peaks_add(double value)
    {
        m_peaks.add(value, sample_counter(), std::size_t(write_position()), std::size_t(values_size()),
                    real_count(), ring());
    }

    // The window's largest magnitude.
    sliding_extremum<true, true> m_peaks;
};

} // namespace kvr::math::moving
