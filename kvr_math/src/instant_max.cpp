#include "kvr_math/instant_max.h"

namespace kvr::math::instant {

max::max(kvr::analog_data* source, const QJsonObject& config) : value(source, config)
{
    if (name().isEmpty())
        set_name(tr("max"));
}

max::~max()
{
    prepare_deleting();
}

void max::before_copying_data(iterator first, iterator last)
{
    // Samples numbered below counter - N + h leave with this chunk.
    const quint64 limit = m_counter + quint64(last - first);
    const quint64 n = quint64(window().size());
    while (!m_queue.empty() && m_queue.front().index + n < limit)
        m_queue.pop_front();
}

void max::after_copying_data(iterator first, iterator last)
{
    for (; first != last; ++first) {
        const double x = *first;
        while (!m_queue.empty() && m_queue.back().value <= x)
            m_queue.pop_back();
        m_queue.push_back({m_counter++, x});
    }
}

void max::calculate()
{
    set_value(m_queue.empty() ? 0.0 : m_queue.front().value);
}

void max::set_time()
{
    m_queue.clear();
    m_queue.trim(window().size());
    m_counter = 0;
}

} // namespace kvr::math::instant
