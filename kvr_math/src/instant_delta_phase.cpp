#include "kvr_math/instant_delta_phase.h"

#include "kvr_math/instant_freq.h"

#include <cmath>

namespace kvr::math::instant {

delta_phase::delta_phase(kvr::analog_data* first, kvr::analog_data* second, const QJsonObject& config)
    : last_front(second, config)
{
    // On one and the same channel the first channel's finder and frequency
    // must see each block before this measure: come back behind them.
    disconnect_source();
    m_first = new last_front(first, QJsonObject());
    m_freq = new kvr::math::instant::freq(first, QJsonObject());
    connect_source();
}

delta_phase::~delta_phase()
{
    prepare_deleting();
    delete m_first;
    delete m_freq;
}

void delta_phase::before_copying_data(iterator first, iterator last)
{
    Q_UNUSED(first);
    Q_UNUSED(last);
}

void delta_phase::after_copying_data(iterator first, iterator last)
{
    Q_UNUSED(first);
    Q_UNUSED(last);
}

void delta_phase::retime_finders(double f)
{
    m_first->retime(f);
    retime(f);
}

void delta_phase::calculate()
{
    if (!is_running())
        return;
    find_front();
    const double f = m_freq->get_value();
    const double timed = m_first->retime_frequency();
    const double r = f / timed;
    // Windows of 1.1 periods: re-time when the frequency rose by more than 20 %
    // or fell. A re-timing that would change nothing (f is the frequency the
    // windows are timed for) does not hold the measurement back.
    if ((r > 1.2 || r <= 1.0) && std::abs(f - timed) > 1e-9) {
        retime_finders(f);
        return;
    }
    const qint64 own = front_position();
    const qint64 other = m_first->front_position();
    if (own == -1 || other == -1)
        return;
    kvr::analog_data* src = source();
    if (!src)
        return;
    const double x = f * double(own - other) / src->get_rate();
    if (x > 1)
        return;
    double phase = 360 * x;
    if (phase < 0)
        phase += 360;
    set_value(push_recent(phase));
}

void delta_phase::set_time(double seconds)
{
    m_freq->set_time(seconds);
    retime_finders(m_freq->get_value());
}

} // namespace kvr::math::instant
