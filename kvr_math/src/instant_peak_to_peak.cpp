/*
 * Combines the results of a min and a max measure on the same source. Their changed signals fill
 * two queues, and calculate() takes one value from each, so both components must run before this
 * measure does. Starting, stopping and retiming are passed on to them.
 */
#include "kvr_math/instant_peak_to_peak.h"

#include "kvr_math/instant_max.h"
#include "kvr_math/instant_min.h"

namespace kvr::math::instant {

peak_to_peak::peak_to_peak(kvr::analog_data* source, const QJsonObject& config) : value(source, config)
{
    if (name().isEmpty())
        set_name(tr("peak to peak"));
    // The components must see every block first: take this measure off the
    // source, hang them on it, then come back behind them.
    disconnect_source();
    m_min = new kvr::math::instant::min(source, config);
    m_max = new kvr::math::instant::max(source, config);
    // Direct connections queue the value during the emit, so it is there when calculate() runs for
    // the same block.
    connect(
        m_min, &value::changed, this, [this](double v) { m_minima.push_back(v); }, Qt::DirectConnection);
    connect(
        m_max, &value::changed, this, [this](double v) { m_maxima.push_back(v); }, Qt::DirectConnection);
    set_time(time());
    connect_source();
}

peak_to_peak::~peak_to_peak()
{
    prepare_deleting();
    delete m_min;
    delete m_max;
}

// a is the minimum and b the maximum; derived measures override this to get another figure from
// the same pair.
double peak_to_peak::combine(double a, double b) const
{
    return b - a;
}

void peak_to_peak::calculate()
{
    double v = 0;
    if (!m_minima.empty() && !m_maxima.empty()) {
        const double a = m_minima.front();
        const double b = m_maxima.front();
        m_minima.pop_front();
        m_maxima.pop_front();
        v = combine(a, b);
    }
    set_value(v);
}

void peak_to_peak::set_time()
{
    m_min->set_time(time());
    m_max->set_time(time());
}

void peak_to_peak::starting()
{
    m_min->start(start_delay());
    m_max->start(start_delay());
    // Values left from an earlier run would otherwise be paired with new ones.
    m_minima.clear();
    m_maxima.clear();
}

void peak_to_peak::stopping()
{
    m_min->stop();
    m_max->stop();
}

} // namespace kvr::math::instant
