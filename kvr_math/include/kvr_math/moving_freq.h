#pragma once

#include "kvr_math/moving_offset.h"
#include "kvr_math/window_deque.h"

#include <atomic>

namespace kvr::math::moving {

// Sliding frequency from upward crossings of a level: the DC level, or while
// that is +infinity the window's mid-range. The value is rate x (crossings -
// 1) / (samples from the first to the last crossing in the window), in Hz.
//
// Crossings enter with increasing indices and leave in the same order, N
// samples later, so they are kept in a FIFO over a bounded ring (no
// allocation once the window has been full).
class KVR_MATH_EXPORT freq : public offset
{
    Q_OBJECT
    Q_PROPERTY(double dc READ dc WRITE set_dc NOTIFY dc_changed)

public:
    freq(kvr::analog_data* parent, bool hidden);
    explicit freq(double rate);
    ~freq() override;

    double get_value() const override;
    double dc() const { return m_dc.load(std::memory_order_relaxed); }

    void save(QDomElement& element) override;
    void load(const QDomElement& element) override;
    QJsonObject settings() const override;
    bool set_parameter(const QString& name, const QVariant& value) override;

public slots:
    void set_dc(double value);

signals:
    void dc_changed();

protected:
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_time() override;

private:
    quint64 m_detector = 0;
    window_deque<quint64> m_crossings;
    double m_previous = 0;
    std::atomic<double> m_dc;
};

} // namespace kvr::math::moving
