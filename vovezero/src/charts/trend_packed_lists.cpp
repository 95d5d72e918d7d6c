/*
 * Keeps recent number lists on the native side, so that a script array carrying an id can be
 * matched to its numbers without reading its elements. remember hands out the id and find reads it
 * back from the array's marker property, both using one static store.
 */
#include "vovezero/charts/trend_packed_lists.h"

#include <deque>

namespace vovezero::charts {

namespace {

struct Entry
{
    double id = 0;
    QList<double> numbers;
};

struct Kept
{
    std::deque<Entry> entries;
    double lastId = 0;
};

Kept& kept()
{
    static Kept lists;
    return lists;
}

} // namespace

const QString& TrendPackedLists::markerName()
{
    static const QString name = QStringLiteral("__trendPackedList");
    return name;
}

double TrendPackedLists::remember(QList<double> numbers)
{
    Kept& k = kept();
    k.lastId += 1;
    k.entries.push_back(Entry{k.lastId, std::move(numbers)});
    // Evicting an entry ends the life of any pointer find returned for it.
    while (k.entries.size() > std::size_t(capacity))
        k.entries.pop_front();
    return k.lastId;
}

const QList<double>* TrendPackedLists::find(const QJSValue& list)
{
    if (!list.isArray())
        return nullptr;
    const QJSValue marker = list.property(markerName());
    if (!marker.isNumber())
        return nullptr;
    const double id = marker.toNumber();
    for (auto it = kept().entries.rbegin(); it != kept().entries.rend(); ++it) {
        if (it->id != id)
            continue;
        // An array whose length has changed no longer matches its stored numbers.
        if (list.property(QStringLiteral("length")).toUInt() != quint32(it->numbers.size()))
            return nullptr;
        return &it->numbers;
    }
    return nullptr;
}

} // namespace vovezero::charts
