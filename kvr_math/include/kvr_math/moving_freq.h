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
    // "dc" (default +infinity: the window's mid-range).
    bool apply_member(const QString& key, const QJsonValue& value) override;
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_time() override;
    void process(double* first, double* last) override;
    // The block loop of freq (period false) and period (period true).
    void run_crossings(double* first, double* last, bool period);

private:
    template <bool Period>
    void run_crossings(double* first, double* last);
    // The crossing detector's steps, after the queues' own.
    void crossing_remove()
    {
        const quint64 length = quint64(values_size());
        if (m_detector >= length && !m_crossings.empty() && m_crossings.front() == m_detector - length)
            m_crossings.pop_front();
    }
    void crossing_add(double value, double level)
    {
        if (m_detector != 0 && m_previous <= level && value > level)
            m_crossings.push_back(m_detector);
        m_previous = value;
        ++m_detector;
    }
    // rate / (samples from the first to the last crossing) x (crossings - 1).
    double crossing_frequency(double rate) const
    {
        const std::size_t k = m_crossings.size();
        if (k < 2)
            return 0.0;
        return rate / double(m_crossings.back() - m_crossings.front()) * double(k - 1);
    }

    quint64 m_detector = 0;
    window_deque<quint64> m_crossings;
    double m_previous = 0;
    std::atomic<double> m_dc;
};

} // namespace kvr::math::moving
