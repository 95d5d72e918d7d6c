#pragma once

// TrendPackedLists: the numbers behind the last script lists of a trend that
// C++ made or was told of (the times of a metric's points, a day layout's
// offsets), so that the layout or the chart item handed such a list reads
// its numbers packed instead of element by element. A list is marked with
// the id of its numbers in a member that is not enumerable (`markerName`,
// set by the engine's owner of the list); a marked list whose length is not
// that of its numbers is read as any other. The lists are the trend's, never
// changed after they were handed out. The last `capacity` lists are kept.
//
// Threads. GUI thread only.

#include <QJSValue>
#include <QList>
#include <QString>

namespace vovezero::charts {

class TrendPackedLists
{
public:
    static constexpr int capacity = 16;

    static const QString& markerName();
    // Keeps the numbers and answers their id.
    static double remember(QList<double> numbers);
    // The numbers of a marked list, or null.
    static const QList<double>* find(const QJSValue& list);
};

} // namespace vovezero::charts
