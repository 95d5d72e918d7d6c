#pragma once

#include "kvr_script_global.h"

#include <QObject>

#include <atomic>

namespace kvr::scr {

// The diagnostic clock of a diagnostic run, "kvr.diagnostic": counts the
// seconds and samples of signal that reach the engine and says when one
// diagnostic interval has been acquired. It lives in the engine's thread and is
// advanced in the delivering thread, so its values are atomic.
class KVR_SCRIPT_EXPORT diagnostic : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double interval READ interval WRITE set_interval NOTIFY interval_changed)
    Q_PROPERTY(double time READ time WRITE set_time NOTIFY time_changed)
    Q_PROPERTY(double progress READ progress WRITE set_progress NOTIFY progress_changed)
    Q_PROPERTY(double samples READ samples_value NOTIFY samples_changed)

public:
    explicit diagnostic(QObject* parent = nullptr);

    double interval() const { return m_interval.load(); }
    double time() const { return m_time.load(); }
    double progress() const { return m_progress.load(); }
    quint64 samples() const { return m_samples.load(); }
    bool is_running() const { return m_running.load(); }

    // Starts counting from no samples; no signal.
    void start();
    void inc_samples(quint64 n);

public slots:
    void set_interval(double value);
    void set_time(double value);
    // Stops counting; announces stopped() only when the clock was running.
    void stop();
    void set_progress(double value);

signals:
    void interval_changed();
    void time_changed();
    void stopped();
    void progress_changed();
    void progress_(double value);
    void samples_changed();

private:
    double samples_value() const { return double(m_samples.load()); }

    std::atomic<double> m_interval{1.0};
    std::atomic<double> m_time{0.0};
    std::atomic<bool> m_running{false};
    std::atomic<double> m_progress{0.0};
    std::atomic<quint64> m_samples{0};
};

} // namespace kvr::scr
