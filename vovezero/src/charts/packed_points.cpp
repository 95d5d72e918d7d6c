#include "vovezero/charts/packed_points.h"

#include "vovezero/charts/packed_spectrum_points.h"

std::optional<QList<QPointF>> PackedPoints::fromVariant(const QVariant& value)
{
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QList<QPointF>>())
        return *static_cast<const QList<QPointF>*>(value.constData());
    if (type == QMetaType::fromType<PackedSpectrumPoints>())
        return static_cast<const PackedSpectrumPoints*>(value.constData())->points;
    return std::nullopt;
}

std::optional<QList<QPointF>> PackedPoints::fromScript(const QJSValue& value)
{
    // Retained, a script object converts to itself at no cost; a sequence
    // gives the list it wraps, shared.
    if (!value.isObject() && !value.isVariant())
        return std::nullopt;
    if (value.isArray() || value.isQObject() || value.isCallable())
        return std::nullopt;
    return fromVariant(value.toVariant(QJSValue::RetainJSObjects));
}
