#pragma once

#include "kvr_math/fft.h"
#include "kvr_math/kvr_math_global.h"
#include "kvr_math/transform_settings.h"
#include "kvr_math/units.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <complex>
#include <vector>

namespace kvr {
class analog_data;
class device;
} // namespace kvr

namespace kvr::math {

class psd;

// The live spectrum of one channel: amplitude, envelope, phase or power
// spectral density, recomputed on every frame of its framed FFT and averaged
// (moving mean) over the last `average` frames. The object is the published
// spectrum, one value per line, DC first.
//
// Built to be subclassed: before_updating() and after_updating() run on every
// new spectrum while the channel's device lock is held. Frames are processed in
// the thread that delivers the channel's blocks; setters take the same lock.
class KVR_MATH_EXPORT spec : public QObject, public std::vector<double>, public transform_settings
{
    Q_OBJECT
    Q_PROPERTY(double frequency READ frequency WRITE set_frequency NOTIFY frequency_changed)
    Q_PROPERTY(double resolution READ resolution WRITE set_resolution NOTIFY resolution_changed)
    Q_PROPERTY(kvr::math::fft::windows window READ window WRITE set_window NOTIFY window_changed)
    Q_PROPERTY(int lines READ lines WRITE set_lines NOTIFY lines_changed)
    Q_PROPERTY(int average READ average WRITE set_average NOTIFY average_changed)
    Q_PROPERTY(int overlap READ overlap WRITE set_overlap NOTIFY overlap_changed)
    Q_PROPERTY(kvr::units unit READ unit WRITE set_unit NOTIFY unit_changed)
    Q_PROPERTY(double acq_time READ acq_time NOTIFY acq_time_changed)

public:
    enum types
    {
        ausp = 0,  // amplitude spectrum
        spen = 1,  // envelope spectrum
        phase = 2, // phase spectrum, radians
        psd = 3,   // power spectral density
        undef = 255
    };
    Q_ENUM(types)

    spec(types type, kvr::analog_data* source);
    ~spec() override;

    int average() const { return m_average.load(std::memory_order_relaxed); }
    kvr::units unit() const { return kvr::units(m_unit.load(std::memory_order_relaxed)); }
    kvr::units get_unit() const { return unit(); }
    // average x the time between two frames.
    double acq_time() const;
    double acq_time_buf() const;

    void set_average(int value);
    void set_unit(kvr::units value);

    kvr::analog_data* ad() const;
    types type() const { return types(m_type.load(std::memory_order_relaxed)); }
    void set_type(types value);
    // The envelope (2M samples, the upper half zero) behind the last envelope
    // spectrum; empty for other types. Read under the device's input lock
    // while acquisition runs.
    const std::vector<double>& envelope_buffer() const { return m_env_e; }

public slots:
    void stop_acq();
    // Sum of spectrum[n]^2 / (n * resolution) over the lines nearest to f0
    // and f1 and those between; line 0 never counts. 0 for a spectrum of at
    // most one line.
    double get_power_density(double f0, double f1);

signals:
    void frequency_changed();
    void resolution_changed();
    void window_changed();
    void lines_changed();
    void average_changed();
    void overlap_changed();
    void unit_changed();
    void acq_time_changed();
    void initialized();
    void changed();
    void acquired(double value);
    void deleting();
    void progress(double value);

protected slots:
    // Writes the current frame's spectrum into *output().
    virtual void calculate();
    virtual void before_updating() {}
    virtual void after_updating() {}
    virtual void data_changed();
    virtual void set_rate(double value);

protected:
    std::vector<double>* output() const { return m_output; }

private slots:
    void init();

private:
    void link_density();
    // |Y[n]| / M in the spectrum's unit, n < count.
    void amplitude(const std::complex<double>* y, std::size_t count);
    void envelope();

    std::atomic<bool> m_acquiring{true};
    std::atomic<int> m_average{1};
    std::atomic<int> m_unit{int(kvr::unit_linear)};
    int m_ring_average = 1; // the count the ring was built for
    int m_ring_index = 0;
    bool m_ring_full = false;
    double m_progress = 0.0;
    kvr::analog_data* m_source = nullptr;
    kvr::device* m_device = nullptr;
    std::vector<std::vector<double>> m_ring;
    std::vector<double>* m_output = nullptr;
    std::vector<std::complex<double>> m_env_a;
    std::vector<std::complex<double>> m_env_z;
    std::vector<std::complex<double>> m_env_c;
    std::vector<double> m_env_e;
    quint64 m_M = 0;
    QPointer<kvr::math::psd> m_density;
    std::atomic<int> m_type{undef};
};

} // namespace kvr::math
