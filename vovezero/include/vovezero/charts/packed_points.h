#pragma once

// The packed form of a series of points from its producer to a chart item: a
// QList<QPointF> of (x, y) in data units, implicitly shared and never written
// after it was handed out. Script sees it as a read-only sequence of points
// (length, [i].x, [i].y) and passes it on as it is; C++ takes the same list
// back without a copy, and the address of its data with its length is its
// identity, as the identity of a script array is. A PackedSpectrumPoints value
// (an opaque wrapper of such a list) is read the same way.
//
// Threads. Pure functions, any thread; the QJSValue forms only on the thread
// of the value's engine.

#include <QJSValue>
#include <QList>
#include <QPointF>
#include <QVariant>

#include <optional>

class PackedPoints
{
public:
    // The list a value carries, shared; nothing for a script array or any
    // other value. A script array costs no conversion here.
    static std::optional<QList<QPointF>> fromScript(const QJSValue& value);
    static std::optional<QList<QPointF>> fromVariant(const QVariant& value);

    // The value that hands the list to script.
    static QVariant toVariant(QList<QPointF> points) { return QVariant::fromValue(std::move(points)); }

    // Both lists are the same shared data.
    static bool same(const QList<QPointF>& a, const QList<QPointF>& b)
    {
        return a.size() == b.size() && a.constData() == b.constData();
    }
};
