#include "kvr_math/instant_min.h"

namespace kvr::math::instant {

min::min(kvr::analog_data* source, const QJsonObject& config) : max(source, config)
{
    // max named the measure "max" when no name was configured.
    if (config.value(QStringLiteral("name")).toString().isEmpty())
        set_name(tr("min"));
}

min::~min()
{
    prepare_deleting();
}

void min::after_copying_data(iterator first, iterator last)
{
    for (; first != last; ++first) {
        const double x = *first;
        while (!m_queue.empty() && m_queue.back().value >= x)
            m_queue.pop_back();
        m_queue.push_back({m_counter++, x});
    }
}

void min::calculate()
{
    set_value(m_queue.empty() ? 0.0 : m_queue.front().value);
}

} // namespace kvr::math::instant
