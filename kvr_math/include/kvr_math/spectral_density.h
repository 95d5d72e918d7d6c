#pragma once

#include "kvr_math/density_settings.h"
#include "kvr_math/fft.h"
#include "kvr_math/kvr_math_global.h"

#include <QObject>

#include <atomic>

namespace kvr {
class analog_data;
class device;
} // namespace kvr

namespace kvr::math {

// What the power and the cross spectral density share: the settings of their
// transforms as properties, the averaging count, the acquisition switch, the
// progress and sample counter of the last frame, and the signals. A frame is
// taken in the thread that delivers it, under the device's input lock: when
// the density is ready for it, the ring of frames steps between the update
// hooks, acquired() tells how full the ring is, and changed() follows once
// the lock is released.
class KVR_MATH_EXPORT spectral_density : public QObject, public density_settings
{
    Q_OBJECT
    Q_PROPERTY(double frequency READ frequency WRITE set_frequency NOTIFY frequency_changed)
    Q_PROPERTY(double resolution READ resolution WRITE set_resolution NOTIFY resolution_changed)
    Q_PROPERTY(kvr::math::fft::windows window READ window WRITE set_window NOTIFY window_changed)
    Q_PROPERTY(int lines READ lines WRITE set_lines NOTIFY lines_changed)
    Q_PROPERTY(double acq_time READ acq_time NOTIFY acq_time_changed)
    Q_PROPERTY(int average READ average WRITE set_average NOTIFY average_changed)

public:
    double acq_time() const;
    int average() const { return m_average.load(std::memory_order_relaxed); }

    void set_average(int value);

    kvr::analog_data* ad() const { return m_source; }
    // Percent of the averaging ring filled, as last emitted by acquired().
    double acq() const { return m_progress.load(std::memory_order_relaxed); }
    // The (first) transform's sample counter at the last calculation.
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
    virtual void calculate() = 0;
    virtual void before_updating() {}
    virtual void after_updating() {}
    // A transform's frame: taken when acquiring and the density is ready.
    void data_changed();

protected:
    // A child of `source`, the channel of the first transform, whose device
    // locks the frames.
    spectral_density(kvr::analog_data* source, bool owns_transforms);

    // Under the device's input lock: whether the frame just delivered is
    // taken, and the ring's step with it (the percent filled).
    virtual bool frame_ready() const = 0;
    virtual double step_ring() = 0;

    // For the destructor: stops hearing the transforms and emits deleting().
    void detach_transforms();
    // For the destructor, last: deletes the transforms the density made.
    void delete_owned_transforms();

    kvr::device* m_device = nullptr;
    std::atomic<bool> m_acquiring{true};
    std::atomic<int> m_average{8};
    int m_ring_average = 1; // the count the ring was built for
    int m_ring_index = 0;
    bool m_ring_full = false;
    std::atomic<double> m_progress{0.0};
    kvr::analog_data* m_source = nullptr;
    quint64 m_M = 0;
    bool m_owns_transform = true;
    double m_window_power = 1.0;
    std::atomic<quint64> m_stamp{0};
};

} // namespace kvr::math
