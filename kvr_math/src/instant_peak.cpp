/*
 * Reports half the distance between the window's minimum and maximum: for -1 and 3 the midpoint is
 * 1 and both distances are 2.
 */
#include "kvr_math/instant_peak.h"

#include <algorithm>
#include <cmath>

namespace kvr::math::instant {

peak::peak(kvr::analog_data* source, const QJsonObject& config) : offset(source, config)
{
    if (config.value(QStringLiteral("name")).toString().isEmpty())
        set_name(tr("peak"));
}

peak::~peak()
{
    prepare_deleting();
}

double peak::combine(double a, double b) const
{
    const double o = (a + b) / 2;
    return std::max(std::abs(o - b), std::abs(o - a));
}

} // namespace kvr::math::instant
