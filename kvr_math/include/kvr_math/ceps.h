#pragma once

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

// Real cepstrum of one channel for every frame of its framed FFT: the inverse
// real transform, of length M, of ln(|X[n]| / M), divided by M. Its length in
// seconds (`time`) is the inverse resolution of the spectrum. A zero bin gives
// non-finite values for that frame. No averaging, no unit.
class KVR_MATH_EXPORT ceps : public QObject, public std::vector<double>
{
    Q_OBJECT
    Q_PROPERTY(double time READ time WRITE set_time NOTIFY time_changed)
    Q_PROPERTY(double frequency READ frequency WRITE set_frequency NOTIFY frequency_changed)
    Q_PROPERTY(kvr::math::fft::windows window READ window WRITE set_window NOTIFY window_changed)

public:
    explicit ceps(kvr::analog_data* source);
    ~ceps() override;

    // 1 / the transform's resolution (which the transform may have snapped).
    double time() const;
    double frequency() const;
    kvr::math::fft::windows window() const;
    void set_time(double value);
    void set_frequency(double value);
    void set_window(kvr::math::fft::windows value);

    kvr::analog_data* ad() const { return m_source; }
    quint64 samples() const;
    kvr::math::fft* transform() const { return m_transform.data(); }

public slots:
    void stop_acq();

signals:
    void time_changed();
    void frequency_changed();
    void window_changed();
    void initialized();
    void changed();
    void acquired(double value);
    void deleting();
    void progress(double value);

protected slots:
    virtual void calculate();
    virtual void before_updating() {}
    virtual void after_updating() {}
    virtual void data_changed();
    // The transform follows rate changes itself.
    virtual void set_rate(double) {}

private slots:
    void init();

private:
    QPointer<kvr::math::fft> m_transform;
    std::atomic<bool> m_acquiring{true};
    double m_time = 0.0;
    kvr::analog_data* m_source = nullptr;
    kvr::device* m_device = nullptr;
    std::vector<std::complex<double>> m_log;
    quint64 m_M = 0;
};

} // namespace kvr::math
