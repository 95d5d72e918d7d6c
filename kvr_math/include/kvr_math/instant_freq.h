#pragma once

#include "kvr_math/indexed_sample.h"
#include "kvr_math/instant_value.h"
#include "kvr_math/window_deque.h"

#include <QJsonArray>

#include <atomic>
#include <vector>

namespace kvr::math::instant {

// Window frequency from rising crossings of a level: "dc", or while that is
// +infinity the mid-range of the window's samples. The value is 1 / the mean
// period between the crossings in the window, in hertz, and follows every
// chunk; changed still comes once per window.
//
// The automatic level needs only the window's smallest and largest sample:
// two monotonic queues of numbered samples hold them (amortised constant work).
// A chunk enters them at once: its own entries are found from its end.
// The crossings enter in increasing order and leave in the same order, so they
// live in a FIFO. Both passes over a chunk test runs of samples branch-free
// and look at single samples only in runs with something to do. Nothing
// allocates once the window has been full.
class KVR_MATH_EXPORT freq : public value
{
    Q_OBJECT
    Q_PROPERTY(double dc READ dc WRITE set_dc NOTIFY dc_changed)
    Q_PROPERTY(QJsonArray fronts READ fronts CONSTANT)
    Q_PROPERTY(QJsonArray periods READ periods CONSTANT)
    // Changes with every window, announced by changed(double); moc cannot
    // name a base-class signal with parameters as NOTIFY.
    Q_PROPERTY(double variance READ variance)

public:
    using value::set_time;

    freq(kvr::analog_data* source, const QJsonObject& config);
    ~freq() override;

    double dc() const { return m_dc.load(std::memory_order_relaxed); }
    // Each crossing's sample number x dt(), ascending.
    QJsonArray fronts() const;
    // The periods as computed last, in seconds; the first entry is 0.
    QJsonArray periods() const;
    // Sample variance of the periods.
    double variance() const { return m_variance.load(std::memory_order_relaxed); }

public slots:
    void set_dc(double value);

signals:
    void dc_changed();

protected:
    void before_copying_data(iterator first, iterator last) override;
    void after_copying_data(iterator first, iterator last) override;
    void calculate() override;
    void set_time() override;

private:
    quint64 m_counter = 0;
    // The value is that of the fronts as they are: set after a chunk,
    // cleared by the next calculation and whatever changes the fronts.
    bool m_calculated = false;
    window_deque<quint64> m_fronts;
    std::atomic<double> m_dc;
    std::vector<double> m_periods;
    std::atomic<double> m_variance{0.0};
    // Samples taken since the last rebuild, by number: window maximum and
    // minimum at the fronts.
    window_deque<indexed_sample> m_highs;
    window_deque<indexed_sample> m_lows;
    // A chunk's entries of either queue, newest first: the samples beyond
    // every later one of the chunk. Reserved once; a chunk with more takes
    // the per-sample steps.
    std::vector<indexed_sample> m_new_highs;
    std::vector<indexed_sample> m_new_lows;
};

} // namespace kvr::math::instant
