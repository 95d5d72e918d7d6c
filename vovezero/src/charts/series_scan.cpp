/*
 * Scans point series for charts: ranges and order, nearest points, peaks, thinned selections for
 * drawing, and the geometry and band figures of cascades. The functions keep no state between
 * calls; results of one feed another, as when usableIndices() supplies the list that the nearest
 * searches accept, or peaks() the list for nearestPeak(). Those that search by halving rely on
 * ascending x without checking it, and summary(), metadata() and finiteXSorted() are the scans
 * that report order. Thinned selections keep the extremes of each bucket in index order, so the
 * drawn outline survives.
 */
#include "series_scan.h"

#include <algorithm>
#include <array>
#include <new>
#include <numbers>

namespace {

bool isFiniteNumber(double v)
{
    return std::isfinite(v);
}

// The usable point at position p of the usable list (every point without one).
qsizetype usableAt(const QList<qsizetype>* usable, qsizetype p)
{
    // With a list, a position must be translated before it can index the points; with null,
    // positions and indices are the same.
    return usable ? (*usable)[p] : p;
}

qsizetype usableCount(const QList<QPointF>& points, const QList<qsizetype>* usable)
{
    return usable ? usable->size() : points.size();
}

// SpectrumPointCache.js lowerBound: the first usable position whose x is not below target.
qsizetype lowerBound(const QPointF* points, const QList<qsizetype>* usable, qsizetype count, double target)
{
    qsizetype lo = 0;
    qsizetype hi = count;
    while (lo < hi) {
        // For x values 1, 2, 2, 5 a target of 2 gives position 1. A target of 6 gives 4, the count
        // itself, so the result has to be checked before it is read.
        const qsizetype mid = (lo + hi) / 2;
        if (points[usableAt(usable, mid)].x() < target)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The floor of a * b / c in doubles, as the script computes its bucket edges.
qsizetype edge(qsizetype a, qsizetype b, qsizetype c)
{
    // A bucket's end is computed like the next one's start, so buckets neither overlap nor leave
    // holes: 10 points in 3 buckets have the edges 0, 3, 6 and 10.
    return qsizetype(std::floor(double(a) * double(b) / double(c)));
}

} // namespace

SeriesScan::Summary SeriesScan::summary(const QList<QPointF>& points)
{
    Summary s;
    double lastX = -inf;
    double maximumY = -inf;
    const QPointF* p = points.constData();
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double x = p[i].x();
        const double y = p[i].y();
        const bool finiteX = isFiniteNumber(x);
        const bool finiteY = isFiniteNumber(y);
        // The sign of y is noted even when x is not finite, and the smallest positive x below even
        // when y is not. Everything after the finite check needs both.
        if (finiteY && y < 0)
            s.negativeY = true;
        if (finiteX && x > 0 && x < s.positiveX)
            s.positiveX = x;
        if (!finiteX || !finiteY)
            continue;
        if (x < s.minimumX)
            s.minimumX = x;
        if (x > s.maximumX)
            s.maximumX = x;
        if (y < s.minimumY)
            s.minimumY = y;
        if (y > s.maximumY)
            s.maximumY = y;
        // Equal x values still count as sorted; the comparison is with the last point that had
        // both coordinates finite.
        if (x < lastX)
            s.sorted = false;
        lastX = x;
        // The strict comparison keeps the first of several equal maxima.
        if (s.maximumIndex < 0 || y > maximumY) {
            s.maximumIndex = i;
            maximumY = y;
        }
    }
    return s;
}

// Tracks two orders. One covers each x and is lost on a non-finite one; the other compares just
// the points with both coordinates finite. For (1, 1), (5, NaN), (3, 2) the first is cleared by
// the step from 5 to 3, while the second sees 1 and 3 and is left alone.
SeriesScan::Metadata SeriesScan::metadata(const QList<QPointF>& points)
{
    Metadata m;
    double minimum = inf;
    double maximum = -inf;
    double lastX = -inf;
    double lastUsableX = -inf;
    double maximumY = std::numeric_limits<double>::quiet_NaN();
    const QPointF* p = points.constData();
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double x = p[i].x();
        if (!isFiniteNumber(x)) {
            m.allXSorted = false;
            continue;
        }
        if (x < lastX)
            m.allXSorted = false;
        lastX = x;
        // The x range also takes in points whose y is not finite, since the check on y comes
        // later.
        if (x < minimum)
            minimum = x;
        if (x > maximum)
            maximum = x;
        const double y = p[i].y();
        if (!isFiniteNumber(y))
            continue;
        if (m.maximumIndex < 0 || y > maximumY) {
            m.maximumIndex = i;
            maximumY = y;
        }
        if (x < lastUsableX)
            m.sorted = false;
        lastUsableX = x;
        ++m.usable;
    }
    // With no finite x the minimum is still above the maximum, and the fields keep their defaults.
    if (minimum <= maximum) {
        m.minimum = minimum;
        m.maximum = maximum;
    }
    return m;
}

bool SeriesScan::finiteXSorted(const QList<QPointF>& points)
{
    double last = -inf;
    for (const QPointF& p : points) {
        const double x = p.x();
        // A non-finite x is passed over here, whereas metadata() lets it clear allXSorted.
        if (!isFiniteNumber(x))
            continue;
        if (x < last)
            return false;
        last = x;
    }
    return true;
}

QList<qsizetype> SeriesScan::usableIndices(const QList<QPointF>& points)
{
    QList<qsizetype> indices;
    const QPointF* p = points.constData();
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (isFiniteNumber(p[i].x()) && isFiniteNumber(p[i].y()))
            indices.append(i);
    }
    return indices;
}

// Needs ascending x among the candidates. The nearest point is either the one just left of the
// lower bound or the one at it; an equal distance keeps the left one, and no candidates give -1.
// The result is an index into points, even when a usable list is passed.
qsizetype SeriesScan::nearestSorted(const QList<QPointF>& points, const QList<qsizetype>* usable, double x)
{
    const QPointF* p = points.constData();
    const qsizetype count = usableCount(points, usable);
    const qsizetype at = lowerBound(p, usable, count, x);
    qsizetype best = -1;
    double bestDistance = inf;
    if (at > 0) {
        const double leftX = p[usableAt(usable, at - 1)].x();
        // Searches again for the left neighbour's own x to reach the first of several points
        // sharing it, the one nearestScan() would pick. For x values 1, 1, 4 and a target of 2 the
        // neighbour is index 1, and this returns 0.
        best = usableAt(usable, lowerBound(p, usable, count, leftX));
        bestDistance = std::abs(leftX - x);
    }
    if (at < count) {
        const double distance = std::abs(p[usableAt(usable, at)].x() - x);
        if (best < 0 || distance < bestDistance)
            best = usableAt(usable, at);
    }
    return best;
}

// Measures each candidate, so x may be in any order; the strict comparison keeps the earliest of
// equally near ones.
qsizetype SeriesScan::nearestScan(const QList<QPointF>& points, const QList<qsizetype>* usable, double x)
{
    const QPointF* p = points.constData();
    const qsizetype count = usableCount(points, usable);
    qsizetype best = -1;
    double bestDistance = inf;
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype i = usableAt(usable, k);
        const double distance = std::abs(p[i].x() - x);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QList<SeriesScan::Peak> SeriesScan::peaks(const QList<QPointF>& points)
{
    const qsizetype length = points.size();
    QList<double> levels(length);
    QList<double> sorted;
    sorted.reserve(length);
    for (qsizetype i = 0; i < length; ++i) {
        const double value = std::abs(points[i].y());
        // Levels keep non-finite entries so that their indices match the points; the list for the
        // median takes finite ones alone.
        levels[i] = value;
        if (isFiniteNumber(value))
            sorted.append(value);
    }
    // Only the median and the top of the sorted amplitudes are read.
    const qsizetype count = sorted.size();
    double median = 0;
    double top = 0;
    if (count > 0) {
        top = *std::max_element(sorted.cbegin(), sorted.cend());
        const auto middle = sorted.begin() + count / 2;
        // Puts the middle element in place without a full sort. An even count yields the upper of
        // the two middle values: 1, 2, 3, 4 gives 3.
        std::nth_element(sorted.begin(), middle, sorted.end());
        median = *middle;
    }
    // The floors follow the median, with a small share of the top as lower limit. Median 1 and top
    // 1000 ask for a level of 4 and a rise of 0.5 over the higher neighbour.
    const double levelFloor = jsMax(4 * median, 0.0001 * top);
    const double heightFloor = jsMax(0.5 * median, 0.00001 * top);
    QList<Peak> result;
    // The first and last point lack a neighbour and cannot be peaks.
    for (qsizetype j = 1; j < length - 1; ++j) {
        const double a = levels[j];
        const double left = levels[j - 1];
        const double right = levels[j + 1];
        // Equal neighbours are accepted, so the levels 1, 3, 3, 1 give two peaks. Their rise is 0,
        // which marks them insignificant whenever the height floor is above zero.
        if (!isFiniteNumber(a) || a < left || a < right)
            continue;
        const double x = points[j].x();
        if (!isFiniteNumber(x))
            continue;
        // A non-finite neighbour makes the height NaN, which no floor rejects.
        const bool significant = !(a < levelFloor) && !(a - jsMax(left, right) < heightFloor);
        // Weak peaks are stored too and merely marked; nearestPeak() decides whether to pass over
        // them.
        result.append(Peak{x, a, j, significant});
    }
    return result;
}

SeriesScan::PeakChoice SeriesScan::nearestPeak(const QList<Peak>& peaks, double target, double window,
                                               bool significantOnly)
{
    PeakChoice best;
    double bestAmplitude = 0;
    for (qsizetype i = 0; i < peaks.size(); ++i) {
        const Peak& peak = peaks[i];
        const double distance = std::abs(peak.frequency - target);
        // Negated so that a NaN distance or window rejects the peak.
        if (!(distance <= window) || (significantOnly && !peak.significant))
            continue;
        // Distances less than 1e-6 apart count as a tie, which the larger amplitude wins. For
        // target 50, peaks at 49 with amplitude 2 and at 51 with amplitude 5 are both 1 away, and
        // the second is chosen. The index returned is a position in peaks, not in the points.
        const bool better =
            best.index < 0 || (std::abs(distance - best.distance) < 1e-6 ? peak.amplitude > bestAmplitude
                                                                         : distance < best.distance);
        if (better) {
            best.index = i;
            best.distance = distance;
            bestAmplitude = peak.amplitude;
        }
    }
    return best;
}

QList<QPointF> SeriesScan::converted(const QList<QPointF>& points, bool toDecibel, double reference,
                                     double floor)
{
    // An unusable reference becomes NaN; in the direction from decibels that makes each y NaN, so
    // the finite check below drops every point.
    const double r =
        isFiniteNumber(reference) && reference > 0 ? reference : std::numeric_limits<double>::quiet_NaN();
    // The storage of every point, written once: a list of that size would be
    // filled with zeros first, a pass of its own over the whole list.
    QArrayDataPointer<QPointF> out(QTypedArrayData<QPointF>::allocate(points.size()));
    QPointF* to = out.data();
    if (!points.isEmpty())
        Q_CHECK_PTR(to);
    qsizetype kept = 0;
    for (const QPointF& point : points) {
        const double value = point.y();
        const double x = point.x();
        double y = std::numeric_limits<double>::quiet_NaN();
        if (isFiniteNumber(value)) {
            // With reference 1, the value 10 becomes 20 dB, and 20 dB becomes 10 again. Zero and
            // negative values have no logarithm and take the floor.
            if (toDecibel)
                y = value > 0 ? jsMax(floor, 20 * std::log10(value / r)) : floor;
            else
                y = r * std::pow(10.0, value / 20);
        }
        // The storage is raw, so points are constructed in place, and kept moves on just for those
        // that stay; the written part has no holes.
        if (isFiniteNumber(x) && isFiniteNumber(y))
            new (to + kept++) QPointF(x, y);
    }
    // The size has to be set by hand before the list takes over the storage, or it would not know
    // how many points were constructed.
    out.size = kept;
    return QList<QPointF>(std::move(out));
}

QList<QPointF> SeriesScan::withinBand(const QList<QPointF>& points, double minimum, double maximum)
{
    QList<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& point : points) {
        const double x = point.x();
        // Both limits are inclusive and no order is needed. y is not examined, so a point with a
        // NaN y passes.
        if (isFiniteNumber(x) && x >= minimum && x <= maximum)
            out.append(point);
    }
    return out;
}

qsizetype SeriesScan::searchIndex(const QList<QPointF>& points, double value, bool strict)
{
    const QPointF* p = points.constData();
    qsizetype lo = 0;
    qsizetype hi = points.size();
    while (lo < hi) {
        const qsizetype middle = (lo + hi) / 2;
        const double x = p[middle].x();
        // Strict finds the first x above the value, otherwise the first not below it: for x values
        // 1, 2, 2, 5 and the value 2 that is 3 against 1. Needs ascending x.
        if (strict ? x <= value : x < value)
            lo = middle + 1;
        else
            hi = middle;
    }
    return lo;
}

QList<qsizetype> SeriesScan::visibleIndices(const QList<QPointF>& points, double fromX, double toX,
                                            qsizetype budget)
{
    QList<qsizetype> indices;
    const qsizetype length = points.size();
    if (length == 0)
        return indices;
    // One point beyond each side is included so that the line reaches the edges. For x values 0 to
    // 9 and a view from 2.5 to 5.5, start is 2 and end is 7, which selects 2 to 6.
    const qsizetype start = std::max<qsizetype>(0, searchIndex(points, fromX, false) - 1);
    const qsizetype end = std::min<qsizetype>(length, searchIndex(points, toX, true) + 1);
    const qsizetype count = std::max<qsizetype>(0, end - start);
    // Within the budget the points are taken unexamined, non-finite ones included; the buckets
    // below leave those with a non-finite y out.
    if (count <= budget) {
        indices.reserve(count);
        for (qsizetype i = start; i < end; ++i)
            indices.append(i);
        return indices;
    }
    // Each bucket yields up to two indices, hence half the budget; a budget below 2 still gets one
    // bucket.
    const qsizetype buckets = std::max<qsizetype>(1, budget / 2);
    indices.reserve(2 * buckets);
    const QPointF* p = points.constData();
    for (qsizetype b = 0; b < buckets; ++b) {
        const qsizetype from = start + edge(count, b, buckets);
        const qsizetype to = std::min(end, std::max(from + 1, start + edge(count, b + 1, buckets)));
        qsizetype lowest = -1;
        qsizetype highest = -1;
        double lowY = inf;
        double highY = -inf;
        for (qsizetype i = from; i < to; ++i) {
            const double y = p[i].y();
            if (!isFiniteNumber(y))
                continue;
            // Two separate tests, because the first finite y is both the lowest and the highest so
            // far.
            if (y < lowY) {
                lowY = y;
                lowest = i;
            }
            if (y > highY) {
                highY = y;
                highest = i;
            }
        }
        if (lowest < 0)
            continue;
        if (lowest == highest) {
            indices.append(lowest);
        } else {
            // Lower index first, so that the line keeps its direction whichever extreme comes
            // first.
            indices.append(std::min(lowest, highest));
            indices.append(std::max(lowest, highest));
        }
    }
    return indices;
}

// For paths whose x may run back and forth: buckets follow the index, not x, and keep the extremes
// of both coordinates.
QList<qsizetype> SeriesScan::trajectoryIndices(const QList<QPointF>& points, qsizetype budget)
{
    QList<qsizetype> indices;
    const qsizetype n = points.size();
    if (n <= budget) {
        indices.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            indices.append(i);
        return indices;
    }
    indices.append(0);
    // Two places are set aside for the first and last point, and a bucket takes up to four: a
    // budget of 402 gives 100 buckets.
    const qsizetype buckets = std::max<qsizetype>(1, (budget - 2) / 4);
    const QPointF* p = points.constData();
    for (qsizetype b = 0; b < buckets; ++b) {
        const qsizetype from = edge(n, b, buckets);
        const qsizetype to = edge(n, b + 1, buckets);
        std::array<qsizetype, 4> found{-1, -1, -1, -1}; // min x, max x, min y, max y
        double minX = inf;
        double maxX = -inf;
        double minY = inf;
        double maxY = -inf;
        for (qsizetype i = from; i < to; ++i) {
            const double x = p[i].x();
            const double y = p[i].y();
            if (!isFiniteNumber(x) || !isFiniteNumber(y))
                continue;
            if (x < minX) {
                minX = x;
                found[0] = i;
            }
            if (x > maxX) {
                maxX = x;
                found[1] = i;
            }
            if (y < minY) {
                minY = y;
                found[2] = i;
            }
            if (y > maxY) {
                maxY = y;
                found[3] = i;
            }
        }
        std::sort(found.begin(), found.end());
        for (const qsizetype i : found) {
            // Skips the -1 entries of a bucket without finite points, and repeats as well: one
            // point can hold several extremes, so 7, 7, 9, 9 adds 7 and 9. Index 0, already in the
            // list, is not added again.
            if (i >= 0 && i > indices.constLast())
                indices.append(i);
        }
    }
    // Keeps the path's true end even if it is no extreme; like the first point it is added without
    // a finite check.
    if (indices.constLast() != n - 1)
        indices.append(n - 1);
    return indices;
}

qsizetype SeriesScan::highestInSpan(const QList<QPointF>& points, double low, double high)
{
    qsizetype best = -1;
    const QPointF* p = points.constData();
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double x = p[i].x();
        // Stopping here relies on ascending x. A NaN x fails both this test and the one below, so
        // it is stepped over.
        if (x > high)
            break;
        const double y = p[i].y();
        if (x >= low && isFiniteNumber(y) && (best < 0 || y > p[best].y()))
            best = i;
    }
    return best;
}

namespace {

// SpectrumViewport.xCoordinate and mapX.
double axisCoordinate(double v, bool logarithmic)
{
    if (!logarithmic)
        return v;
    // The base 10 logarithm; a value that is not positive has no place on such an axis and becomes
    // NaN.
    return v > 0 ? std::log(v) / std::numbers::ln10 : std::numeric_limits<double>::quiet_NaN();
}

struct PixelMap
{
    // The limits are axis coordinates already, decades on a logarithmic axis, while the call takes
    // a raw value. For 10 to 1000 over 200 pixels from left 0, lo is 1, hi is 3, and 100 maps to
    // 200 * (2 - 1) / 2 = 100.
    double lo;
    double hi;
    double left;
    double width;
    bool logarithmic;

    double operator()(double value) const
    {
        const double c = axisCoordinate(value, logarithmic);
        if (!isFiniteNumber(c) || !isFiniteNumber(lo) || !isFiniteNumber(hi) || !(hi > lo))
            return std::numeric_limits<double>::quiet_NaN();
        return left + width * (c - lo) / (hi - lo);
    }
};

} // namespace

SeriesScan::LaneBounds SeriesScan::laneBounds(const QList<QPointF>& points, const QList<int>& indices,
                                              double minX, double maxX, bool logarithmic, double left,
                                              double width, double paddingRatio)
{
    const PixelMap toPixel{axisCoordinate(minX, logarithmic), axisCoordinate(maxX, logarithmic), left, width,
                           logarithmic};
    double lo = inf;
    double hi = -inf;
    bool previous = false;
    double x0 = 0;
    double y0 = 0;
    for (const int index : indices) {
        // An index outside the list, -1 for instance, breaks the line, so no segment is assumed
        // across it.
        if (index < 0 || index >= points.size()) {
            previous = false;
            continue;
        }
        const double x = points[index].x();
        const double y = points[index].y();
        if (!isFiniteNumber(x) || !isFiniteNumber(y) || (logarithmic && !(x > 0))) {
            previous = false;
            continue;
        }
        if (x >= minX && x <= maxX) {
            lo = jsMin(lo, y);
            hi = jsMax(hi, y);
        }
        // A segment with both ends inside adds nothing beyond its points.
        if (previous && x > x0 && x >= minX && x0 <= maxX && (x0 < minX || x > maxX)) {
            // The segment crosses a limit, so its height there counts too. It is interpolated in
            // pixels because a straight line on screen is not straight in x on a logarithmic axis.
            // On a linear axis starting at 0, a segment from (-1, 0) to (1, 10) contributes 5 at
            // the edge.
            const double p0 = toPixel(x0);
            const double span = toPixel(x) - p0;
            if (isFiniteNumber(span) && span != 0) {
                for (const double end : {jsMax(x0, minX), jsMin(x, maxX)}) {
                    const double v = y0 + (y - y0) * (toPixel(end) - p0) / span;
                    if (isFiniteNumber(v)) {
                        lo = jsMin(lo, v);
                        hi = jsMax(hi, v);
                    }
                }
            }
        }
        previous = true;
        x0 = x;
        y0 = y;
    }
    // Still true when nothing was visible, since lo is then infinite; the lane falls back to 0 to
    // 1.
    if (!(lo <= hi)) {
        lo = 0;
        hi = 1;
    }
    double span = hi - lo;
    // Gives a flat line some height: at 50 the span becomes 5, and a padding ratio of 0.1 yields
    // 49.5 to 50.5. A negative ratio counts as zero.
    if (!(span > 0))
        span = jsMax(1, 0.1 * std::abs(hi));
    const double pad = jsMax(1e-9, span * jsMax(0, paddingRatio));
    return {lo - pad, hi + pad};
}

SeriesScan::CascadeStatistics SeriesScan::cascadeStatistics(const QList<QPointF>& points)
{
    CascadeStatistics s;
    double previous = std::numeric_limits<double>::quiet_NaN();
    for (const QPointF& p : points) {
        const double x = p.x();
        const double y = p.y();
        if (!isFiniteNumber(x) || !isFiniteNumber(y))
            continue;
        if (x < s.minX)
            s.minX = x;
        if (x > 0 && x < s.minPositiveX)
            s.minPositiveX = x;
        if (x > s.maxX)
            s.maxX = x;
        if (y < s.minY)
            s.minY = y;
        if (y > s.maxY)
            s.maxY = y;
        // Looks for the smallest forward step between successive usable points; the first point
        // has no predecessor, and equal or backward x is ignored. For x values 1, 3, 3, 4 the
        // steps considered are 2 and 1.
        if (isFiniteNumber(previous) && x > previous && x - previous < s.resolution)
            s.resolution = x - previous;
        previous = x;
        ++s.count;
    }
    return s;
}

// Cuts a sorted series to the visible range and thins it to the width of the graph. Both ends take
// one point from beyond the range so that the curve runs to the edge.
QList<QPointF> SeriesScan::cascadeRange(const QList<QPointF>& points, double low, double high,
                                        bool logarithmic, double graphWidth)
{
    const QPointF* p = points.constData();
    const qsizetype n = points.size();
    qsizetype lo = 0;
    qsizetype hi = n;
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (p[mid].x() < low)
            lo = mid + 1;
        else
            hi = mid;
    }
    const qsizetype first = std::max<qsizetype>(0, lo - 1);
    // Only the upper end is reset: with high not below low, the first x above high cannot come
    // before the position already found.
    hi = n;
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (p[mid].x() <= high)
            lo = mid + 1;
        else
            hi = mid;
    }
    const qsizetype last = std::min(n, lo + 1);
    const double columns = jsMax(64, std::ceil(graphWidth));
    // Points per group: 1000 points on a graph 300 wide give ceil(3.33) = 4. At step 1 the points
    // are copied, and a non-finite y stays in.
    const qsizetype step = qsizetype(jsMax(1, std::ceil(double(last - first) / columns)));
    QList<QPointF> result;
    if (step == 1) {
        result.reserve(std::max<qsizetype>(0, last - first));
        for (qsizetype i = first; i < last; ++i) {
            if (!logarithmic || p[i].x() > 0)
                result.append(p[i]);
        }
        return result;
    }
    result.reserve(4 * ((last - first) / step + 1));
    // A group contributes its first, lowest, highest and last usable point, which keeps both the
    // outline and the links to the neighbouring groups.
    for (qsizetype start = first; start < last; start += step) {
        const qsizetype end = std::min(last, start + step);
        qsizetype firstIndex = -1;
        qsizetype lastIndex = -1;
        qsizetype minIndex = -1;
        qsizetype maxIndex = -1;
        double minY = inf;
        double maxY = -inf;
        for (qsizetype i = start; i < end; ++i) {
            const double x = p[i].x();
            const double y = p[i].y();
            if (!isFiniteNumber(x) || !isFiniteNumber(y) || (logarithmic && x <= 0))
                continue;
            if (firstIndex < 0)
                firstIndex = i;
            lastIndex = i;
            if (y < minY) {
                minY = y;
                minIndex = i;
            }
            if (y > maxY) {
                maxY = y;
                maxIndex = i;
            }
        }
        if (firstIndex < 0)
            continue;
        // Orders the two extremes by index. As first <= a <= b <= last, the comparisons below are
        // enough to emit each point once and in order.
        const qsizetype a = std::min(minIndex, maxIndex);
        const qsizetype b = std::max(minIndex, maxIndex);
        result.append(p[firstIndex]);
        if (a != firstIndex)
            result.append(p[a]);
        if (b != a && b != firstIndex)
            result.append(p[b]);
        if (lastIndex != b && lastIndex != firstIndex)
            result.append(p[lastIndex]);
    }
    return result;
}

// Maps points to a unit plane with y pointing down: for 0 to 10 across and 0 to 4 upwards, (5, 1)
// becomes (0.5, 0.75). Points outside the plane are not clipped.
QList<QList<QPointF>> SeriesScan::planeRuns(const QList<QPointF>& points, double low, double high,
                                            double bottom, double top, bool logarithmic)
{
    QList<QList<QPointF>> runs;
    const double lo = axisCoordinate(low, logarithmic);
    const double spanX = axisCoordinate(high, logarithmic) - lo;
    const double spanY = top - bottom;
    // Also refuses a NaN span, which arises when the upper limit has no logarithm.
    if (!isFiniteNumber(lo) || !(spanX > 0))
        return runs;
    QList<QPointF> run;
    const auto close = [&] {
        // A run of one point cannot form a line and is dropped, but the run starts afresh either
        // way.
        if (run.size() >= 2)
            runs.append(run);
        run = QList<QPointF>();
    };
    for (const QPointF& p : points) {
        const QPointF n((axisCoordinate(p.x(), logarithmic) - lo) / spanX, 1 - (p.y() - bottom) / spanY);
        // Equal top and bottom end up here as well: dividing by a zero span gives no finite y, so
        // the result is empty.
        if (!isFiniteNumber(n.x()) || !isFiniteNumber(n.y())) {
            close();
            continue;
        }
        run.append(n);
    }
    // The last run has no gap after it to close it.
    close();
    return runs;
}

// Returns the squared distance in pixels from (x, y) to the curve between f0 and f1, so callers
// must compare it with a squared limit. Needs ascending x; with no segment to measure, as for a
// single point, the result is infinite.
double SeriesScan::cascadeHitDistance(const QList<QPointF>& points, double f0, double f1, double x, double y,
                                      const PlaneMap& map)
{
    const QPointF* p = points.constData();
    const qsizetype n = points.size();
    qsizetype a = 0;
    qsizetype b = n;
    while (a < b) {
        const qsizetype mid = (a + b) / 2;
        if (p[mid].x() < f0)
            a = mid + 1;
        else
            b = mid;
    }
    const auto project = [&](const QPointF& point) {
        return QPointF(map.left + (axisCoordinate(point.x(), map.logarithmic) - map.lo) * map.xScale,
                       map.base - (point.y() - map.aMin) * map.yScale);
    };
    double best = inf;
    if (n == 0)
        return best;
    // Starts one point before the first x not below f0, so the segment entering the range is
    // tested too; the maximum keeps this at 0 when there is no such point.
    qsizetype previous = std::max<qsizetype>(1, a) - 1;
    QPointF from = project(p[previous]);
    for (qsizetype j = std::max<qsizetype>(1, a); j < n; ++j) {
        if (p[previous].x() > f1)
            break;
        const QPointF to = project(p[j]);
        // SpectrumCascade's segmentDistance.
        const double ex = to.x() - from.x();
        const double ey = to.y() - from.y();
        const double length = ex * ex + ey * ey;
        // The position of the foot of the perpendicular along the segment, limited to its ends
        // just below. From (0, 0) to (10, 0), the point (12, 3) gives 1.2, cut to 1, and a squared
        // distance of 4 + 9 = 13. A segment of no length uses its start.
        double t = length > 0 ? ((x - from.x()) * ex + (y - from.y()) * ey) / length : 0;
        t = jsMax(0, jsMin(1, t));
        const double cx = from.x() + t * ex - x;
        const double cy = from.y() + t * ey - y;
        const double d = cx * cx + cy * cy;
        // A projection that is NaN makes d NaN, which is not below best, so that segment is
        // ignored.
        if (d < best)
            best = d;
        previous = j;
        from = to;
    }
    return best;
}

double SeriesScan::bandRms(const QList<QPointF>& points, qsizetype first, qsizetype end, double lo, double hi)
{
    double sum = 0;
    qsizetype n = 0;
    const QPointF* p = points.constData();
    // The index range excludes end and is cut to the list; within it the x limits, both inclusive,
    // decide again.
    for (qsizetype i = std::max<qsizetype>(0, first); i < std::min(end, points.size()); ++i) {
        const double x = p[i].x();
        const double y = p[i].y();
        if (x >= lo && x <= hi && isFiniteNumber(y)) {
            sum += y * y;
            ++n;
        }
    }
    // The mean is over the points found: 3 and 4 give sqrt(25 / 2), about 3.54. An empty band
    // gives NaN, not 0.
    return n > 0 ? std::sqrt(sum / double(n)) : std::numeric_limits<double>::quiet_NaN();
}

double SeriesScan::bandValue(const QList<QPointF>& points, qsizetype first, qsizetype end, double lo,
                             double hi, BandValue kind)
{
    qsizetype n = 0;
    double peak = -inf;
    double density = 0;
    double squares = 0;
    const QPointF* p = points.constData();
    for (qsizetype i = std::max<qsizetype>(0, first); i < std::min(end, points.size()); ++i) {
        const double x = p[i].x();
        const double y = p[i].y();
        if (!isFiniteNumber(x) || !isFiniteNumber(y) || x < lo || x > hi)
            continue;
        ++n;
        if (y > peak)
            peak = y;
        // Avoids a division by zero; the point still counts towards n, the peak and the sum of
        // squares.
        if (x != 0)
            density += y * y / x;
        squares += y * y;
    }
    // Fewer than two usable points in the band give NaN for each kind.
    if (n < 2)
        return std::numeric_limits<double>::quiet_NaN();
    if (kind == BandValue::Peak)
        return peak;
    if (kind == BandValue::PowerDensity)
        return density;
    // Half the sum of squares, whatever the number of points, unlike the mean in bandRms(): 3, 4
    // and 12 give sqrt(169 / 2), about 9.19.
    return std::sqrt(squares / 2);
}
