#pragma once

// A polyline prepared for drawing, in normalised plot coordinates: (0, 0) is
// the top left and (1, 1) the bottom right of the plot. Every coordinate is
// finite. The list is never written after it was handed out, so its copies may
// be read from the render thread, and the address of its data identifies it.

#include <QList>
#include <QMetaType>
#include <QPointF>

struct PreparedSpectrumPath
{
    QList<QPointF> points;
};

Q_DECLARE_METATYPE(PreparedSpectrumPath)
