#pragma once

#include "analog_input.h"
#include "kvr_hw_global.h"

#include <QRandomGenerator>

#include <array>
#include <atomic>

namespace kvr::hw {

// An input of the test-signal generator: computes its own waveform (sine,
// square, triangle, white or pink noise) with frequency, amplitude and phase.
// The waveform parameters are atomics written by the owner thread and read by
// the generator's thread; the noise state is touched by that thread only.
class KVR_HW_EXPORT generator_analog_input : public analog_input
{
    Q_OBJECT
    Q_PROPERTY(int signal READ signal WRITE set_signal NOTIFY signal_changed)
    Q_PROPERTY(double freq READ freq WRITE set_freq NOTIFY freq_changed)
    Q_PROPERTY(double ampl READ ampl WRITE set_ampl NOTIFY ampl_changed)
    Q_PROPERTY(double phase READ phase WRITE set_phase NOTIFY phase_changed)

public:
    enum signal_type
    {
        sin = 0,
        square = 1,
        triangle = 2,
        white_noise = 3,
        pink_noise = 4
    };
    Q_ENUM(signal_type)

    generator_analog_input(QString name, kvr::device* device);
    ~generator_analog_input() override;

    int signal() const { return m_signal.load(std::memory_order_relaxed); }
    double freq() const { return m_freq.load(std::memory_order_relaxed); }
    double ampl() const { return m_ampl.load(std::memory_order_relaxed); }
    double phase() const { return m_phase.load(std::memory_order_relaxed); }

    // The value at t seconds; the noise kinds ignore t.
    double get_value(double t);

    void save(QDomElement& element) override;
    void load(const QDomElement& element) override;
    QJsonObject settings() const override;
    bool set_parameter(const QString& name, const QVariant& value) override;

public slots:
    void set_signal(int value);
    void set_freq(double value);
    void set_ampl(double value);
    void set_phase(double value);

signals:
    void signal_changed();
    void freq_changed();
    void ampl_changed();
    void phase_changed();

private:
    double uniform();

    std::atomic<int> m_signal{sin};
    std::atomic<double> m_freq{100.0};
    std::atomic<double> m_ampl{1.0};
    std::atomic<double> m_phase{0.0};
    QRandomGenerator m_random;
    // Voss pink noise: 16 rows, their sum and the sample counter, of which
    // only the low 16 bits matter.
    std::array<double, 16> m_rows{};
    double m_total = 0.0;
    quint32 m_counter = 0;
};

} // namespace kvr::hw
