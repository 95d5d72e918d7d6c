#pragma once

#include "kvr_math/density_settings.h"
#include "kvr_math/fft.h"
#include "kvr_math/kvr_math_global.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <vector>

namespace kvr {
class analog_data;
class device;
} // namespace kvr

namespace kvr::math {

// One-sided power spectral density of one channel from a framed FFT, averaged
// over the last `average` frames: P[n] = |X[n]|^2 * 2 / (K * fs * window
// power), DC halved, K the line count. With average > 1 nothing is published
// until the ring of frames is full; then each frame publishes the moving mean.
// The object is the published density, one value per line, DC first.
class KVR_MATH_EXPORT psd : public QObject, public std::vector<double>, public density_settings
{
    Q_OBJECT
    Q_PROPERTY(double frequency READ frequency WRITE set_frequency NOTIFY frequency_changed)
    Q_PROPERTY(double resolution READ resolution WRITE set_resolution NOTIFY resolution_changed)
    Q_PROPERTY(kvr::math::fft::windows window READ window WRITE set_window NOTIFY window_changed)
    Q_PROPERTY(int lines READ lines WRITE set_lines NOTIFY lines_changed)
    Q_PROPERTY(double acq_time READ acq_time NOTIFY acq_time_changed)
    Q_PROPERTY(int average READ average WRITE set_average NOTIFY average_changed)

public:
    // Owns a new framed FFT over the source (average 8).
    explicit psd(kvr::analog_data* source);
    // Shares the transform, which stays its owner's.
    explicit psd(kvr::math::fft* transform);
    ~psd() override;

    double acq_time() const;
    int average() const { return m_average.load(std::memory_order_relaxed); }

    void set_average(int value);

    kvr::analog_data* ad() const { return m_source; }
    // Percent of the averaging ring filled, as last emitted by acquired().
    double acq() const { return m_progress.load(std::memory_order_relaxed); }
    // The transform's sample counter at the last calculation.
    quint64 cnt() const { return m_stamp.load(std::memory_order_relaxed); }
    kvr::math::fft* transform() const { return m_a.data(); }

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
    void connect_transform(bool forward_progress);
    void rebuild_frames() override { init(); }

    kvr::device* m_device = nullptr;
    std::atomic<bool> m_acquiring{true};
    std::atomic<int> m_average{8};
    int m_ring_average = 1; // the count the ring was built for
    int m_ring_index = 0;
    bool m_ring_full = false;
    std::atomic<double> m_progress{0.0};
    kvr::analog_data* m_source = nullptr;
    std::vector<std::vector<double>> m_ring;
    std::vector<double>* m_output = nullptr;
    quint64 m_M = 0;
    bool m_owns_transform = true;
    double m_window_power = 1.0;
    std::atomic<quint64> m_stamp{0};
};

} // namespace kvr::math
