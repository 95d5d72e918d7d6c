/*
 * Turns a series of points into a normalised path of limited length for one view, and caches the
 * series so that later views of it cost less. prepare() looks for an entry matching the packed
 * list or script array; failing that it builds one and passes it to admit(), which indexes it and
 * evicts older entries. select() then thins the series, by extremes per column where x never
 * decreases and by outline buckets otherwise, and PathWriter maps the chosen points. Extremes are
 * point indices, with -1 for none and ties going to the lowest index.
 */
#include "vovezero/charts/spectrum_path_cache.h"

#include "vovezero/charts/packed_points.h"
#include "vovezero/charts/prepared_spectrum_path.h"

#include <QJSValueIterator>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr double minimumSpan = 1e-9;
// A run's extremes hold their indices in 32 bits.
static_assert(SpectrumPathCache::maxSharedPoints < std::numeric_limits<qint32>::max() &&
              SpectrumPathCache::maxAdmittedPoints < std::numeric_limits<qint32>::max());

// The running extremes of a fold in index order, in registers: a strict
// comparison keeps the first of equal values, the lowest index, as the tie
// rule asks, and the choices compile to selects rather than branches whose
// outcome the values decide.
struct Running
{
    static constexpr double inf = std::numeric_limits<double>::infinity();

    qint64 lo = -1;
    qint64 hi = -1;
    double low = inf;
    double high = -inf;

    // A part folded before: (-1, +inf) and (-1, -inf) when it has no finite y.
    void take(qint64 minIndex, double minY, qint64 maxIndex, double maxY)
    {
        const bool lower = minY < low;
        const bool higher = maxY > high;
        lo = lower ? minIndex : lo;
        low = lower ? minY : low;
        hi = higher ? maxIndex : hi;
        high = higher ? maxY : high;
    }
    // A NaN compares false and an infinity never counts.
    void point(qint64 index, double y)
    {
        // Only -inf needs its own test here: +inf is never below low, which starts at +inf. The
        // test for high mirrors this.
        const bool lower = y < low && y != -inf;
        const bool higher = y > high && y != inf;
        lo = lower ? index : lo;
        low = lower ? y : low;
        hi = higher ? index : hi;
        high = higher ? y : high;
    }
    void points(const QPointF* p, qint64 from, qint64 to)
    {
        for (qint64 i = from; i < to; ++i)
            point(i, p[i].y());
    }
};
constexpr double maxSourceLength = 2147483647.0;

QVariantMap emptyResult()
{
    return {
        {QStringLiteral("count"), 0},
        {QStringLiteral("peak"), QPointF(0, 0)},
        {QStringLiteral("path"), QVariant::fromValue(PreparedSpectrumPath{})},
    };
}

bool finitePoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The far edges are tested as well, because two finite numbers can add up to infinity. Zero width
// or height passes, as PathWriter puts a floor under the spans; a logarithmic view has to start
// above zero.
bool usableView(const QRectF& bounds, bool logarithmicX)
{
    const double x0 = bounds.x();
    const double y0 = bounds.y();
    const double w = bounds.width();
    const double h = bounds.height();
    for (const double v : {x0, y0, w, h, x0 + w, y0 + h}) {
        if (!std::isfinite(v))
            return false;
    }
    return w >= 0 && h >= 0 && !(logarithmicX && x0 <= 0);
}

// The packed list a script value carries (a shared copy), or nothing.
std::optional<QList<QPointF>> packedPoints(const QJSValue& value)
{
    return PackedPoints::fromScript(value);
}

// Equal neighbours are allowed. A single x that is not finite makes the series count as unordered,
// because the binary searches in selectOrdered() rely on sorted x; y is not looked at.
bool monotonic(const QList<QPointF>& points)
{
    double lastX = -std::numeric_limits<double>::infinity();
    for (const QPointF& p : points) {
        if (!std::isfinite(p.x()) || p.x() < lastX)
            return false;
        lastX = p.x();
    }
    return true;
}

// Maps source points into the normalised plot and appends the usable ones.
class PathWriter
{
public:
    // The points are held by reference, so the list has to outlive the writer. With a logarithmic
    // axis the origin and span are in decades: a view from 10 to 1000 has origin 1 and span 2,
    // which puts x = 100 at 0.5.
    PathWriter(const QList<QPointF>& points, const QRectF& bounds, bool logarithmicX, qsizetype reserve)
        : m_points(points), m_logarithmic(logarithmicX), m_y0(bounds.y()),
          m_spanY(std::max(bounds.height(), minimumSpan))
    {
        const double x0 = bounds.x();
        const double x1 = x0 + bounds.width();
        m_x0 = logarithmicX ? std::log10(x0) : x0;
        m_spanX = std::max(logarithmicX ? std::log10(x1) - m_x0 : x1 - x0, minimumSpan);
        m_out.reserve(reserve);
    }

    void put(qint64 index)
    {
        const QPointF& p = m_points[index];
        if (!finitePoint(p) || (m_logarithmic && p.x() <= 0))
            return;
        const double x = m_logarithmic ? std::log10(p.x()) : p.x();
        // y is turned over, so the top of the view is 0 and the bottom 1: with y from 0 to 100, a
        // value of 25 lands at 0.75. Points outside the view fall outside 0 to 1 and are not
        // clipped.
        const QPointF n((x - m_x0) / m_spanX, 1.0 - (p.y() - m_y0) / m_spanY);
        // Finite input can still overflow when divided by a span as small as minimumSpan.
        if (finitePoint(n))
            m_out.append(n);
    }

    // The peak is the highest source value, which is the smallest y after the turn, among the
    // points written; the first of equals is kept. The list is moved into the result, so count and
    // peak are taken beforehand and the writer is spent afterwards.
    QVariantMap result()
    {
        QPointF peak(0, 0);
        if (!m_out.isEmpty()) {
            peak = m_out.constFirst();
            for (const QPointF& p : std::as_const(m_out)) {
                if (p.y() < peak.y())
                    peak = p;
            }
        }
        const int count = int(m_out.size());
        return {
            {QStringLiteral("count"), count},
            {QStringLiteral("peak"), peak},
            {QStringLiteral("path"), QVariant::fromValue(PreparedSpectrumPath{std::move(m_out)})},
        };
    }

private:
    const QList<QPointF>& m_points;
    bool m_logarithmic;
    double m_x0 = 0;
    double m_spanX = 1;
    double m_y0;
    double m_spanY;
    QList<QPointF> m_out;
};

// Reads the script array once into plain points, so later views need no script access. A missing x
// or y becomes NaN: a NaN x clears monotonicX for good, while a NaN y stays in the list and is
// passed over later. The list keeps one point per index, so positions match the source.
SpectrumPathCache::Entry convert(const QJSValue& source, qint64 length)
{
    SpectrumPathCache::Entry entry;
    entry.source = source;
    entry.length = length;
    // An array-like object may claim any length; the list grows past this.
    entry.points.reserve(std::min<qint64>(length, SpectrumPathCache::maxAdmittedPoints + 1));
    const QString xKey = QStringLiteral("x");
    const QString yKey = QStringLiteral("y");
    double lastX = -std::numeric_limits<double>::infinity();
    for (qint64 i = 0; i < length; ++i) {
        const QJSValue element = source.property(quint32(i));
        const double x = element.property(xKey).toNumber();
        const double y = element.property(yKey).toNumber();
        entry.points.append(QPointF(x, y));
        if (entry.monotonicX) {
            if (!std::isfinite(x) || x < lastX)
                entry.monotonicX = false;
            else
                lastX = x;
        }
    }
    return entry;
}

// Columns over the viewed index range, each giving its lowest and highest point.
void selectOrdered(const SpectrumPathCache::Entry& entry, const QRectF& bounds, int budget, PathWriter& out)
{
    const QList<QPointF>& points = entry.points;
    const double x0 = bounds.x();
    const double x1 = x0 + bounds.width();
    const auto lb = std::lower_bound(points.cbegin(), points.cend(), x0,
                                     [](const QPointF& p, double x) { return p.x() < x; });
    const auto ub = std::upper_bound(points.cbegin(), points.cend(), x1,
                                     [](double x, const QPointF& p) { return x < p.x(); });
    // The range is widened by one point on each side, so the line can run across the edges of the
    // view instead of starting at the first point inside.
    const qint64 start = std::max<qint64>(lb - points.cbegin() - 1, 0);
    const qint64 end = std::min<qint64>(ub - points.cbegin() + 1, points.size());
    if (end - start <= budget) {
        for (qint64 i = start; i < end; ++i)
            out.put(i);
        return;
    }
    // Each column yields two points at most, so the budget holds. With a budget of 4 and ten
    // points from index 0, the two columns are [0, 5) and [5, 10); neighbours share their
    // boundary, so no point is missed or counted twice.
    const qint64 columns = budget / 2;
    const qint64 c = end - start;
    for (qint64 k = 0; k < columns; ++k) {
        const SpectrumPathCache::Extrema ex =
            entry.query(start + k * c / columns, start + (k + 1) * c / columns);
        if (ex.minIndex < 0)
            continue;
        // The lower index goes first, whichever extreme it is, to keep the path in source order. A
        // flat column has one index for both and is written once.
        out.put(std::min(ex.minIndex, ex.maxIndex));
        if (ex.minIndex != ex.maxIndex)
            out.put(std::max(ex.minIndex, ex.maxIndex));
    }
}

// Buckets over the whole array, each giving the points of its smallest and
// largest x and y, so that an unordered series keeps its outline.
void selectUnordered(const QList<QPointF>& points, int budget, PathWriter& out)
{
    const qint64 n = points.size();
    if (budget >= n) {
        for (qint64 i = 0; i < n; ++i)
            out.put(i);
        return;
    }
    out.put(0);
    qint64 last = 0;
    // Two points are set aside for the ends and four for each bucket: a budget of 10 gives 2
    // buckets and at most 10 points. Below 10 there is a single bucket, with up to 6 points.
    const qint64 columns = budget >= 10 ? (budget - 2) / 4 : 1;
    for (qint64 k = 0; k < columns; ++k) {
        const qint64 from = k * n / columns;
        const qint64 to = (k + 1) * n / columns;
        std::array<qint64, 4> found{-1, -1, -1, -1}; // min x, max x, min y, max y
        for (qint64 i = from; i < to; ++i) {
            const QPointF& p = points[i];
            if (!finitePoint(p))
                continue;
            if (found[0] < 0 || p.x() < points[found[0]].x())
                found[0] = i;
            if (found[1] < 0 || p.x() > points[found[1]].x())
                found[1] = i;
            if (found[2] < 0 || p.y() < points[found[2]].y())
                found[2] = i;
            if (found[3] < 0 || p.y() > points[found[3]].y())
                found[3] = i;
        }
        // Sorting restores source order within the bucket. The test against last then drops
        // repeats, the -1 of a bucket without finite points, and index 0, which is already
        // written: 7, 3, 3, 9 gives 3, 7, 9.
        std::sort(found.begin(), found.end());
        for (const qint64 i : found) {
            if (i > last) {
                out.put(i);
                last = i;
            }
        }
    }
    if (last != n - 1)
        out.put(n - 1);
}

} // namespace

// Indices may be offered in any order, since a tie is settled by comparing them. A negative index
// or a y that is not finite leaves the extremes alone.
void SpectrumPathCache::Entry::include(Extrema& ex, qint64 index) const
{
    if (index < 0)
        return;
    const double y = points[index].y();
    if (!std::isfinite(y))
        return;
    if (ex.minIndex < 0) {
        ex.minIndex = index;
    } else {
        const double m = points[ex.minIndex].y();
        if (y < m || (y == m && index < ex.minIndex))
            ex.minIndex = index;
    }
    if (ex.maxIndex < 0) {
        ex.maxIndex = index;
    } else {
        const double m = points[ex.maxIndex].y();
        if (y > m || (y == m && index < ex.maxIndex))
            ex.maxIndex = index;
    }
}

// The same as including every index of [from, to), with the running extremes
// kept in registers; the tie rule makes the order of folding irrelevant.
void SpectrumPathCache::Entry::foldRun(Extrema& ex, qint64 from, qint64 to) const
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    qint64 lo = ex.minIndex;
    qint64 hi = ex.maxIndex;
    double low = lo >= 0 ? points[lo].y() : inf;
    double high = hi >= 0 ? points[hi].y() : -inf;
    const QPointF* p = points.constData();
    for (qint64 i = from; i < to; ++i) {
        const double y = p[i].y();
        if (!std::isfinite(y))
            continue;
        if (lo < 0 || y < low || (y == low && i < lo)) {
            lo = i;
            low = y;
        }
        if (hi < 0 || y > high || (y == high && i < hi)) {
            hi = i;
            high = y;
        }
    }
    ex.minIndex = lo;
    ex.maxIndex = hi;
}

void SpectrumPathCache::Entry::merge(Extrema& ex, const Extrema& other) const
{
    include(ex, other.minIndex);
    include(ex, other.maxIndex);
}

// An empty or out-of-range request gives -1 for both indices, as does a range without a finite y.
// Without a tree each point is read. With one, only the ragged ends are read as points or runs:
// for a block size of 100, [250, 620) is points 250 to 299, blocks 3 to 5, then points 600 to 619.
SpectrumPathCache::Extrema SpectrumPathCache::Entry::query(qint64 from, qint64 to) const
{
    Extrema ex;
    if (from < 0 || from >= to || to > points.size())
        return ex;
    if (nodes.isEmpty()) {
        foldRun(ex, from, to);
        return ex;
    }
    const QPointF* p = points.constData();
    Running run;
    // The points of [a, b), through the runs wholly inside.
    const auto span = [&](qint64 a, qint64 b) {
        // From two run lengths upwards, head cannot pass tail, whatever the alignment of a and b.
        // Shorter spans are read directly.
        if (b - a < 2 * runSize) {
            run.points(p, a, b);
            return;
        }
        const qint64 head = (a + runSize - 1) / runSize * runSize;
        const qint64 tail = b / runSize * runSize;
        run.points(p, a, head);
        for (qint64 r = head / runSize; r < tail / runSize; ++r) {
            const Run& x = runs[r];
            run.take(x.minIndex, x.values.low, x.maxIndex, x.values.high);
        }
        run.points(p, tail, b);
    };
    const auto takeNode = [&](qint64 n) {
        run.take(nodes[n].minIndex, nodeValues[n].low, nodes[n].maxIndex, nodeValues[n].high);
    };
    // Everything is folded in index order: the points and runs before the
    // first whole block, the tree's nodes over the whole blocks from left to
    // right, then the points and runs after the last.
    const qint64 head = std::min(to, (from + blockSize - 1) / blockSize * blockSize);
    const qint64 tail = std::max(head, to / blockSize * blockSize);
    span(from, head);
    qint64 l = leafCount + head / blockSize;
    qint64 r = leafCount + tail / blockSize;
    // The right-hand nodes come from right to left: kept, then folded back.
    qint64 right[2 * 64];
    int rights = 0;
    // An odd l is a right child whose parent would reach back before the range, so it is taken
    // itself; an odd r likewise leaves a left child behind it. With 8 leaves and blocks 1 to 6, l
    // = 9 and r = 15 take nodes 9 and 5 from the left and keep 14 and 6, which are folded as 6,
    // 14.
    while (l < r) {
        if (l & 1)
            takeNode(l++);
        if (r & 1)
            right[rights++] = --r;
        l >>= 1;
        r >>= 1;
    }
    while (rights > 0)
        takeNode(right[--rights]);
    span(tail, to);
    ex.minIndex = run.lo;
    ex.maxIndex = run.hi;
    return ex;
}

// Builds extremes per run, then per block, then up a binary tree. When the series is unordered or
// short, nodes stays empty, which is the sign for query() to read the points directly.
void SpectrumPathCache::Entry::buildIndex()
{
    nodes.clear();
    nodeValues.clear();
    runs.clear();
    leafCount = 0;
    if (!monotonicX || points.size() < treeMinimumPoints)
        return;
    // Read through constData(): a packed list stays shared with its source.
    const QPointF* p = points.constData();
    const qint64 size = points.size();
    const qint64 runCount = (size + runSize - 1) / runSize;
    runs.resize(runCount);
    for (qint64 r = 0; r < runCount; ++r) {
        Running run;
        run.points(p, r * runSize, std::min(size, (r + 1) * runSize));
        runs[r] = {qint32(run.lo), qint32(run.hi), {run.low, run.high}};
    }
    const qint64 blocks = (size + blockSize - 1) / blockSize;
    // The leaf count is a power of two, so the children of node n are 2n and 2n + 1 and the root
    // is node 1. Five blocks give 8 leaves: node 0 is unused, nodes 8 to 12 hold the blocks, and
    // 13 to 15 keep their default fill.
    qint64 leaves = 2;
    while (leaves < blocks)
        leaves *= 2;
    leafCount = leaves;
    nodes.fill(Extrema{}, 2 * leaves);
    nodeValues.fill(ExtremaValues{}, 2 * leaves);
    const auto store = [&](qint64 n, const Running& run) {
        nodes[n] = {run.lo, run.hi};
        nodeValues[n] = {run.low, run.high};
    };
    // blockSize has to be a whole multiple of runSize; otherwise the leaves would cover other
    // points than query() takes them for.
    constexpr qint64 runsPerBlock = blockSize / runSize;
    for (qint64 b = 0; b < blocks; ++b) {
        Running run;
        for (qint64 r = b * runsPerBlock; r < std::min(runCount, (b + 1) * runsPerBlock); ++r)
            run.take(runs[r].minIndex, runs[r].values.low, runs[r].maxIndex, runs[r].values.high);
        store(leaves + b, run);
    }
    // Going downwards makes both children ready before their parent. The left child is folded
    // first to keep index order for ties.
    for (qint64 j = leaves - 1; j >= 1; --j) {
        Running run;
        for (const qint64 child : {2 * j, 2 * j + 1})
            run.take(nodes[child].minIndex, nodeValues[child].low, nodes[child].maxIndex,
                     nodeValues[child].high);
        store(j, run);
    }
}

QVariantMap select(const SpectrumPathCache::Entry& entry, const QRectF& bounds, int pointBudget,
                   bool logarithmicX)
{
    const int budget = std::clamp(pointBudget, SpectrumPathCache::minBudget, SpectrumPathCache::maxBudget);
    PathWriter out(entry.points, bounds, logarithmicX, std::min<qsizetype>(budget, entry.points.size()));
    if (entry.monotonicX)
        selectOrdered(entry, bounds, budget, out);
    else
        selectUnordered(entry.points, budget, out);
    return out.result();
}

SpectrumPathCache::SpectrumPathCache(QObject* parent) : QObject(parent) {}

SpectrumPathCache::~SpectrumPathCache() = default;

// A packed list goes its own way; anything else is read as an array by its length, where a missing
// length becomes NaN and is refused. The view is checked before the cache is touched, so an
// unusable one adds no entry.
QVariantMap SpectrumPathCache::prepare(const QJSValue& source, const QRectF& bounds, int pointBudget,
                                       bool logarithmicX)
{
    if (const std::optional<QList<QPointF>> points = packedPoints(source))
        return preparePacked(*points, bounds, pointBudget, logarithmicX);
    const double n = source.property(QStringLiteral("length")).toNumber();
    if (!std::isfinite(n) || n < 2 || n > maxSourceLength || !usableView(bounds, logarithmicX))
        return emptyResult();
    const qint64 length = qint64(n);
    for (const Entry& e : std::as_const(m_entries)) {
        // The match is by identity of the array and by length, not by content. Points altered in
        // place at the same length are not noticed, so a caller has to pass a new array for new
        // data.
        if (!e.packed && e.length == length && e.source.strictlyEquals(source))
            return select(e, bounds, pointBudget, logarithmicX);
    }
    Entry entry = convert(source, length);
    return select(*admit(entry), bounds, pointBudget, logarithmicX);
}

QVariantMap SpectrumPathCache::preparePacked(const QList<QPointF>& points, const QRectF& bounds,
                                             int pointBudget, bool logarithmicX)
{
    if (points.size() < 2 || !usableView(bounds, logarithmicX))
        return emptyResult();
    for (const Entry& e : std::as_const(m_entries)) {
        // The buffer address can stand for the content because the entry holds a share of the
        // buffer: it cannot be freed and reused meanwhile, and a write through another QList
        // detaches to a new address.
        if (e.packed && e.length == points.size() && e.points.constData() == points.constData())
            return select(e, bounds, pointBudget, logarithmicX);
    }
    Entry entry;
    entry.length = points.size();
    entry.points = points;
    entry.packed = true;
    entry.monotonicX = monotonic(points);
    return select(*admit(entry), bounds, pointBudget, logarithmicX);
}

void SpectrumPathCache::removeEntry(qsizetype index)
{
    const Entry& e = m_entries.at(index);
    // The totals are reduced before removeAt(), since e refers into the list and is not valid
    // afterwards.
    m_totalPoints -= e.points.size();
    if (e.packed)
        m_sharedPoints -= e.points.size();
    m_entries.removeAt(index);
}

// Returns the entry to draw from: the caller's own, neither indexed nor stored, when it is too
// large, otherwise the stored one. The pointer holds until m_entries next changes, or in the first
// case as long as the caller's variable, so it is for immediate use.
const SpectrumPathCache::Entry* SpectrumPathCache::admit(Entry& entry)
{
    const qint64 size = entry.points.size();
    const bool packed = entry.packed;
    if (size > (packed ? maxSharedPoints : maxAdmittedPoints))
        return &entry;
    entry.buildIndex();
    const auto kindPoints = [&] {
        return packed ? m_sharedPoints : m_totalPoints - m_sharedPoints;
    };
    const qint64 bound = packed ? maxSharedPoints : maxCachedPoints;
    // The limit on entries covers both kinds together and drops the earliest admitted first; a
    // cache hit does not renew an entry's place.
    while (!m_entries.isEmpty() && m_entries.size() >= maxEntries)
        removeEntry(0);
    // The limit on points applies to each kind separately, so large packed lists do not push out
    // converted arrays. With a bound of 100, entries of 40 and 50 and a new one of 30, the 40 goes
    // and 80 remain. After a removal i stays, as the next entry has moved into its place.
    for (qsizetype i = 0; i < m_entries.size() && kindPoints() + size > bound;) {
        if (m_entries.at(i).packed == packed)
            removeEntry(i);
        else
            ++i;
    }
    m_totalPoints += size;
    if (packed)
        m_sharedPoints += size;
    m_entries.append(std::move(entry));
    return &m_entries.constLast();
}

// Drops the entries whose source is not in the given array, using the same identity tests as the
// cache lookups. Anything other than an array lists nothing and so empties the cache. Dropping an
// entry also gives up its hold on the script array or shared buffer.
void SpectrumPathCache::retainSources(const QJSValue& sources)
{
    QList<QJSValue> scripts;
    QList<QList<QPointF>> packed;
    if (sources.isArray()) {
        QJSValueIterator it(sources);
        while (it.hasNext()) {
            it.next();
            if (std::optional<QList<QPointF>> points = packedPoints(it.value()))
                packed.append(std::move(*points));
            else
                scripts.append(it.value());
        }
    }
    const auto listed = [&](const Entry& e) {
        if (e.packed) {
            return std::any_of(packed.cbegin(), packed.cend(), [&](const QList<QPointF>& p) {
                return p.size() == e.length && p.constData() == e.points.constData();
            });
        }
        return std::any_of(scripts.cbegin(), scripts.cend(),
                           [&](const QJSValue& v) { return v.strictlyEquals(e.source); });
    };
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (!listed(m_entries[i]))
            removeEntry(i);
    }
}
