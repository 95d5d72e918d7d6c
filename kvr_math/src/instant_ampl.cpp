/*
 * Tracks how far the window's samples stray from their mean. An arriving block updates the running
 * sum and mean and leaves at most one candidate slot in m_positions, so calculate() visits those
 * slots rather than the whole window. The sum stays right only if before_copying_data() reads the
 * old samples before they are overwritten.
 */
#include "kvr_math/instant_ampl.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kvr::math::instant {

ampl::ampl(kvr::analog_data* source, const QJsonObject& config)
    : value(source, config), m_positions(std::less<quint64>(), pool_allocator<quint64>(&m_pool))
{
    m_unit.store(config.value(QStringLiteral("view")).toInt(0), std::memory_order_relaxed);
    if (name().isEmpty())
        set_name(tr("amplitude"));
}

ampl::~ampl()
{
    prepare_deleting();
}

void ampl::set_unit(kvr::units value)
{
    if (value == unit())
        return;
    m_unit.store(value, std::memory_order_relaxed);
    emit unit_changed();
}

void ampl::before_copying_data(iterator first, iterator last)
{
    m_sum -= std::accumulate(first, last, 0.0);
}

void ampl::after_copying_data(iterator first, iterator last)
{
    m_sum += std::accumulate(first, last, 0.0);
    m_mean = m_sum / double(window().size());
    const quint64 begin = quint64(first - window().begin());
    const quint64 end = quint64(last - window().begin());
    // Candidates in the overwritten slots [begin, end) are stale; a candidate at end itself stays.
    m_positions.erase(m_positions.lower_bound(begin), m_positions.lower_bound(end));
    if (first == last)
        return;
    const auto [low, high] = std::minmax_element(first, last);
    // With mean 0.5, a block ranging from -3 to 2 keeps -3, which is 3.5 away against 1.5.
    const auto pick = std::abs(*high - m_mean) > std::abs(*low - m_mean) ? high : low;
    m_positions.insert(quint64(pick - window().begin()));
}

void ampl::calculate()
{
    const std::vector<double>& w = window();
    const quint64 n = quint64(w.size());
    double v = 0;
    // Positions ascend, so the first tells whether one lies inside the window, and the loop can
    // stop at the first beyond it.
    if (!m_positions.empty() && *m_positions.begin() < n) {
        for (quint64 k : m_positions) {
            if (k >= n)
                break;
            v = std::max(v, std::abs(w[std::size_t(k)] - m_mean));
        }
        if (unit() == kvr::unit_db)
            v = 20.0 * std::log10(v / (source() ? source()->reference() : 0.0));
    }
    set_value(v);
}

void ampl::set_time()
{
    m_sum = 0;
    m_mean = 0;
    m_positions.clear();
    m_pool.trim(4 * window().size() + 64);
}

} // namespace kvr::math::instant
