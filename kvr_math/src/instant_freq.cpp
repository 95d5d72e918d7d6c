#include "kvr_math/instant_freq.h"

#include "kvr_math/mathFunctions.h"

#include <cmath>
#include <limits>

namespace kvr::math::instant {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

freq::freq(kvr::analog_data* source, const QJsonObject& config)
    : value(source, config), m_dc(config.value(QStringLiteral("dc")).toDouble(infinity))
{
    if (name().isEmpty())
        set_name(tr("frequency"));
}

freq::~freq()
{
    prepare_deleting();
}

void freq::set_dc(double value)
{
    m_dc.store(value, std::memory_order_relaxed);
    emit dc_changed();
}

void freq::before_copying_data(iterator first, iterator last)
{
    // The leaving samples are numbered counter - N .. counter - N + h - 1;
    // extremes and crossings only ever leave from the front.
    const quint64 n = quint64(window().size());
    const quint64 end = m_counter + quint64(last - first);
    while (!m_highs.empty() && m_highs.front().index + n < end)
        m_highs.pop_front();
    while (!m_lows.empty() && m_lows.front().index + n < end)
        m_lows.pop_front();
    while (!m_fronts.empty() && m_fronts.front() + n < end)
        m_fronts.pop_front();
}

void freq::after_copying_data(iterator first, iterator last)
{
    quint64 number = m_counter;
    for (auto it = first; it != last; ++it, ++number) {
        const double x = *it;
        if (std::isnan(x))
            continue; // no place in an ordering
        while (!m_highs.empty() && m_highs.back().value <= x)
            m_highs.pop_back();
        m_highs.push_back({number, x});
        while (!m_lows.empty() && m_lows.back().value >= x)
            m_lows.pop_back();
        m_lows.push_back({number, x});
    }
    double level = dc();
    if (level == infinity)
        level = m_highs.empty() ? std::numeric_limits<double>::quiet_NaN()
                                : (m_lows.front().value + m_highs.front().value) / 2;
    const std::vector<double>& w = window();
    const std::size_t n = w.size();
    for (auto it = first; it != last; ++it) {
        const std::size_t j = std::size_t(it - w.begin());
        const double p = w[(j + n - 1) % n];
        if (p < level && level <= *it)
            m_fronts.push_back(m_counter);
        ++m_counter;
    }
    calculate();
}

void freq::calculate()
{
    const std::size_t k = m_fronts.size();
    if (k < 2) {
        set_value(0);
        m_variance.store(0, std::memory_order_relaxed);
        return;
    }
    const double step = dt();
    m_periods.clear();
    m_periods.push_back(0);
    for (std::size_t i = 1; i < k; ++i)
        m_periods.push_back(double(m_fronts[i] - m_fronts[i - 1]) * step);
    double total = 0;
    for (std::size_t i = 1; i < k; ++i)
        total += m_periods[i];
    const double mean = total / double(k - 1);
    m_variance.store(mathFunctions::var(m_periods.cbegin() + 1, m_periods.cend()), std::memory_order_relaxed);
    set_value(1 / mean);
}

void freq::set_time()
{
    m_fronts.clear();
    m_fronts.trim(window().size());
    m_highs.clear();
    m_highs.trim(window().size());
    m_lows.clear();
    m_lows.trim(window().size());
    m_variance.store(0, std::memory_order_relaxed);
    m_counter = 0;
}

QJsonArray freq::fronts() const
{
    capture_device_lock lock(source());
    const double step = dt();
    QJsonArray a;
    for (std::size_t i = 0; i < m_fronts.size(); ++i)
        a.append(double(m_fronts[i]) * step);
    return a;
}

QJsonArray freq::periods() const
{
    capture_device_lock lock(source());
    QJsonArray a;
    for (double p : m_periods)
        a.append(p);
    return a;
}

} // namespace kvr::math::instant
