#include "kvr_math/moving_median.h"

#include <cmath>
#include <iterator>

namespace kvr::math::moving {

median::median(kvr::analog_data* parent, bool hidden)
    : data(parent, hidden), m_lower(std::less<double>(), pool_allocator<double>(&m_pool)),
      m_upper(std::less<double>(), pool_allocator<double>(&m_pool))
{
    set_name(tr("median"));
}

median::median(double rate)
    : data(rate), m_lower(std::less<double>(), pool_allocator<double>(&m_pool)),
      m_upper(std::less<double>(), pool_allocator<double>(&m_pool))
{
    set_name(tr("median"));
}

median::~median()
{
    prepare_deleting();
}

double median::get_value() const
{
    if (m_lower.empty())
        return 0.0;
    const double low = *m_lower.rbegin();
    if (m_lower.size() != m_upper.size())
        return low;
    return (low + *m_upper.begin()) / 2;
}

void median::add_value(double value)
{
    // A NaN has no place in an ordering; it would break the sets' invariants.
    if (std::isnan(value))
        return;
    if (m_lower.empty() || value <= *m_lower.rbegin())
        m_lower.insert(value);
    else
        m_upper.insert(value);
    balance();
}

void median::remove_value(double value)
{
    if (std::isnan(value))
        return;
    if (auto it = m_lower.lower_bound(value); it != m_lower.end() && *it == value)
        m_lower.erase(it);
    else if (auto up = m_upper.lower_bound(value); up != m_upper.end() && *up == value)
        m_upper.erase(up);
    balance();
}

void median::balance()
{
    // Nodes move between the halves as they are; both share the pool.
    while (m_lower.size() < m_upper.size())
        m_lower.insert(m_upper.extract(m_upper.begin()));
    while (m_lower.size() >= m_upper.size() + 2)
        m_upper.insert(m_lower.extract(std::prev(m_lower.end())));
}

void median::reset_time()
{
    m_lower.clear();
    m_upper.clear();
    data::reset_time();
    m_pool.trim(4 * std::size_t(values_size()) + 64);
}

} // namespace kvr::math::moving
