// SampleLineTools: the classifier charts' sample scans against a plain
// reference over every sample (range, gaps, flags in script's number rules),
// the thinned line against the full one column by column; and LazyRowModel's
// rows, made once each when first read.

#include "vovezero/charts/lazy_row_model.h"
#include "vovezero/charts/sample_line_tools.h"

#include <QAbstractItemModelTester>
#include <QJSEngine>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <map>

namespace {

// Marks a missing sample. NaN equals nothing, itself included, so the checks below find it with
// std::isnan and never with ==.
constexpr double gap = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

// Unpacks one index list out of a plan. A variant that holds no such list reads as an empty one.
QList<int> ints(const QVariant& value)
{
    return value.value<QList<int>>();
}

// Column of sample i as the painter places it.
qint64 columnOf(qsizetype i, qsizetype count, double width)
{
    // The last sample lands exactly at x = width and so has a column of its own: width 532 gives
    // columns 0 to 532, which is 533. With 100000 samples, sample 187 falls at 0.99 (column 0) and
    // sample 188 at 1.0002 (column 1). The max keeps a single sample from dividing by zero.
    return qint64(std::floor(width * double(i) / double(std::max<qsizetype>(1, count - 1))));
}

} // namespace

class TestSampleLineTools : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test; a slot ending in _data fills the table of the test
    // it is named after, which then runs once per row.
    void values_data();
    void values();
    void shortSeriesKeepsEverySample_data();
    void shortSeriesKeepsEverySample();
    void longSeriesCoversEveryColumn();
    void flags_data();
    void flags();
    void lazyRows();
};

// linePlan's count and range follow `typeof v === "number" && isFinite(v)`;
// -0 counts below +0 as in Math.min.
void TestSampleLineTools::values_data()
{
    QTest::addColumn<QVariantList>("series");
    QTest::addColumn<double>("count");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");

    // With no finite sample the range stays inverted, +infinity to -infinity, the start values
    // that any finite sample replaces.
    QTest::newRow("empty list") << QVariantList{} << 0.0 << infinite << -infinite;
    // The explicit QVariant gives a list holding one empty series. Nested braces alone may be
    // taken as a copy of the inner list, which is the row above.
    QTest::newRow("empty series") << QVariantList{QVariant(QVariantList{})} << 0.0 << infinite << -infinite;
    // Gaps still count towards the length: four entries, none of them finite, give count 4 and no
    // range.
    QTest::newRow("only gaps") << QVariantList{QVariant(
                                      QVariantList{gap, infinite, QVariant(), QVariant::fromValue(nullptr)})}
                               << 4.0 << infinite << -infinite;
    // The type decides, with no conversion: converted, null would pull the minimum to 0 and "9"
    // would push the maximum to 9. Only 2 and 3.5 remain, though all five entries are counted.
    QTest::newRow("text, bool and null are gaps")
        << QVariantList{QVariant(
               QVariantList{QStringLiteral("9"), true, QVariant::fromValue(nullptr), 2, 3.5})}
        << 5.0 << 2.0 << 3.5;
    // The count 4 and the maximum 7 come from the second series, the minimum -4 from the shorter
    // first one.
    QTest::newRow("count of the longest, range of all")
        << QVariantList{QVariantList{1.0, -4.0}, QVariantList{gap, gap, 7, gap}} << 4.0 << -4.0 << 7.0;
    // Both orders are given because -0.0 < 0.0 is false: a plain comparison would keep whichever
    // zero came first.
    QTest::newRow("-0 below +0") << QVariantList{QVariantList{0.0, -0.0}, QVariantList{-0.0, 0.0}} << 2.0
                                 << -0.0 << 0.0;
}

void TestSampleLineTools::values()
{
    QFETCH(QVariantList, series);
    QFETCH(double, count);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    SampleLineTools tools;
    const QVariantMap plan = tools.linePlan(series, 400, {});
    QCOMPARE(plan.value("count").toDouble(), count);
    // QCOMPARE takes infinities of the same sign as equal, so the rows without a finite sample
    // pass here too.
    QCOMPARE(plan.value("minimum").toDouble(), minimum);
    QCOMPARE(plan.value("maximum").toDouble(), maximum);
    // QCOMPARE takes -0 for +0.
    QCOMPARE(std::signbit(plan.value("minimum").toDouble()), std::signbit(minimum));
    QCOMPARE(std::signbit(plan.value("maximum").toDouble()), std::signbit(maximum));
    // Every series has its entry in runs, an empty one included, so an entry's position tells
    // which series it belongs to.
    QCOMPARE(plan.value("runs").toList().size(), series.size());
}

// Up to two samples per column every finite sample is drawn, a gap ending the
// line.
void TestSampleLineTools::shortSeriesKeepsEverySample_data()
{
    QTest::addColumn<QVariantList>("values");
    // Expected sample indices, with -1 where one line ends and the next begins.
    QTest::addColumn<QList<int>>("indices");

    QTest::newRow("plain") << QVariantList{1, 2, 3} << QList<int>{0, 1, 2};
    // Two gaps side by side give a single -1.
    QTest::newRow("gap in the middle") << QVariantList{1, gap, gap, 4, 5} << QList<int>{0, -1, 3, 4};
    // A break stands only between two lines, so gaps at either end leave no -1.
    QTest::newRow("leading and trailing gaps")
        << QVariantList{QVariant(), 2, 3, infinite} << QList<int>{1, 2};
    QTest::newRow("one sample") << QVariantList{5} << QList<int>{0};
}

void TestSampleLineTools::shortSeriesKeepsEverySample()
{
    QFETCH(QVariantList, values);
    QFETCH(QList<int>, indices);
    SampleLineTools tools;
    // Width 10 leaves room for 20 samples at two per column; the longest row has 5, so nothing may
    // be thinned out.
    const QVariantMap plan = tools.linePlan({QVariant(values)}, 10, {});
    QCOMPARE(ints(plan.value("runs").toList().value(0)), indices);
}

// A long series with gaps: every kept index is in order, each line of the
// full series keeps its first and last sample, and each column of each line
// keeps its lowest and highest value, with at most four samples per column.
void TestSampleLineTools::longSeriesCoversEveryColumn()
{
    // The fixed seed gives the same series on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    constexpr qsizetype count = 100000;
    constexpr double width = 532;
    QList<double> values(count);
    // Samples go in blocks of 997, and blocks 3, 8, 13 and so on up to 98 begin with 40 gaps: the
    // first gap covers 2991 to 3030. These 20 gaps cut the series into 21 lines. A gap is narrower
    // than a column of about 188 samples, so two lines can meet in one column, as samples 7975 and
    // 8016 do in column 42.
    for (qsizetype i = 0; i < count; ++i)
        values[i] =
            (i / 997) % 5 == 3 && i % 997 < 40 ? gap : std::sin(double(i) * 0.01) + random.generateDouble();
    const QList<int> kept = SampleLineTools::lineIndices(values, count, width);

    // Reference: lines of the full series, and each (line, column)'s range.
    std::map<std::pair<int, qint64>, std::pair<double, double>> full, thin;
    // Keyed by line as well as column, since a column that a gap splits must keep the extremes of
    // both its lines.
    std::map<std::pair<int, qint64>, int> perColumn;
    QList<std::pair<int, int>> lines;
    for (qsizetype i = 0; i < count; ++i) {
        if (std::isnan(values[i]))
            continue;
        // A sample that does not directly follow the last one of the current line starts a new
        // line.
        if (lines.isEmpty() || lines.last().second != i - 1)
            lines.append({int(i), int(i)});
        lines.last().second = int(i);
        // try_emplace starts a new key at the range (v, v) and leaves a known key alone; the
        // assignment after it then widens the range in both cases.
        auto [it, added] =
            full.try_emplace({int(lines.size() - 1), columnOf(i, count, width)}, values[i], values[i]);
        it->second = {std::min(it->second.first, values[i]), std::max(it->second.second, values[i])};
    }
    // Guards the fixture: without enough breaks the checks on line ends would prove little.
    QVERIFY(lines.size() > 10);
    int line = 0, previous = -1;
    QList<std::pair<int, int>> keptLines{{kept.first(), kept.first()}};
    for (const int i : kept) {
        if (i < 0) {
            // Each separator moves on by one line, so two in a row would shift all later keys away
            // from those in full and fail the comparison below.
            ++line;
            previous = -1;
            continue;
        }
        QVERIFY(i > previous);
        QVERIFY(!std::isnan(values[i]));
        // The first line already has its entry from kept.first(), so only later lines are appended
        // here.
        if (previous < 0 && line > 0)
            keptLines.append({i, i});
        keptLines.last().second = i;
        previous = i;
        const std::pair<int, qint64> key{line, columnOf(i, count, width)};
        ++perColumn[key];
        auto [it, added] = thin.try_emplace(key, values[i], values[i]);
        it->second = {std::min(it->second.first, values[i]), std::max(it->second.second, values[i])};
    }
    QCOMPARE(keptLines, lines);
    // Exact equality is right, as kept samples are looked up in the same values. It also fails
    // when a column of a line has no kept sample at all.
    QVERIFY(thin == full);
    for (const auto& [key, n] : perColumn)
        QVERIFY(n <= 4);
    // 533 columns, plus one more for each line that may share a column with its neighbour, at four
    // samples each, plus the separators: 4 * (533 + 21) + 21 = 2237 entries at most for 100000
    // samples.
    QVERIFY(kept.size() <= 4 * (533 + lines.size()) + lines.size());
}

// A flag is set when Number(flag) is neither 0 nor NaN; a dot needs a finite
// value of the first series at its index.
void TestSampleLineTools::flags_data()
{
    QTest::addColumn<QVariantList>("flags");
    QTest::addColumn<QList<int>>("set");
    QTest::addColumn<QList<int>>("dots");

    // Index 2 is flagged but has no dot, because the first series has a gap there.
    QTest::newRow("numbers") << QVariantList{0, 1, -2, 0.5, gap, 0.0} << QList<int>{1, 2, 3}
                             << QList<int>{1, 3};
    // Number(" 1 ") is 1 and Number([3]) is 3, while "x" and undefined give NaN and null gives 0.
    // Of the set indices, 2 meets the gap and 7 lies past the four samples, which leaves one dot.
    QTest::newRow("script conversions") << QVariantList{true,
                                                        false,
                                                        QStringLiteral(" 1 "),
                                                        QStringLiteral(""),
                                                        QStringLiteral("x"),
                                                        QVariant(),
                                                        QVariant::fromValue(nullptr),
                                                        QVariantList{3}}
                                        << QList<int>{0, 2, 7} << QList<int>{0};
    QTest::newRow("longer than the series")
        << QVariantList{1, 1, 1, 1, 1, 1, 1} << QList<int>{0, 1, 2, 3, 4, 5, 6} << QList<int>{0, 1, 3};
    QTest::newRow("empty") << QVariantList{} << QList<int>{} << QList<int>{};
}

void TestSampleLineTools::flags()
{
    QFETCH(QVariantList, flags);
    QFETCH(QList<int>, set);
    QFETCH(QList<int>, dots);
    QJSEngine engine;
    SampleLineTools tools(&engine);
    QCOMPARE(tools.flaggedIndices(flags), set);
    const QVariantList first{5, 6, gap, 7};
    // The second series is finite at all eight indices, so a dot at 2, or at 4 and beyond, would
    // show that it was wrongly consulted.
    const QVariantMap plan =
        tools.linePlan({QVariant(first), QVariantList{1, 2, 3, 4, 5, 6, 7, 8}}, 100, flags);
    QCOMPARE(ints(plan.value("dots")), dots);
}

void TestSampleLineTools::lazyRows()
{
    QJSEngine engine;
    LazyRowModel model;
    // Checks the model's own consistency as it signals changes, and reports a breach as a failure
    // of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Roles are numbered from Qt::UserRole + 1 in the order given: name is + 1, n is + 2.
    model.setRoles({QStringLiteral("name"), QStringLiteral("n")});
    QSignalSpy counts(&model, &LazyRowModel::countChanged);
    // This handle and the maker's closure refer to the same script array, so its length tells how
    // many rows have been made so far.
    const QJSValue made = engine.evaluate(QStringLiteral("var made = []; made"));
    const QJSValue maker = engine.evaluate(
        QStringLiteral("(function (i) { made.push(i); return { name: 'r' + i, n: i * 2 } })"));
    model.reset(5000, maker);
    QCOMPARE(model.count(), 5000);
    QCOMPARE(counts.size(), 1);
    QCOMPARE(made.property("length").toInt(), 0);

    const QHash<int, QByteArray> roles = model.roleNames();
    QCOMPARE(roles.value(Qt::UserRole + 1), QByteArray("name"));
    QCOMPARE(model.data(model.index(4999), Qt::UserRole + 1).toString(), QStringLiteral("r4999"));
    QCOMPARE(model.data(model.index(4999), Qt::UserRole + 2).toInt(), 9998);
    QCOMPARE(model.get(4999).property("name").toString(), QStringLiteral("r4999"));
    QVERIFY(model.get(4999).strictlyEquals(model.get(4999)));
    // Five reads of row 4999, two through data and three through get, ran the maker once.
    QCOMPARE(made.property("length").toInt(), 1);
    QVERIFY(model.get(5000).isUndefined());
    QVERIFY(model.get(-1).isUndefined());
    // No role has this number. The later total of 2 made rows shows that this read does not make
    // row 3 either.
    QVERIFY(!model.data(model.index(3), Qt::UserRole + 3).isValid());

    // A reset drops the made rows; the same count signals nothing.
    model.reset(5000, maker);
    QCOMPARE(counts.size(), 1);
    QCOMPARE(model.get(4999).property("n").toInt(), 9998);
    QCOMPARE(made.property("length").toInt(), 2);
    model.clear();
    QCOMPARE(model.count(), 0);
    QCOMPARE(counts.size(), 2);
    // A maker that cannot be called leaves the rows undefined; reading one must not fail.
    model.reset(2, QJSValue(5));
    QVERIFY(model.get(0).isUndefined());
}

QTEST_GUILESS_MAIN(TestSampleLineTools)
#include "tst_sample_line_tools.moc"
