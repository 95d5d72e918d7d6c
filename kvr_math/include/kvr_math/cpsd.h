#pragma once

#include "kvr_math/density_settings.h"
#include "kvr_math/fft.h"
#include "kvr_math/kvr_math_global.h"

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

// One-sided cross spectral density of two channels from two framed FFTs:
// G[n] = conj(A[n]) * B[n] * 2 / (K * fs * window power) with A's rate and
// window, DC halved, averaged as the power density is. A frame pair is used
// only when both transforms have consumed the same number of samples, so both
// channels must be delivered by one thread (as the inputs of one device are).
class KVR_MATH_EXPORT cpsd : public QObject, public std::vector<std::complex<double>>, public density_settings
{
    Q_OBJECT
    Q_PROPERTY(double frequency READ frequency WRITE set_frequency NOTIFY frequency_changed)
    Q_PROPERTY(double resolution READ resolution WRITE set_resolution NOTIFY resolution_changed)
    Q_PROPERTY(kvr::math::fft::windows window READ window WRITE set_window NOTIFY window_changed)
    Q_PROPERTY(int lines READ lines WRITE set_lines NOTIFY lines_changed)
    Q_PROPERTY(double acq_time READ acq_time NOTIFY acq_time_changed)
    Q_PROPERTY(int average READ average WRITE set_average NOTIFY average_changed)

public:
    // Owns new framed FFTs over both channels (average 8).
    cpsd(kvr::analog_data* a, kvr::analog_data* b);
    // Shares the transforms, which stay their owners'.
    cpsd(kvr::math::fft* a, kvr::math::fft* b);
    ~cpsd() override;

    double acq_time() const;
    int average() const { return m_average.load(std::memory_order_relaxed); }

    void set_average(int value);

    kvr::analog_data* ad() const { return m_source; }
    // Percent of the averaging ring filled, as last emitted by acquired().
    double acq() const { return m_progress.load(std::memory_order_relaxed); }
    // Transform A's sample counter at the last calculation.
    quint64 cnt() const { return m_stamp.load(std::memory_order_relaxed); }

public slots:
    void stop_acq();

signals:
    void frequency_changed();
    void resolution_changed();
    void window_changed();
    void lines_changed();
    void acq_time_changed();
    void average_changed();
    void initialized();
    void changed();
    void acquired(double value);
    void deleting();
    void progress(double value);

protected slots:
    virtual void calculate();
    virtual void before_updating() {}
    virtual void after_updating() {}

private slots:
    void data_changed();
    void init();

private:
    void connect_transforms(bool forward_progress);
    void rebuild_frames() override { init(); }

    kvr::device* m_device = nullptr;
    std::atomic<bool> m_acquiring{true};
    std::atomic<int> m_average{8};
    int m_ring_average = 1; // the count the ring was built for
    int m_ring_index = 0;
    bool m_ring_full = false;
    std::atomic<double> m_progress{0.0};
    kvr::analog_data* m_source = nullptr;
    std::vector<std::vector<std::complex<double>>> m_ring;
    std::vector<std::complex<double>>* m_output = nullptr;
    quint64 m_M = 0;
    bool m_owns_transform = true;
    double m_window_power = 1.0;
    std::atomic<quint64> m_stamp{0};
};

} // namespace kvr::math
