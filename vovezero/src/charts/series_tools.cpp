/*
 * Gives script access to the per-point scans of SeriesScan. A call takes one path:
 * PackedPoints::fromScript unwraps the script value, a static scan does the arithmetic, and the
 * answer goes back as a number, a list, a map, a null or a packed variant. Most methods treat a
 * value that is not packed as an empty series, but nearestIndex and nearestPoints refuse it and
 * cascadePlaneRuns reads it element by element. The nearest-point lookups share m_usable, a
 * bounded memo of which points of a series are finite, so repeated lookups on one series skip that
 * scan.
 */
#include "vovezero/charts/series_tools.h"

#include "series_scan.h"
#include "vovezero/charts/packed_points.h"
#include "vovezero/charts/prepared_spectrum_path.h"

#include <QMetaType>

#include <algorithm>
#include <cmath>

namespace {

// The peaks of one series, opaque to script.
struct Peaks
{
    QList<SeriesScan::Peak> list;
};

// A negative index is how the scans say "no point". It becomes a nullptr variant because QML
// passes that to script as null, while an empty QVariant would arrive as undefined. Any other
// index must lie within the list.
QVariant pointAt(const QList<QPointF>& points, qsizetype index)
{
    return index < 0 ? QVariant::fromValue(nullptr) : QVariant::fromValue(points[index]);
}

// Narrows to the int lists the script interface uses, so each index must fit an int.
QList<int> toInts(const QList<qsizetype>& indices)
{
    QList<int> out;
    out.reserve(indices.size());
    for (const qsizetype i : indices)
        out.append(int(i));
    return out;
}

} // namespace

SeriesTools::SeriesTools(QObject* parent) : QObject(parent) {}

SeriesTools::~SeriesTools() = default;

bool SeriesTools::isPacked(const QJSValue& value) const
{
    return PackedPoints::fromScript(value).has_value();
}

QVariantMap SeriesTools::summary(const QJSValue& points) const
{
    const QList<QPointF> list = PackedPoints::fromScript(points).value_or(QList<QPointF>());
    const SeriesScan::Summary s = SeriesScan::summary(list);
    // Counts go out as double, script's own number type, and an infinite bound reaches script as
    // Infinity.
    return {
        {QStringLiteral("length"), double(list.size())},
        {QStringLiteral("minimumX"), s.minimumX},
        {QStringLiteral("maximumX"), s.maximumX},
        {QStringLiteral("minimumY"), s.minimumY},
        {QStringLiteral("maximumY"), s.maximumY},
        {QStringLiteral("positiveX"), s.positiveX},
        {QStringLiteral("negativeY"), s.negativeY},
        {QStringLiteral("sorted"), s.sorted},
        {QStringLiteral("maximumPoint"), pointAt(list, s.maximumIndex)},
    };
}

QVariantMap SeriesTools::metadata(const QJSValue& points) const
{
    const QList<QPointF> list = PackedPoints::fromScript(points).value_or(QList<QPointF>());
    const SeriesScan::Metadata m = SeriesScan::metadata(list);
    return {
        {QStringLiteral("length"), double(list.size())},
        {QStringLiteral("sorted"), m.sorted},
        {QStringLiteral("allXSorted"), m.allXSorted},
        {QStringLiteral("minimum"), m.minimum},
        {QStringLiteral("maximum"), m.maximum},
        {QStringLiteral("maximumPoint"), pointAt(list, m.maximumIndex)},
        {QStringLiteral("usable"), double(m.usable)},
    };
}

bool SeriesTools::finiteXSorted(const QJSValue& points) const
{
    return SeriesScan::finiteXSorted(PackedPoints::fromScript(points).value_or(QList<QPointF>()));
}

// Finds or builds the memo entry for a series. The reference points into m_usable, where the next
// call may evict or move entries, so finish with one entry before asking for another.
const SeriesTools::Usable& SeriesTools::usableEntry(const QList<QPointF>& points)
{
    // as_const keeps the loop from detaching the list. A hit does not move the entry, so eviction
    // goes by age of insertion and not by last use.
    for (const Usable& u : std::as_const(m_usable)) {
        if (PackedPoints::same(u.points, points))
            return u;
    }
    if (m_usable.size() >= usableMemo)
        m_usable.removeFirst();
    // The entry holds its own implicitly shared copy of the list, which keeps the point buffer
    // alive for as long as the entry is remembered.
    Usable entry{points, SeriesScan::usableIndices(points), false, true};
    // Compares neighbouring usable points only, so a NaN between them does not count as disorder,
    // and equal x values still pass. For x values 1, NaN, 3, 3 the indices are 0, 2, 3 and the
    // entry stays sorted; the loop stops at the first decrease.
    for (qsizetype k = 1; k < entry.indices.size() && entry.sorted; ++k)
        entry.sorted = !(points[entry.indices[k]].x() < points[entry.indices[k - 1]].x());
    // When no point was dropped the index list would just be 0, 1, 2 and so on, so it is emptied
    // and `all` stands in for it. This has to come after the order check, which reads the indices.
    if (entry.indices.size() == points.size()) {
        entry.indices.clear();
        entry.all = true;
    }
    m_usable.append(std::move(entry));
    return m_usable.constLast();
}

// Null means every point is usable, which is the convention of the SeriesScan lookups. It does not
// mean that none is: a series without a finite point yields a pointer to an empty list. The
// pointer has the same short life as the entry behind it.
const QList<qsizetype>* SeriesTools::usableOf(const QList<QPointF>& points)
{
    const Usable& u = usableEntry(points);
    return u.all ? nullptr : &u.indices;
}

// Returns -1 for a value that is not packed, an empty series or a frequency that is not finite.
// The caller vouches for `sorted`; unlike nearestPoints, this does not consult the memo's own
// flag.
int SeriesTools::nearestIndex(const QJSValue& points, double frequency, bool sorted)
{
    const std::optional<QList<QPointF>> list = PackedPoints::fromScript(points);
    if (!list || list->isEmpty() || !std::isfinite(frequency))
        return -1;
    const QList<qsizetype>* usable = usableOf(*list);
    return int(sorted ? SeriesScan::nearestSorted(*list, usable, frequency)
                      : SeriesScan::nearestScan(*list, usable, frequency));
}

// Answers one x for several series at once, with one element per series in the order of `lists`:
// the nearest point, or null where there is none.
QVariant SeriesTools::nearestPoints(const QJSValue& lists, const QJSValue& rangeChecked, double x)
{
    const quint32 count = lists.property(QStringLiteral("length")).toUInt();
    QList<QList<QPointF>> packed;
    packed.reserve(count);
    // All series are unpacked before any lookup, so a single unpacked one makes the whole result
    // null. A caller can tell that apart from a list that merely contains nulls.
    for (quint32 s = 0; s < count; ++s) {
        std::optional<QList<QPointF>> list = PackedPoints::fromScript(lists.property(s));
        if (!list)
            return QVariant::fromValue(nullptr);
        packed.append(std::move(*list));
    }
    QVariantList found;
    found.reserve(count);
    for (quint32 s = 0; s < count; ++s) {
        const QList<QPointF>& points = packed.at(s);
        qsizetype index = -1;
        if (!points.isEmpty() && std::isfinite(x)) {
            const double first = points.constFirst().x();
            const double last = points.constLast().x();
            // The ends are ordered with min and max, so a descending series works too: with first
            // 10 and last 2, x = 12 is outside and x = 5 is not. An end that is not finite counts
            // as outside, since no range can be formed from it.
            const bool outside = !std::isfinite(first) || !std::isfinite(last) || x < std::min(first, last) ||
                                 x > std::max(first, last);
            // Being outside matters only for series whose rangeChecked element is true; the others
            // still give their nearest end.
            if (!(rangeChecked.property(s).toBool() && outside)) {
                // The sorted flag of the point cache's metadata: the usable points in order.
                const Usable& u = usableEntry(points);
                const QList<qsizetype>* usable = u.all ? nullptr : &u.indices;
                index = u.sorted ? SeriesScan::nearestSorted(points, usable, x)
                                 : SeriesScan::nearestScan(points, usable, x);
            }
        }
        // Appended even when nothing was found, which keeps the results aligned with the input
        // lists.
        found.append(pointAt(points, index));
    }
    return found;
}

// The peaks stay in C++ inside the variant. Script holds on to it and passes it back to
// nearestPeak, so the maxima are computed once for many lookups.
QVariant SeriesTools::peaks(const QJSValue& points) const
{
    return QVariant::fromValue(
        Peaks{SeriesScan::peaks(PackedPoints::fromScript(points).value_or(QList<QPointF>()))});
}

QVariant SeriesTools::nearestPeak(const QVariant& peaks, double target, double window,
                                  bool significantOnly) const
{
    // The type check must precede the cast below, because constData is an untyped pointer and
    // script can pass any value here.
    if (peaks.metaType() != QMetaType::fromType<Peaks>())
        return QVariant::fromValue(nullptr);
    const QList<SeriesScan::Peak>& list = static_cast<const Peaks*>(peaks.constData())->list;
    const SeriesScan::PeakChoice choice = SeriesScan::nearestPeak(list, target, window, significantOnly);
    if (choice.index < 0)
        return QVariant::fromValue(nullptr);
    const SeriesScan::Peak& peak = list[choice.index];
    // `index` is the peak's position in the series, whereas choice.index is only its position in
    // the peak list.
    return QVariantMap{
        {QStringLiteral("frequency"), peak.frequency},
        {QStringLiteral("amplitude"), peak.amplitude},
        {QStringLiteral("distance"), choice.distance},
        {QStringLiteral("index"), double(peak.index)},
    };
}

QVariant SeriesTools::convertedPoints(const QJSValue& points, bool toDecibel, double reference,
                                      double floor) const
{
    return PackedPoints::toVariant(SeriesScan::converted(
        PackedPoints::fromScript(points).value_or(QList<QPointF>()), toDecibel, reference, floor));
}

QVariant SeriesTools::withinBand(const QJSValue& points, double minimum, double maximum) const
{
    return PackedPoints::toVariant(SeriesScan::withinBand(
        PackedPoints::fromScript(points).value_or(QList<QPointF>()), minimum, maximum));
}

int SeriesTools::searchIndex(const QJSValue& points, double value, bool strict) const
{
    return int(
        SeriesScan::searchIndex(PackedPoints::fromScript(points).value_or(QList<QPointF>()), value, strict));
}

QList<int> SeriesTools::visiblePointIndices(const QJSValue& points, double fromX, double toX,
                                            int budget) const
{
    return toInts(SeriesScan::visibleIndices(PackedPoints::fromScript(points).value_or(QList<QPointF>()),
                                             fromX, toX, budget));
}

QList<int> SeriesTools::trajectoryPointIndices(const QJSValue& points, int budget) const
{
    return toInts(
        SeriesScan::trajectoryIndices(PackedPoints::fromScript(points).value_or(QList<QPointF>()), budget));
}

// Null when no point qualifies, otherwise a plain map with x and y.
QVariant SeriesTools::highestPeak(const QJSValue& points, double low, double high) const
{
    const QList<QPointF> list = PackedPoints::fromScript(points).value_or(QList<QPointF>());
    const qsizetype best = SeriesScan::highestInSpan(list, low, high);
    if (best < 0)
        return QVariant::fromValue(nullptr);
    return QVariantMap{{QStringLiteral("x"), list[best].x()}, {QStringLiteral("y"), list[best].y()}};
}

QVariantMap SeriesTools::laneBounds(const QJSValue& points, const QList<int>& indices, double minimumX,
                                    double maximumX, bool logarithmic, double plotLeft, double plotWidth,
                                    double paddingRatio) const
{
    const SeriesScan::LaneBounds b =
        SeriesScan::laneBounds(PackedPoints::fromScript(points).value_or(QList<QPointF>()), indices, minimumX,
                               maximumX, logarithmic, plotLeft, plotWidth, paddingRatio);
    return {{QStringLiteral("minimum"), b.minimum}, {QStringLiteral("maximum"), b.maximum}};
}

QVariantMap SeriesTools::cascadeStatistics(const QJSValue& points) const
{
    const SeriesScan::CascadeStatistics s =
        SeriesScan::cascadeStatistics(PackedPoints::fromScript(points).value_or(QList<QPointF>()));
    return {
        {QStringLiteral("minX"), s.minX},           {QStringLiteral("minPositiveX"), s.minPositiveX},
        {QStringLiteral("maxX"), s.maxX},           {QStringLiteral("minY"), s.minY},
        {QStringLiteral("maxY"), s.maxY},           {QStringLiteral("resolution"), s.resolution},
        {QStringLiteral("count"), double(s.count)},
    };
}

QVariant SeriesTools::cascadeRangePoints(const QJSValue& points, double low, double high, bool logarithmic,
                                         double graphWidth) const
{
    return PackedPoints::toVariant(SeriesScan::cascadeRange(
        PackedPoints::fromScript(points).value_or(QList<QPointF>()), low, high, logarithmic, graphWidth));
}

QVariantList SeriesTools::cascadePlaneRuns(const QJSValue& points, double low, double high, double bottom,
                                           double top, bool logarithmic) const
{
    QList<QPointF> list;
    if (const std::optional<QList<QPointF>> packed = PackedPoints::fromScript(points)) {
        list = *packed;
    } else {
        // Script points: (Number(x), Number(y)) of each element, NaN for an absent one.
        const QString xKey = QStringLiteral("x");
        const QString yKey = QStringLiteral("y");
        const quint32 n = points.property(QStringLiteral("length")).toUInt();
        list.reserve(n);
        // Each element yields exactly one point, even when it is not an object. The NaN pair keeps
        // the gap, so planeRuns breaks the line there and does not join the neighbours across it.
        for (quint32 i = 0; i < n; ++i) {
            const QJSValue point = points.property(i);
            const bool object = point.isObject();
            list.append(QPointF(object ? point.property(xKey).toNumber() : qQNaN(),
                                object ? point.property(yKey).toNumber() : qQNaN()));
        }
    }
    QVariantList runs;
    // The runs belong to a temporary that lives until the loop ends, so each can be moved into its
    // path without copying points. Each run becomes a PreparedSpectrumPath, the type
    // setPreparedPath of the polyline item accepts.
    for (QList<QPointF>& run : SeriesScan::planeRuns(list, low, high, bottom, top, logarithmic))
        runs.append(QVariant::fromValue(PreparedSpectrumPath{std::move(run)}));
    return runs;
}

double SeriesTools::cascadeHitDistance(const QJSValue& points, double f0, double f1, double x, double y,
                                       double left, double base, double lo, double xScale, double aMin,
                                       double yScale, bool logarithmic) const
{
    return SeriesScan::cascadeHitDistance(PackedPoints::fromScript(points).value_or(QList<QPointF>()), f0, f1,
                                          x, y, {left, base, lo, xScale, aMin, yScale, logarithmic});
}

double SeriesTools::bandRms(const QJSValue& points, int first, int end, double lo, double hi) const
{
    return SeriesScan::bandRms(PackedPoints::fromScript(points).value_or(QList<QPointF>()), first, end, lo,
                               hi);
}

double SeriesTools::bandValue(const QJSValue& points, int first, int end, double lo, double hi,
                              const QString& kind) const
{
    // Any string other than these two selects Rms, including a misspelt one, so the spelling must
    // match the script exactly.
    const SeriesScan::BandValue value = kind == QLatin1String("peak") ? SeriesScan::BandValue::Peak
                                        : kind == QLatin1String("power density")
                                            ? SeriesScan::BandValue::PowerDensity
                                            : SeriesScan::BandValue::Rms;
    return SeriesScan::bandValue(PackedPoints::fromScript(points).value_or(QList<QPointF>()), first, end, lo,
                                 hi, value);
}
