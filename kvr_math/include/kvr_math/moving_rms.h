#pragma once

#include "kvr_math/moving_data.h"

#include <atomic>

namespace kvr::math::moving {

// Sliding RMS over a running sum of squares; view 1 gives decibels relative
// to the channel's reference().
class KVR_MATH_EXPORT rms : public data
{
    Q_OBJECT

public:
    rms(kvr::analog_data* parent, bool hidden);
    explicit rms(double rate);
    ~rms() override;

    double get_value() const override;

    void save(QDomElement& element) override;
    void load(const QDomElement& element) override;
    QJsonObject settings() const override;
    bool set_parameter(const QString& name, const QVariant& value) override;

protected:
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_time() override;
    void process(double* first, double* last) override;

    // sqrt(sum of squares / n), 0 for an empty window.
    double linear_rms() const;
    int view() const { return m_view.load(std::memory_order_relaxed); }

    double m_sum_squares = 0;

private:
    // Set from the settings without the device lock, read per sample.
    std::atomic<int> m_view{0};
};

} // namespace kvr::math::moving
