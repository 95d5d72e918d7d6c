/*
 * Publishes the window's largest sample; m_queue is kept between calculations, so set_time() must
 * empty it when the window changes. The derived min shares that queue.
 */
#include "kvr_math/instant_max.h"

#include "window_extreme.h"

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

void max::calculate()
{
    set_value(detail::window_extreme<true>(window().data(), window().size(), m_queue));
}

void max::set_time()
{
    m_queue.clear();
    m_queue.trim(window().size());
}

} // namespace kvr::math::instant
