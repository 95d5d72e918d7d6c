#pragma once

#include "kvr_math/instant_value.h"
#include "kvr_math/units.h"

#include <QVariantMap>

#include <atomic>

namespace kvr::math::instant {

// Window RMS over a running sum of squares; unit 1 gives decibels relative to
// the source's reference(). Configuration key "view" (int) sets the unit.
class KVR_MATH_EXPORT rms : public value
{
    Q_OBJECT
    Q_PROPERTY(kvr::units unit READ unit WRITE set_unit NOTIFY unit_changed)

public:
    using value::set_time;

    rms(kvr::analog_data* source, const QJsonObject& config);
    ~rms() override;

    kvr::units unit() const { return kvr::units(m_unit.load(std::memory_order_relaxed)); }

    // Checks a finished single-shot capture of a sine of the given frequency
    // and duration: the map's "code" is "ok" or tells what is wrong
    // ("invalid_arguments", "capture_not_ready", "no_samples",
    // "non_finite_sample", "invalid_rms", "sdk_mismatch", "half_mismatch").
    Q_INVOKABLE QVariantMap validate_capture(double frequency, double duration,
                                             double max_half_difference) const;

public slots:
    void set_unit(kvr::units value);

signals:
    void unit_changed();

protected:
    void before_copying_data(iterator first, iterator last) override;
    void after_copying_data(iterator first, iterator last) override;
    void calculate() override;
    void set_time() override;

    // sqrt(sum of squares / N).
    double linear_rms() const;

private:
    double m_sum_squares = 0;
    std::atomic<int> m_unit{kvr::unit_linear};
};

} // namespace kvr::math::instant
