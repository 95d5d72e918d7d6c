/*
 * Turns the minimum and maximum that peak_to_peak pairs up into their midpoint, so -1 and 3 give
 * 1.
 */
#include "kvr_math/instant_offset.h"

namespace kvr::math::instant {

offset::offset(kvr::analog_data* source, const QJsonObject& config) : peak_to_peak(source, config)
{
    if (config.value(QStringLiteral("name")).toString().isEmpty())
        set_name(tr("offset"));
}

offset::~offset()
{
    prepare_deleting();
}

double offset::combine(double a, double b) const
{
    return (a + b) / 2;
}

} // namespace kvr::math::instant
