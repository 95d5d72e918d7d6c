#pragma once

#include "kvr_math/kvr_math_global.h"

#include <QObject>
#include <QPointer>

#include <atomic>

namespace kvr {
class analog_data;
class device;
} // namespace kvr

namespace kvr::math {

class spec;

// Phase shift of a second channel against a first at one frequency, in
// degrees in [0, 360): a phase spectrum runs on each channel and, whenever
// both have produced a frame from the same samples, the difference of their
// phases at the line nearest to the frequency is taken. The analysis band of
// both spectra is max_frequency, or twice the frequency while that is 0.
//
// The object has no parent; its creator owns it. Each spectrum dies with its
// channel, after which the object computes nothing and its getters read 0.
class KVR_MATH_EXPORT delta_phase_spec : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double frequency READ frequency WRITE set_frequency NOTIFY frequency_changed)
    Q_PROPERTY(double max_frequency READ max_frequency WRITE set_max_frequency NOTIFY max_frequency_changed)
    Q_PROPERTY(double resolution READ resolution WRITE set_resolution NOTIFY resolution_changed)
    Q_PROPERTY(double value READ value NOTIFY value_changed)
    Q_PROPERTY(double acq_time READ acq_time NOTIFY acq_time_changed)

public:
    delta_phase_spec(kvr::analog_data* first, kvr::analog_data* second);
    ~delta_phase_spec() override;

    double frequency() const { return m_frequency.load(std::memory_order_relaxed); }
    double max_frequency() const { return m_max_frequency.load(std::memory_order_relaxed); }
    double resolution() const;
    double acq_time() const;
    int overlap() const;

    // Ignored unless 0 < value < the first spectrum's frequency.
    void set_frequency(double value);
    void set_max_frequency(double value);
    void set_resolution(double value);
    void set_overlap(int value);

    kvr::math::spec* first_spectrum() const { return m_first.data(); }
    kvr::math::spec* second_spectrum() const { return m_second.data(); }

public slots:
    double value() const { return m_value.load(std::memory_order_relaxed); }

signals:
    // Emitted with every new difference, from the thread that delivers the blocks.
    void value_changed();
    void frequency_changed();
    void max_frequency_changed();
    void resolution_changed();
    void overlap_changed();
    void acq_time_changed();
    void progress(double value);

private slots:
    void calculate();
    void reset_spec();

private:
    void set_band(double band);

    QPointer<kvr::math::spec> m_first;
    QPointer<kvr::math::spec> m_second;
    std::atomic<double> m_value{0.0};
    std::atomic<double> m_frequency{0.0};
    std::atomic<double> m_max_frequency{0.0};
    QPointer<kvr::device> m_device;
    quint64 m_first_count = 0;
    quint64 m_second_count = 0;
};

} // namespace kvr::math
