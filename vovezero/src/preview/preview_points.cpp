/*
 * Turns preview replies into point lists for plotting, time against value for signals and
 * frequency against amplitude for spectra. Both conversions unwrap the reply first and are all or
 * nothing: a failed reply, an unexpected shape or one bad number gives an empty list, not a
 * partial curve.
 */
#include "preview/preview_points.h"

#include <QJsonArray>

#include <cmath>

namespace {

// The reply's data object, as the UI takes it: "data", or the reply itself.
QJsonObject previewData(const QJsonObject& reply)
{
    // A missing or non-boolean "ok" counts as failure.
    if (!reply.value(QLatin1String("ok")).toBool(false))
        return {};
    const QJsonValue data = reply.value(QLatin1String("data"));
    return data.isObject() ? data.toObject() : QJsonObject();
}

bool finiteNumber(const QJsonValue& value)
{
    return value.isDouble() && std::isfinite(value.toDouble());
}

} // namespace

QList<QPointF> PreviewPoints::ofSignal(const QJsonObject& reply)
{
    const QJsonValue points = previewData(reply).value(QLatin1String("points"));
    if (!points.isArray())
        return {};
    const QJsonArray list = points.toArray();
    QList<QPointF> out;
    out.reserve(list.size());
    for (const QJsonValue& element : list) {
        // Only {index, time, value} points, all numbers; x and y would win.
        const QJsonObject point = element.toObject();
        // toObject() yields an empty object for other types, so the element itself is tested as
        // well.
        if (!element.isObject() || point.contains(QLatin1String("x")) || point.contains(QLatin1String("y")))
            return {};
        const QJsonValue time = point.value(QLatin1String("time"));
        const QJsonValue value = point.value(QLatin1String("value"));
        if (!finiteNumber(time) || !finiteNumber(value))
            return {};
        out.append(QPointF(time.toDouble(), value.toDouble()));
    }
    return out;
}

QList<QPointF> PreviewPoints::ofSpectrum(const QJsonObject& reply)
{
    const QJsonObject data = previewData(reply);
    // Point lists of other shapes come first in the UI's conversion.
    for (const QLatin1String key : {QLatin1String("points"), QLatin1String("bins")}) {
        if (data.contains(key))
            return {};
    }
    const QJsonValue frequencies = data.value(QLatin1String("frequencies"));
    const QJsonValue amplitudes = data.value(QLatin1String("amplitudes"));
    if (!frequencies.isArray() || !amplitudes.isArray())
        return {};
    const QJsonArray xs = frequencies.toArray();
    const QJsonArray ys = amplitudes.toArray();
    // Pairs are matched by position; with 5 frequencies and 4 amplitudes, the fifth frequency is
    // dropped.
    const qsizetype n = std::min(xs.size(), ys.size());
    QList<QPointF> out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QJsonValue x = xs.at(i);
        const QJsonValue y = ys.at(i);
        if (!finiteNumber(x) || !finiteNumber(y))
            return {};
        out.append(QPointF(x.toDouble(), y.toDouble()));
    }
    return out;
}
