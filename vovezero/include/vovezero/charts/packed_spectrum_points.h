#pragma once

// Spectrum points made in C++ (previews, result reads, the live spectrum),
// handed to SpectrumPathCache::prepare as an opaque value
// (QVariant::fromValue(PackedSpectrumPoints{...}), which scripts pass on
// untouched) so that the cache takes the list as it is, without one script
// object per point. The list is shared, never copied: the cache keeps a
// reference, and the address of its data with its length identifies it, as
// the identity of a script array does.

#include <QList>
#include <QMetaType>
#include <QPointF>

struct PackedSpectrumPoints
{
    QList<QPointF> points;
};

Q_DECLARE_METATYPE(PackedSpectrumPoints)
