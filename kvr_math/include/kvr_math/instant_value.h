#pragma once

#include "kvr_math/kvr_math_global.h"

#include <kvr_core/analog_data.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <vector>

namespace kvr::math::instant {

// Base of the window measures: one value per window of N samples of a source
// channel. Every block the source publishes is copied into a ring of N samples
// in chunks that never wrap; the kind sees each chunk before it is overwritten
// and after, and computes the value when the ring has been filled once more.
// Windows are back to back. The last avg_cnt values are kept for averaging.
//
// The measure is a plain QObject without parent; its creator owns it. It holds
// the source without owning it and lets go of it when the source is deleted.
// Intake runs in the thread that publishes the source's block, under the
// device's input lock; start, stop, set_time and destruction take that lock.
// The constructor connects the intake before a kind's own members exist: on a
// source whose device delivers blocks, construct under its device lock.
class KVR_MATH_EXPORT value : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)
    Q_PROPERTY(double time READ time WRITE set_time NOTIFY time_changed)
    Q_PROPERTY(double value READ get_value NOTIFY changed)
    Q_PROPERTY(double avg_value READ avg_value NOTIFY changed)
    Q_PROPERTY(unsigned int avg_cnt READ avg_cnt WRITE set_avg_cnt NOTIFY avg_cnt_changed)
    Q_PROPERTY(QList<qreal> values READ values CONSTANT)
    Q_PROPERTY(double acq_time READ acq_time CONSTANT)
    Q_PROPERTY(QJsonArray data READ data CONSTANT)
    Q_PROPERTY(double dt READ dt CONSTANT)
    Q_PROPERTY(double ptr READ ptr CONSTANT)

public:
    using iterator = std::vector<double>::iterator;

    // Holds the input lock of the channel's device for a scope (nothing when
    // the channel has no device root): the hold of kvr_core/device_hold.h.
    class KVR_MATH_EXPORT capture_device_lock : public kvr::device_hold
    {
    public:
        explicit capture_device_lock(const kvr::analog_data* channel);
    };

    // Configuration keys: "name", "time" (s, default 0.1), "avg" (default 1),
    // "start" (default true), "single_shot" (default false), "delay" (s).
    value(kvr::analog_data* source, const QJsonObject& config);
    ~value() override;

    double get_value() const { return m_value.load(std::memory_order_relaxed); }
    // Mean of the recent values, 0 without any.
    double avg_value() const;
    // The recent values, oldest first.
    QList<qreal> values() const;
    double time() const { return m_time.load(std::memory_order_relaxed); }
    unsigned avg_cnt() const { return m_avg_cnt.load(std::memory_order_relaxed); }
    QString name() const;
    // avg_cnt x window time: the time needed to fill the averaging list.
    double acq_time() const;
    // The window's samples in storage order.
    QJsonArray data() const;
    // 1 / the source's rate; 0 without a source.
    double dt() const;
    // The filled part of the current window, in seconds.
    double ptr() const;

    kvr::analog_data* source() const { return m_source.data(); }
    bool is_running() const { return m_running.load(std::memory_order_relaxed); }
    bool is_single_shot() const { return m_single_shot; }
    // Window length in samples.
    int window_size() const;

    // Starts measures on one device together, so that their windows take the
    // same samples: all or none.
    static bool start_group(QList<kvr::math::instant::value*> measures, double delay);

public slots:
    void set_name(QString value);
    // Rebuilds the window for t seconds (at least 10 samples): the partial
    // window and the recent values are dropped.
    virtual void set_time(double value);
    void set_avg_cnt(unsigned value);
    // With delay >= 0 the measure skips that many seconds first; with delay < 0
    // it keeps the delay configured earlier.
    bool start(double delay);
    bool start();
    void stop_acq();
    void stop();

signals:
    void name_changed();
    void time_changed();
    void avg_cnt_changed();
    void changed(double value);
    void finished();

protected:
    // The stretch [first, last) of the window is about to be overwritten; it
    // still holds the old samples. Never wraps round the window's end.
    virtual void before_copying_data(iterator first, iterator last);
    // The same stretch once it holds the new samples.
    virtual void after_copying_data(iterator first, iterator last);
    // Computes the complete window's value (set_value).
    virtual void calculate() = 0;
    // The window was rebuilt (under the device lock): clear running state.
    virtual void set_time();
    virtual void starting();
    virtual void stopping();

    // First statement of every destructor: stops intake under the device lock,
    // so no block reaches a half-destroyed measure.
    void prepare_deleting();

    void set_value(double v) { m_value.store(v, std::memory_order_relaxed); }
    std::vector<double>& window() { return m_window; }
    const std::vector<double>& window() const { return m_window; }
    int write_position() const { return m_write.load(std::memory_order_relaxed); }
    // The delay given to the last start (-1: start()).
    double start_delay() const { return m_start_delay; }
    // Appends to the recent values and trims them to avg_cnt; returns their mean.
    double push_recent(double v);

    // Connects and disconnects the source's data_changed to the intake.
    void connect_source();
    void disconnect_source();

protected slots:
    virtual void data_changed();

private slots:
    void disconnect_from_ad();

private:
    bool rebuild_window(double t);

    QString m_name;
    std::atomic<double> m_value{0.0};
    QPointer<kvr::analog_data> m_source;
    std::vector<double> m_window;
    std::atomic<int> m_write{0};
    QList<qreal> m_values;
    mutable QMutex m_values_mutex;
    std::atomic<unsigned> m_avg_cnt{1};
    std::atomic<bool> m_running{true};
    bool m_single_shot = false;
    qint64 m_delay = 0;
    std::atomic<double> m_time{0.1};
    double m_start_delay = -1;
    quint64 m_generation = 0;
    bool m_prepared = false;
    QMetaObject::Connection m_intake;
};

} // namespace kvr::math::instant
