#pragma once

// The points of a preview reply, packed (PackedPoints) on the building thread,
// so that the UI draws them without turning the reply's JSON into points
// itself: a signal reply's "points" as (time, value), a spectrum reply's
// "frequencies" and "amplitudes" paired. They are the points the UI's own
// conversion of the reply gives (KvrdAdapter's signalPreviewPoints and
// spectrumPreviewPoints); for any reply of another shape (a failure, other
// members, a value that is not a number) the list is empty and the UI
// converts the reply as before.
//
// Threads. Pure functions; any thread.

#include <QJsonObject>
#include <QList>
#include <QPointF>

class PreviewPoints
{
public:
    static QList<QPointF> ofSignal(const QJsonObject& reply);
    static QList<QPointF> ofSpectrum(const QJsonObject& reply);
};
