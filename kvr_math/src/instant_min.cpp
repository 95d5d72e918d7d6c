#include "kvr_math/instant_min.h"

#include "window_extreme.h"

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

void min::calculate()
{
    set_value(detail::window_extreme<false>(window().data(), window().size(), m_queue));
}

} // namespace kvr::math::instant
