#pragma once

#include <kvr_core/analog_data.h>

#include <QDomElement>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <cmath>
#include <limits>
#include <vector>

// What the integrating and the differentiating channel share: the stage
// count's descriptor entry, its parsing and the exchange of the stage state.
namespace kvr::math::detail {

inline QJsonObject taps_entry(int taps, const QString& label)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("double")},
                       {QStringLiteral("value"), taps},
                       {QStringLiteral("min"), 1},
                       {QStringLiteral("max"), 100},
                       {QStringLiteral("prec"), 0},
                       {QStringLiteral("label"), label}};
}

// A stage count given as a number, truncated; 0 (which every setter ignores)
// for a value that is not a finite number inside the int range.
inline int taps_from_variant(const QVariant& value)
{
    const double v = std::trunc(value.toDouble());
    if (!std::isfinite(v) || v < double(std::numeric_limits<int>::min()) ||
        v > double(std::numeric_limits<int>::max()))
        return 0;
    return int(v);
}

// The "taps" attribute, "1" when missing; 0 for text that is not an int.
inline int taps_attribute(const QDomElement& element)
{
    return element.attribute(QStringLiteral("taps"), QStringLiteral("1")).toInt();
}

// Replaces stages by count zeros. The new state is allocated before and the
// old one freed after the hold of the device lock, which covers only the exchange.
inline void rebuild_stages(const kvr::analog_data* channel, std::vector<double>& stages, int count)
{
    std::vector<double> fresh(std::size_t(count), 0.0);
    kvr::analog_data::device_lock lock(channel);
    stages.swap(fresh);
}

// The time step of a block, or 0 when the rate is not positive and finite.
inline double time_step(double rate)
{
    return std::isfinite(rate) && rate > 0 ? 1.0 / rate : 0.0;
}

} // namespace kvr::math::detail
