#pragma once

#include "kvr_math/fft.h"
#include "kvr_math/kvr_math_global.h"
#include "kvr_math/transform_settings.h"
#include "kvr_math/units.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace kvr {
class analog_data;
class device;
} // namespace kvr

namespace kvr::math::instant {
class freq;
}

namespace kvr::math {

// Order spectrum of one channel: the lines of its framed FFT counted from a
// reference line (the first order, the running-speed line), chosen by hand or
// found in every frame (the largest line, or the first local peak above a
// threshold). Line n reads as order n / reference index. The object is the
// sequence of (amplitude, phase in degrees) per line up to the highest order,
// averaged over `average` frames. The published values are always linear.
class KVR_MATH_EXPORT orsp : public QObject,
                             public std::vector<std::pair<double, double>>,
                             public transform_settings
{
    Q_OBJECT
    Q_PROPERTY(double frequency READ frequency WRITE set_frequency NOTIFY frequency_changed)
    Q_PROPERTY(double resolution READ resolution WRITE set_resolution NOTIFY resolution_changed)
    Q_PROPERTY(kvr::math::fft::windows window READ window WRITE set_window NOTIFY window_changed)
    Q_PROPERTY(int lines READ lines WRITE set_lines NOTIFY lines_changed)
    Q_PROPERTY(int overlap READ overlap WRITE set_overlap NOTIFY overlap_changed)
    Q_PROPERTY(int average READ average WRITE set_average NOTIFY average_changed)
    Q_PROPERTY(kvr::units unit READ unit WRITE set_unit NOTIFY unit_changed)
    Q_PROPERTY(double acq_time READ acq_time NOTIFY acq_time_changed)
    Q_PROPERTY(double threshold READ threshold WRITE set_threshold NOTIFY threshold_changed)
    Q_PROPERTY(search_types search_type READ search_type NOTIFY search_type_changed)
    Q_PROPERTY(double search_freq READ search_freq NOTIFY search_freq_changed)
    Q_PROPERTY(quint64 order_max READ order_max NOTIFY order_max_changed)

public:
    enum search_types
    {
        manual = 0,
        max = 1,
        first = 2,
        undef = 255
    };
    Q_ENUM(search_types)

    explicit orsp(kvr::analog_data* source);
    ~orsp() override;

    int average() const { return m_average.load(std::memory_order_relaxed); }
    kvr::units unit() const { return kvr::units(m_unit.load(std::memory_order_relaxed)); }
    // One frame's time (not multiplied by the average).
    double acq_time() const;
    double threshold() const { return m_threshold.load(std::memory_order_relaxed); }
    search_types search_type() const { return search_types(m_search_type.load(std::memory_order_relaxed)); }
    double search_freq() const { return m_search_freq.load(std::memory_order_relaxed); }
    quint64 order_max() const { return m_order_max.load(std::memory_order_relaxed); }
    // Line index of the first order.
    quint64 freq_idx() const { return m_reference.load(std::memory_order_relaxed); }

    void set_average(int value);
    void set_unit(kvr::units value);
    void set_threshold(double value);
    // Ignored above the transform's frequency.
    void set_search_freq(double value);
    // Ignored for 0 and for lines the transform does not have.
    void set_freq_idx(int value);
    void set_order_max(quint64 value);
    void set_search_type(search_types value);

    kvr::analog_data* ad() const { return m_source; }
    kvr::math::instant::freq* speed_measure() const { return m_speed.get(); }

public slots:
    void stop_acq();
    // The reference from the speed measure's current value.
    void handle_freqmeter_changed();

signals:
    void frequency_changed();
    void resolution_changed();
    void window_changed();
    void lines_changed();
    void overlap_changed();
    void average_changed();
    void unit_changed();
    void acq_time_changed();
    void threshold_changed();
    void search_type_changed();
    void search_freq_changed();
    void order_max_changed();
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

private slots:
    void init();

private:
    std::unique_ptr<kvr::math::instant::freq> m_speed;
    std::atomic<bool> m_acquiring{true};
    kvr::analog_data* m_source = nullptr;
    kvr::device* m_device = nullptr;
    std::vector<std::vector<std::pair<double, double>>> m_ring;
    std::vector<std::pair<double, double>>* m_output = nullptr;
    std::vector<double> m_amplitudes;
    quint64 m_L = 1;
    std::atomic<double> m_threshold{0.1};
    std::atomic<int> m_search_type{manual};
    std::atomic<quint64> m_order_max{0};
    std::atomic<double> m_search_freq{0.0};
    std::size_t m_window_size = 0; // the search runs over the first m_window_size amplitudes
    std::atomic<int> m_average{1};
    int m_ring_average = 1; // the count the ring was built for
    int m_ring_index = 0;
    bool m_ring_full = false;
    double m_progress = 0.0;
    std::atomic<int> m_unit{int(kvr::unit_linear)};
    std::atomic<quint64> m_reference{0};
};

} // namespace kvr::math
