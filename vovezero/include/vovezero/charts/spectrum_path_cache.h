#pragma once

// SpectrumPathCache: turns a script array of {x, y} points, or a packed series
// (PackedPoints), into a short polyline for a view, a point budget and a linear
// or logarithmic x-axis, and keeps every array it has read so that zooming and
// panning over the same data repeat only the selection.
//
// A script array is read once per array object and length; a packed list is
// taken as it is (shared, not copied), once per list data and length. An entry whose x values
// are finite and never decrease, with at least treeMinimumPoints points, gets a
// min/max tree over blocks of 64 points and the extremes of each run of 16
// points, each with its y values, so that the extremes of any index range cost
// at most 62 point folds, 6 run merges and two node merges per tree level, and
// read the points only near the range's ends.
// Entries leave first in, first out, beyond 128 entries. The copies of script
// arrays are bounded by 2,000,000 points (an array above that is read for the
// call and not kept); a packed list costs the cache only its index, so packed
// entries of any size are kept up to 64,000,000 shared points. Each bound
// evicts the oldest entries of its own kind.
//
// Threads. GUI thread only: the object takes no locks. The point lists it
// hands out are never written again and may be read from any thread.

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QVariantMap>

#include <limits>

class SpectrumPathCache : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxEntries = 128;
    static constexpr qint64 maxCachedPoints = 2000000;
    static constexpr qint64 maxAdmittedPoints = 2000000;
    static constexpr qint64 maxSharedPoints = 64000000;
    static constexpr qint64 treeMinimumPoints = 4096;
    static constexpr qint64 blockSize = 64;
    static constexpr qint64 runSize = 16;
    static constexpr int minBudget = 6;
    static constexpr int maxBudget = 8192;

    // Indices of the smallest and the largest finite y of a range, -1 for none.
    struct Extrema
    {
        qint64 minIndex = -1;
        qint64 maxIndex = -1;
    };

    // The y values of a node's extremes: +inf and -inf for none.
    struct ExtremaValues
    {
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
    };

    // The extremes of one run of runSize points with their y values.
    struct Run
    {
        qint32 minIndex = -1;
        qint32 maxIndex = -1;
        ExtremaValues values;
    };

    // One converted source array.
    struct Entry
    {
        QJSValue source;                 // keeps the array alive; undefined for a packed list
        qint64 length = 0;               // its length when read
        QList<QPointF> points;           // every element, non-finite values included
        bool packed = false;             // points is the shared list of a packed series
        bool monotonicX = true;          // every x finite and never smaller than the one before
        QList<Extrema> nodes;            // 2 * leafCount nodes; node 0 unused; empty without tree
        qint64 leafCount = 0;            // a power of two, 0 without tree
        QList<ExtremaValues> nodeValues; // of each node; empty without tree
        QList<Run> runs;                 // of each run of runSize points; empty without tree

        // Folds point index into ex; ties go to the lower index.
        void include(Extrema& ex, qint64 index) const;
        void merge(Extrema& ex, const Extrema& other) const;
        // include of every index of [from, to), 0 <= from <= to <= size.
        void foldRun(Extrema& ex, qint64 from, qint64 to) const;
        // Extremes of y over [from, to); (-1, -1) for an empty or invalid range.
        Extrema query(qint64 from, qint64 to) const;
        void buildIndex();
    };

    explicit SpectrumPathCache(QObject* parent = nullptr);
    ~SpectrumPathCache() override;

    // {"count": int, "peak": QPointF, "path": PreparedSpectrumPath}. source is a
    // script array of {x, y} or a packed series.
    Q_INVOKABLE QVariantMap prepare(const QJSValue& source, const QRectF& bounds, int pointBudget,
                                    bool logarithmicX);
    // Drops every entry whose source is not one of the elements of the array
    // sources; anything but an array lists nothing. Only the elements the array
    // holds are visited, so a sparse array of any length costs its elements.
    Q_INVOKABLE void retainSources(const QJSValue& sources);

    const QList<Entry>& entries() const { return m_entries; }
    qint64 totalPoints() const { return m_totalPoints; }

private:
    QVariantMap preparePacked(const QList<QPointF>& points, const QRectF& bounds, int pointBudget,
                              bool logarithmicX);
    // Caches entry, evicting the oldest, unless it is too large; returns the
    // cached entry, or &entry when it was not taken.
    const Entry* admit(Entry& entry);

    void removeEntry(qsizetype index);

    QList<Entry> m_entries;
    qint64 m_totalPoints = 0;
    qint64 m_sharedPoints = 0; // of the packed entries
};
