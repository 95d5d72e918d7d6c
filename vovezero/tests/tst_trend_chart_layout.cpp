// The trend chart's calendar-day layout in C++ (TrendTools.dayLayout) against
// the chart's script layout it replaced, run in the same engine on the same
// points: offsets, days and gaps must be the same numbers. The file runs in a
// zone whose clocks go forward on 31.03.2024.

#include "vovezero/charts/trend_tools.h"

#include <QDateTime>
#include <QJSEngine>
#include <QTest>

namespace {

// The chart's script layout as it was: dayGroups and updatePointOffsets over
// a list of points and the chart's settings.
constexpr char scriptLayout[] = R"(
(function (list, s) {
    function bounded(value, low, high) { return Math.max(low, Math.min(high, value)) }
    function localMidnight(milliseconds) {
        const day = new Date(milliseconds)
        day.setHours(0, 0, 0, 0)
        return day.getTime()
    }
    function linearX(x) {
        const range = Math.max(1, s.maximumX - s.minimumX)
        return s.plotLeft + (Number(x) - s.minimumX) / range * s.plotWidth
    }
    function dayGroups(list) {
        const byDay = new Map()
        const groups = []
        for (let i = 0; i < list.length; ++i) {
            const x = Number(list[i].x)
            if (!isFinite(x))
                continue
            const dayStart = localMidnight(x)
            let group = byDay.get(dayStart)
            if (group === undefined) {
                group = { dayStart: dayStart, entries: [], order: groups.length }
                byDay.set(dayStart, group)
                groups.push(group)
            }
            group.entries.push({ index: i, time: x })
        }
        groups.sort((a, b) => a.dayStart - b.dayStart)
        for (const group of groups)
            group.entries.sort((a, b) => a.time - b.time || a.index - b.index)
        return groups
    }
    if (list.length === 0)
        return { offsets: [], days: [], gaps: [] }
    const offsets = new Array(list.length).fill(0)
    const groups = dayGroups(list)
    let total = 0
    for (let g = 0; g < groups.length; ++g) {
        const group = groups[g]
        group.weight = s.dateBaseWeight + Math.min(12, group.entries.length) * s.dateRecordWeight
        total += group.weight
        group.emptyDays = 0
        group.gapWeight = 0
        if (g + 1 < groups.length) {
            const days = Math.max(1, Math.round((groups[g + 1].dayStart - group.dayStart) / 86400000))
            group.emptyDays = Math.max(0, days - 1)
            group.gapWeight = group.emptyDays > 0
                ? Math.min(s.maximumEmptyDateGapWeight, 0.22 + 0.12 * Math.log(group.emptyDays + 1))
                : s.adjacentDateGapWeight
            total += group.gapWeight
        }
    }
    if (!(total > 0))
        total = 1
    const base = new Array(list.length).fill(NaN)
    const days = []
    const gaps = []
    let cursor = s.plotLeft
    for (let g = 0; g < groups.length; ++g) {
        const group = groups[g]
        const slotWidth = s.plotWidth * group.weight / total
        const start = cursor
        const end = start + slotWidth
        const centre = (start + end) / 2
        const margin = Math.min(12, Math.max(5, 0.08 * slotWidth))
        const usable = Math.max(0, slotWidth - 2 * margin)
        const count = group.entries.length
        const spread = count > 1 ? Math.min(s.maximumOverlapSpread, s.overlappingPointSpacing * (count - 1), usable) : 0
        for (let e = 0; e < count; ++e) {
            const position = count > 1 ? centre - spread / 2 + spread * e / (count - 1) : centre
            base[group.entries[e].index] = position
        }
        days.push({ dayStart: group.dayStart, count: count, startX: start, endX: end, centreX: centre })
        cursor = end
        if (g + 1 < groups.length) {
            const gapWidth = s.plotWidth * group.gapWeight / total
            if (group.emptyDays > 0)
                gaps.push({ centreX: cursor + gapWidth / 2, emptyDays: group.emptyDays })
            cursor += gapWidth
        }
    }
    let smallest = Infinity, largest = -Infinity
    for (let i = 0; i < base.length; ++i) {
        if (isFinite(base[i])) {
            smallest = Math.min(smallest, base[i])
            largest = Math.max(largest, base[i])
        }
    }
    let map = position => position
    if (isFinite(smallest) && isFinite(largest) && largest > smallest) {
        const left = s.plotLeft + s.edgeInset
        const right = s.plotLeft + s.plotWidth - s.edgeInset
        const scale = Math.max(1, right - left) / (largest - smallest)
        map = position => left + (position - smallest) * scale
        const fitted = position => bounded(map(position), left, right)
        for (const day of days) {
            day.startX = fitted(day.startX)
            day.endX = fitted(day.endX)
            day.centreX = fitted(day.centreX)
        }
        for (const gap of gaps)
            gap.centreX = fitted(gap.centreX)
    }
    for (let i = 0; i < base.length; ++i) {
        if (isFinite(base[i]))
            offsets[i] = map(base[i]) - linearX(list[i].x)
    }
    return { offsets: offsets, days: days, gaps: gaps }
})
)";

// Milliseconds since the epoch for a wall-clock time counted from 1 March 2024 as day 1. Days past
// 31 run on into later months, so at(34, 12) is noon on 3 April. The hour must stay below 24,
// because QTime::addSecs wraps round midnight without moving the date.
double at(int day, double hour)
{
    // Local time is also what the script's setHours(0, 0, 0, 0) works in, so a record lands on the
    // day number given here.
    const QDateTime time(QDate(2024, 3, 1).addDays(day - 1), QTime(0, 0).addSecs(int(hour * 3600)),
                         Qt::LocalTime);
    return double(time.toMSecsSinceEpoch());
}

} // namespace

class TrendChartLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void sameAnswers_data();
    void sameAnswers();
};

// Each row: the points' x as script source, and the chart's plot and bounds
// (the bounds as the chart's updateBounds gives them unless a row says).
void TrendChartLayoutTest::sameAnswers_data()
{
    QTest::addColumn<QString>("points");
    QTest::addColumn<double>("plotWidth");
    // Format 'f' with no decimals writes all digits of the milliseconds; the default format keeps
    // six significant digits and would move the times.
    const auto list = [](std::initializer_list<double> times) {
        QStringList parts;
        for (const double t : times)
            parts << QStringLiteral("{ x: %1 }").arg(t, 0, 'f', 0);
        return QStringLiteral("[") + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    };
    // The script returns three empty lists here before it reads any setting, so the infinite
    // bounds of an empty list play no part.
    QTest::newRow("empty") << QStringLiteral("[]") << 600.0;
    // A single position has no extent to stretch, so the edge fit is skipped and the point stays
    // mid-plot: 56 + 600 / 2 = 356, an offset of 300 from its linear place at 56.
    QTest::newRow("one record") << list({at(10, 12)}) << 600.0;
    // The midnights of days 30 and 34 lie 95 hours apart, as 31 March has only 23. 95 / 24 = 3.96
    // must round to 4 days, hence 3 empty ones; cutting the fraction off would give 2.
    QTest::newRow("layout example across the clock change")
        << list({at(29, 10), at(29, 14), at(30, 9), at(34, 12)}) << 600.0;
    // The same records reversed: days must still come out in ascending order, while each offset
    // stays at its point's index in the list.
    QTest::newRow("newest first") << list({at(34, 12), at(30, 9), at(29, 14), at(29, 10)}) << 600.0;
    // Equal times are ordered by index. The spread is 14 * 2 = 28, giving centre - 14, centre and
    // centre + 14, which the edge fit then stretches to 61.5 and 650.5.
    QTest::newRow("one instant three times") << list({at(5, 8), at(5, 8), at(5, 8)}) << 600.0;
    QStringList many;
    for (int i = 0; i < 14; ++i)
        many << QString::number(at(7, 6 + i), 'f', 0);
    // Reaches both caps: the day's weight counts 12 of the 14 records (1 + 12 * 0.8 = 10.6), and
    // the spread stops at 112 instead of 14 * 13 = 182.
    QTest::newRow("fourteen on one day, two days later one")
        << (QStringLiteral("[{ x: ") + many.join(QStringLiteral(" }, { x: ")) + QStringLiteral(" }, { x: ") +
            QString::number(at(9, 12), 'f', 0) + QStringLiteral(" }]"))
        << 600.0;
    // Days 1 and 201 have 199 empty days between them; 0.22 + 0.12 * ln(200) is about 0.86, so the
    // gap weight is capped at 0.8. Days 201 and 202 are neighbours, which take the 0.12 weight and
    // add no entry to gaps.
    QTest::newRow("two hundred empty days") << list({at(1, 12), at(201, 12), at(202, 1)}) << 600.0;
    // The insets cross: left is 61.5 and right 55.5. The scale then uses a width of 1, and
    // bounded, whose lower limit wins, puts every day and gap coordinate at 61.5.
    QTest::newRow("plot narrower than the insets") << list({at(1, 12), at(3, 12), at(3, 13)}) << 5.0;
    // NaN, a missing x, Infinity and "nine" belong to no day and keep offset 0. The quoted number
    // converts, so day 2 counts two records and day 4 one.
    QTest::newRow("times that are no numbers or texts of numbers")
        << QStringLiteral(
               "[{ x: %1 }, { x: NaN }, {}, { x: Infinity }, { x: \"%2\" }, { x: \"nine\" }, { x: %3 }]")
               .arg(at(2, 10), 0, 'f', 0)
               .arg(at(2, 11), 0, 'f', 0)
               .arg(at(4, 10), 0, 'f', 0)
        << 600.0;
    // Number(null) is 0, unlike a missing x, which gives NaN; the record therefore forms a day of
    // its own, decades before the other.
    QTest::newRow("a null time is the epoch")
        << QStringLiteral("[{ x: null }, { x: %1 }]").arg(at(2, 10), 0, 'f', 0) << 600.0;
}

// Runs once per row: evaluates the points, derives the settings, passes both to the script and to
// dayLayout, then compares offsets by index and days and gaps field by field.
void TrendChartLayoutTest::sameAnswers()
{
    QFETCH(QString, points);
    QFETCH(double, plotWidth);
    // Declared first so that it outlives tools and the script values below, which are destroyed in
    // reverse order.
    QJSEngine engine;
    TrendTools tools(&engine);
    const QJSValue list = engine.evaluate(points);
    QVERIFY2(!list.isError(), qPrintable(list.toString()));
    // The bounds of the chart's updateBounds over the finite times.
    const QJSValue bounds = engine.evaluate(QStringLiteral(
        "(function (list) { let low = Infinity, high = -Infinity;"
        " for (const p of list) { const x = Number(p.x); low = Math.min(low, x); high = Math.max(high, x) }"
        " return [low, high > low ? high : low + 86400000] })"));
    // With a single distinct time t the range becomes [t, t + 86400000], one day long.
    const QJSValue range = bounds.call({list});
    // One settings object serves both layouts; the script only reads it and the list, so running
    // it first leaves dayLayout's input unchanged.
    QJSValue settings = engine.newObject();
    settings.setProperty(QStringLiteral("plotLeft"), 56);
    settings.setProperty(QStringLiteral("plotWidth"), plotWidth);
    settings.setProperty(QStringLiteral("minimumX"), range.property(quint32(0)));
    settings.setProperty(QStringLiteral("maximumX"), range.property(quint32(1)));
    settings.setProperty(QStringLiteral("dateBaseWeight"), 1);
    settings.setProperty(QStringLiteral("dateRecordWeight"), 0.8);
    settings.setProperty(QStringLiteral("adjacentDateGapWeight"), 0.12);
    settings.setProperty(QStringLiteral("maximumEmptyDateGapWeight"), 0.8);
    settings.setProperty(QStringLiteral("overlappingPointSpacing"), 14);
    settings.setProperty(QStringLiteral("maximumOverlapSpread"), 112);
    settings.setProperty(QStringLiteral("edgeInset"), 5.5);

    // The script text is a parenthesised function, so evaluating it yields a callable value and
    // the layout runs only on call.
    const QJSValue expected = engine.evaluate(QString::fromUtf8(scriptLayout)).call({list, settings});
    QVERIFY2(!expected.isError(), qPrintable(expected.toString()));
    const QJSValue actual = tools.dayLayout(list, settings);
    QVERIFY(actual.isObject());

    const auto length = [](const QJSValue& array) {
        return array.property(QStringLiteral("length")).toInt();
    };
    const QJSValue expectedOffsets = expected.property(QStringLiteral("offsets"));
    const QJSValue actualOffsets = actual.property(QStringLiteral("offsets"));
    QVERIFY(actualOffsets.isArray());
    QCOMPARE(length(actualOffsets), length(expectedOffsets));
    // QCOMPARE on doubles is fuzzy, with a relative tolerance of about 1e-12, so differences in
    // the last bits from another order of operations pass.
    for (int i = 0; i < length(expectedOffsets); ++i)
        QCOMPARE(actualOffsets.property(quint32(i)).toNumber(),
                 expectedOffsets.property(quint32(i)).toNumber());
    // The lengths are compared before the entries, so a surplus day or gap fails too.
    for (const char* part : {"days", "gaps"}) {
        const QJSValue e = expected.property(QLatin1String(part));
        const QJSValue a = actual.property(QLatin1String(part));
        QVERIFY(a.isArray());
        QCOMPARE(length(a), length(e));
        for (int i = 0; i < length(e); ++i) {
            const QJSValue want = e.property(quint32(i));
            const QJSValue got = a.property(quint32(i));
            // One list of names covers both kinds of entry: days have no emptyDays, and gaps have
            // only centreX and emptyDays.
            for (const char* field : {"dayStart", "count", "startX", "endX", "centreX", "emptyDays"}) {
                const QJSValue w = want.property(QLatin1String(field));
                // Only fields the script sets are compared. One that is missing from dayLayout's
                // entry reads as NaN and fails against the script's finite number.
                if (w.isUndefined())
                    continue;
                QCOMPARE(got.property(QLatin1String(field)).toNumber(), w.toNumber());
            }
        }
    }
}

// QJSEngine needs a QCoreApplication, which this main creates without requiring a display.
QTEST_GUILESS_MAIN(TrendChartLayoutTest)

#include "tst_trend_chart_layout.moc"
