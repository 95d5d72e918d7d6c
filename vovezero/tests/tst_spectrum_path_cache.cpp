// SpectrumPathCache: validation, the selections against plain reference code on
// random data, the cache's admission and eviction, and its life with the engine.

#include "vovezero/charts/chart_types.h"
#include "vovezero/charts/packed_spectrum_points.h"
#include "vovezero/charts/prepared_spectrum_path.h"
#include "vovezero/charts/spectrum_path_cache.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>
#include <set>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// generateDouble() returns values from 0 up to but not including 1, so results start at lo and
// stay within the span to hi.
double uniform(QRandomGenerator& random, double lo, double hi)
{
    return lo + random.generateDouble() * (hi - lo);
}

// A variant that holds no PreparedSpectrumPath gives a default one here, so the list comes back
// empty instead of the call failing.
QList<QPointF> pathOf(const QVariantMap& result)
{
    return result.value(QStringLiteral("path")).value<PreparedSpectrumPath>().points;
}

// Builds a real script array of plain {x, y} objects. Two calls with the same points give arrays
// of different identity, which the cache must treat as two sources.
QJSValue makeArray(QJSEngine& engine, const QList<QPointF>& points)
{
    QJSValue array = engine.newArray(quint32(points.size()));
    for (qsizetype i = 0; i < points.size(); ++i) {
        QJSValue p = engine.newObject();
        p.setProperty(QStringLiteral("x"), points[i].x());
        p.setProperty(QStringLiteral("y"), points[i].y());
        array.setProperty(quint32(i), p);
    }
    return array;
}

// The QList is implicitly shared, so the variant refers to the caller's buffer. The tests rely on
// this when they compare constData() pointers.
QJSValue packed(QJSEngine& engine, const QList<QPointF>& points)
{
    return engine.toScriptValue(QVariant::fromValue(PackedSpectrumPoints{points}));
}

// Hands a list to script through a property, as producers do: script sees a
// sequence of points over the list itself (once the engine knows the point
// type, which an import of QtQml registers).
class ListHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant points MEMBER m_points CONSTANT)

public:
    explicit ListHolder(QList<QPointF> points) : m_points(QVariant::fromValue(std::move(points))) {}

private:
    QVariant m_points;
};

// An engine that already knows the point type. The created object is deleted at once, because only
// the import's effect on the engine is wanted.
struct PointEngine : QQmlEngine
{
    PointEngine()
    {
        QQmlComponent component(this);
        component.setData("import QtQml\nQtObject {}", QUrl(QStringLiteral("file:///points.qml")));
        delete component.create();
    }
};

// The holder has no parent, so the script engine owns it and may collect it. Each call makes a new
// holder and a new script value over the same shared point buffer.
QJSValue sequence(QJSEngine& engine, const QList<QPointF>& points)
{
    return engine.newQObject(new ListHolder(points)).property(QStringLiteral("points"));
}

bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Plain reference of the path for a view, written without the tree.
struct Reference
{
    // Held by reference, so the list must outlive the Reference and stay unchanged while run()
    // works.
    const QList<QPointF>& points;
    QRectF bounds;
    bool logarithmic;
    QList<QPointF> out;

    // Maps point i into the view, with x from 0 at the left edge to 1 at the right, and y flipped
    // so that the top of the bounds is 0. Nothing is clamped: neighbours outside the view get
    // values below 0 or above 1. A point that cannot be drawn is dropped, so the path may be
    // shorter than the selection.
    void put(qsizetype i)
    {
        const QPointF p = points[i];
        // log10 of zero or a negative number is not finite, so such points have no place on a
        // logarithmic axis.
        if (!finite(p) || (logarithmic && p.x() <= 0))
            return;
        const double x0 = bounds.x(), x1 = bounds.x() + bounds.width();
        double xn;
        // Example: x = 10 in a view from 1 to 100 gives (1 - 0) / (2 - 0) = 0.5. The floor of 1e-9
        // keeps a view of zero width from dividing by zero.
        if (logarithmic)
            xn = (std::log10(p.x()) - std::log10(x0)) / std::max(std::log10(x1) - std::log10(x0), 1e-9);
        else
            xn = (p.x() - x0) / std::max(x1 - x0, 1e-9);
        const double yn = 1 - (p.y() - bounds.y()) / std::max(bounds.height(), 1e-9);
        // Finite input can still overflow in the subtraction or the division, so the result is
        // checked as well.
        if (std::isfinite(xn) && std::isfinite(yn))
            out.append(QPointF(xn, yn));
    }

    // Decides which selection applies. Equal neighbouring x are allowed, while one NaN or infinite
    // x makes the whole list unordered. The y values play no part.
    static bool ordered(const QList<QPointF>& points)
    {
        for (qsizetype i = 0; i < points.size(); ++i) {
            if (!std::isfinite(points[i].x()) || (i > 0 && points[i].x() < points[i - 1].x()))
                return false;
        }
        return true;
    }

    // Picks indices in one of three ways: all points around the view if they fit, minimum and
    // maximum of y per column if x is ordered, or extremes of both axes over the whole array if it
    // is not. Each way passes the points to put() in rising index order.
    void run(int budget)
    {
        budget = std::clamp(budget, 6, 8192);
        const qsizetype n = points.size();
        if (ordered(points)) {
            qsizetype lb = n, ub = n;
            // Walking backwards and overwriting leaves the lowest matching index: lb is the first
            // point at or right of the left edge, ub the first beyond the right edge. Both stay n
            // if no point matches.
            for (qsizetype i = n - 1; i >= 0; --i) {
                if (points[i].x() >= bounds.x())
                    lb = i;
                if (points[i].x() > bounds.x() + bounds.width())
                    ub = i;
            }
            // One point is added on each side so that the line runs on to the edges of the view.
            // With x = 0..9 and a view from 2.5 to 6.5, lb = 3 and ub = 7, so the range is [2, 8).
            const qsizetype start = std::max<qsizetype>(lb - 1, 0), end = std::min(ub + 1, n);
            if (end - start <= budget) {
                for (qsizetype i = start; i < end; ++i)
                    put(i);
                return;
            }
            // A column emits at most two points, so budget / 2 columns cannot exceed the budget.
            // An odd budget loses one: 7 gives three columns.
            const qsizetype columns = budget / 2, c = end - start;
            for (qsizetype k = 0; k < columns; ++k) {
                qsizetype lo = -1, hi = -1;
                // The end of one column is the start of the next by the same formula, so integer
                // division leaves no gap or overlap. The count exceeds the budget here, so a
                // column has at least two points.
                for (qsizetype i = start + k * c / columns; i < start + (k + 1) * c / columns; ++i) {
                    if (!std::isfinite(points[i].y()))
                        continue;
                    // The strict comparison keeps the earlier index when values are equal. The
                    // same holds for the maximum below, and the cache has to break ties the same
                    // way to match.
                    if (lo < 0 || points[i].y() < points[lo].y())
                        lo = i;
                    if (hi < 0 || points[i].y() > points[hi].y())
                        hi = i;
                }
                // A column without a finite y emits nothing and leaves its share of the budget
                // unused.
                if (lo < 0)
                    continue;
                // The two extremes go out in index order, so the path does not run backwards in x.
                // If one point is both, as in a flat column, it goes out once.
                put(std::min(lo, hi));
                if (lo != hi)
                    put(std::max(lo, hi));
            }
            return;
        }
        if (budget >= n) {
            for (qsizetype i = 0; i < n; ++i)
                put(i);
            return;
        }
        // The set removes duplicates and sorts by index. The first point is put in here and the
        // last one after the loop, so the selection spans the array whatever the columns find.
        std::set<qsizetype> chosen{0};
        // Two points are reserved for the ends and four for each column: a budget of 10 gives two
        // columns and at most 2 + 8 = 10 points. Below 10 there is one column with at most 6
        // points, which fits the smallest budget after clamping.
        const qsizetype columns = budget >= 10 ? (budget - 2) / 4 : 1;
        for (qsizetype k = 0; k < columns; ++k) {
            // Indices of the lowest x, highest x, lowest y and highest y in the column, with -1
            // while no finite point has been seen.
            qsizetype e[4] = {-1, -1, -1, -1};
            for (qsizetype i = k * n / columns; i < (k + 1) * n / columns; ++i) {
                const QPointF p = points[i];
                if (!finite(p))
                    continue;
                if (e[0] < 0 || p.x() < points[e[0]].x())
                    e[0] = i;
                if (e[1] < 0 || p.x() > points[e[1]].x())
                    e[1] = i;
                if (e[2] < 0 || p.y() < points[e[2]].y())
                    e[2] = i;
                if (e[3] < 0 || p.y() > points[e[3]].y())
                    e[3] = i;
            }
            for (const qsizetype i : e) {
                if (i >= 0)
                    chosen.insert(i);
            }
        }
        chosen.insert(n - 1);
        // Emits in array order and not in order of x, so an unordered curve keeps its course.
        for (const qsizetype i : chosen)
            put(i);
    }
};

} // namespace

// Each test makes its own engine and cache, so no test depends on entries left by another. The
// engine is usually declared before the cache and so outlives it; survivesEngineDestruction()
// turns that order round.
class TestSpectrumPathCache : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this once before the tests, so registration comes before the variants and script
    // values they build.
    void initTestCase() { vovezero::charts::registerChartTypes(); }

    void rejectsUnusableInput_data();
    void rejectsUnusableInput();
    void zeroSpansAndLogarithmicAxis();
    void edgesOfTheView_data();
    void edgesOfTheView();
    void budgetClampsAndTies();
    void unorderedSelectionSpansTheArray();
    void reusesEntriesByIdentityAndLength();
    void admissionAndEviction();
    void retainSourcesWithoutAnArray_data();
    void retainSourcesWithoutAnArray();
    void packedPointsAreSharedAndKept();
    void pointListsArePacked();
    void packedEntriesHaveTheirOwnBound();
    void matchesReferenceOnRandomData();
    void queryEqualsLinearFold();
    void survivesEngineDestruction();
};

void TestSpectrumPathCache::rejectsUnusableInput_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<bool>("logarithmic");
    // A usable source, so the rows that use it can only be rejected for their bounds or axis.
    const QString two = QStringLiteral("[{x: 1, y: 1}, {x: 2, y: 2}]");
    const QRectF view(0, 0, 10, 10);
    QTest::newRow("empty") << QStringLiteral("[]") << view << false;
    QTest::newRow("one point") << QStringLiteral("[{x: 1, y: 1}]") << view << false;
    QTest::newRow("no numeric length") << QStringLiteral("({length: 'many'})") << view << false;
    QTest::newRow("not an object") << QStringLiteral("42") << view << false;
    // One more than the largest signed 32-bit integer, 2147483647.
    QTest::newRow("length 2^31") << QStringLiteral("({length: 2147483648})") << view << false;
    QTest::newRow("negative width") << two << QRectF(0, 0, -1, 10) << false;
    QTest::newRow("negative height") << two << QRectF(0, 0, 10, -1) << false;
    QTest::newRow("NaN x") << two << QRectF(kNaN, 0, 10, 10) << false;
    QTest::newRow("infinite height") << two << QRectF(0, 0, 10, kInf) << false;
    // Each number is finite alone, but the right edge would be 3e308, above the largest double of
    // about 1.8e308.
    QTest::newRow("x0 + w overflows") << two << QRectF(1.5e308, 0, 1.5e308, 10) << false;
    QTest::newRow("log x0 = 0") << two << QRectF(0, 0, 10, 10) << true;
    QTest::newRow("log x0 < 0") << two << QRectF(-1, 0, 10, 10) << true;
}

void TestSpectrumPathCache::rejectsUnusableInput()
{
    QFETCH(QString, source);
    QFETCH(QRectF, bounds);
    QFETCH(bool, logarithmic);
    QJSEngine engine;
    SpectrumPathCache cache;
    const QVariantMap result = cache.prepare(engine.evaluate(source), bounds, 100, logarithmic);
    QCOMPARE(result.value("count").toInt(), 0);
    QCOMPARE(result.value("peak").toPointF(), QPointF(0, 0));
    QVERIFY(result.value("path").canConvert<PreparedSpectrumPath>());
    // A null data pointer means that no list was ever allocated. This tells a rejected call from
    // an accepted one that emits nothing.
    QVERIFY(pathOf(result).constData() == nullptr);
    // A rejected source must not take up a place in the cache.
    QCOMPARE(cache.entries().size(), 0);
    QCOMPARE(cache.totalPoints(), 0);
}

void TestSpectrumPathCache::zeroSpansAndLogarithmicAxis()
{
    QJSEngine engine;
    SpectrumPathCache cache;
    const QJSValue two = engine.evaluate("[{x: 1, y: 1}, {x: 2, y: 2}]");
    const QVariantMap flat = cache.prepare(two, QRectF(1, 1, 0, 0), 100, false);
    // Both spans are zero, so 1e-9 divides instead. The second point lies right of the view but is
    // kept as its neighbour: x becomes (2 - 1) / 1e-9 = 1e9 and y becomes 1 - 1e9.
    QCOMPARE(pathOf(flat), (QList<QPointF>{{0, 1}, {1e9, 1 - 1e9}}));
    QCOMPARE(flat.value("peak").toPointF(), QPointF(1e9, 1 - 1e9));

    const QJSValue decades = engine.evaluate("[{x: -1, y: 0}, {x: 0, y: 0}, {x: 1, y: 0.5},"
                                             " {x: 10, y: 1}, {x: 100, y: 0}]");
    const QVariantMap log = cache.prepare(decades, QRectF(1, 0, 99, 1), 100, true);
    // The points at x = -1 and x = 0 are dropped. The others, at 1, 10 and 100, land at 0, 0.5 and
    // 1 because the axis spans two decades.
    QCOMPARE(pathOf(log), (QList<QPointF>{{0, 0.5}, {0.5, 0}, {1, 1}}));
    QCOMPARE(log.value("count").toInt(), 3);
    // The peak is given in the coordinates of the path. The highest source y is therefore the
    // smallest y there, and 1 becomes 0.
    QCOMPARE(log.value("peak").toPointF(), QPointF(0.5, 0));
    // A call that passed validation owns a list even when nothing is emitted.
    const QVariantMap none =
        cache.prepare(engine.evaluate("[{x: -2, y: 0}, {x: -1, y: 0}]"), QRectF(1, 0, 9, 1), 100, true);
    QCOMPARE(none.value("count").toInt(), 0);
    QVERIFY(pathOf(none).constData() != nullptr);
}

void TestSpectrumPathCache::edgesOfTheView_data()
{
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QList<double>>("xs"); // normalised x of the expected path
    QTest::newRow("inside") << QRectF(2.5, 0, 4, 1)
                            << QList<double>{-0.125, 0.125, 0.375, 0.625, 0.875, 1.125};
    // No point reaches the left edge, so only the last one is kept as a neighbour: (9 - 20) / 10 =
    // -1.1.
    QTest::newRow("right of the data") << QRectF(20, 0, 10, 1) << QList<double>{-1.1};
    // Mirror case: the first point is already beyond the right edge, and it alone is kept at (0 +
    // 20) / 10 = 2.
    QTest::newRow("left of the data") << QRectF(-20, 0, 10, 1) << QList<double>{2};
    QTest::newRow("everything") << QRectF(0, 0, 9, 1) << QList<double>{0,      1 / 9., 2 / 9., 3 / 9., 4 / 9.,
                                                                       5 / 9., 6 / 9., 7 / 9., 8 / 9., 1};
}

void TestSpectrumPathCache::edgesOfTheView()
{
    QFETCH(QRectF, bounds);
    QFETCH(QList<double>, xs);
    QJSEngine engine;
    SpectrumPathCache cache;
    const QJSValue source = engine.evaluate("Array.from({length: 10}, (_, i) => ({x: i, y: 0.5}))");
    const QList<QPointF> path = pathOf(cache.prepare(source, bounds, 100, false));
    // The sizes must agree first, because the loop indexes the path by the length of xs.
    QCOMPARE(path.size(), xs.size());
    // qFuzzyCompare() measures relative to the operands and is of no use near zero, which occurs
    // among the expected values. Adding 10 to both sides avoids that.
    for (qsizetype i = 0; i < xs.size(); ++i)
        QVERIFY2(qFuzzyCompare(path[i].x() + 10, xs[i] + 10), qPrintable(QString::number(path[i].x())));
}

void TestSpectrumPathCache::budgetClampsAndTies()
{
    QJSEngine engine;
    SpectrumPathCache cache;
    const QJSValue wave = engine.evaluate("Array.from({length: 30000}, (_, i) => ({x: i, y: Math.sin(i)}))");
    const QRectF all(0, -1, 30000, 2);
    QVERIFY(cache.prepare(wave, all, 0, false).value("count").toInt() <= 6);
    // The budget is raised to 6, which means three columns with a distinct minimum and maximum
    // each.
    QCOMPARE(cache.prepare(wave, all, -7, false).value("count").toInt(), 6);
    // The budget is cut to 8192, which means 4096 columns of seven or eight points, each giving
    // two.
    QCOMPARE(cache.prepare(wave, all, 100000, false).value("count").toInt(), 8192);
    // Budget and view are not part of an entry's identity, so the three calls share one.
    QCOMPARE(cache.entries().size(), 1);
    // 30000 points over 512 leaves make about 59 to a leaf.
    QCOMPARE(cache.entries().first().leafCount, 512);

    // Budget 6 gives three columns of four points; equal extremes go to the lower index.
    const QJSValue ties = engine.evaluate("[{x: 0, y: 5}, {x: 1, y: 9}, {x: 2, y: 1}, {x: 3, y: 9},"
                                          " {x: 4, y: 1}, {x: 5, y: 2}, {x: 6, y: 2}, {x: 7, y: 2},"
                                          " {x: 8, y: 9}, {x: 9, y: 9}, {x: 10, y: 9}, {x: 11, y: 9}]");
    const QRectF view(1, 0, 9, 10); // keeps index 0 and index 11 as neighbours
    const QVariantMap result = cache.prepare(ties, view, 6, false);
    const QList<QPointF> path = pathOf(result);
    QList<double> xs;
    for (const QPointF& p : path)
        xs.append(std::round(p.x() * 9 + 1));
    // Column 0 has y = 5, 9, 1, 9 and gives indices 1 and 2. Column 1 has 1, 2, 2, 2 and gives 4
    // and 5. Column 2 is flat at 9, so index 8 is both extremes and appears once.
    QCOMPARE(xs, (QList<double>{1, 2, 4, 5, 8}));
    // Indices 1 and 8 both reach 9; the peak is the earlier one.
    QCOMPARE(result.value("peak").toPointF(), path.first());
}

void TestSpectrumPathCache::unorderedSelectionSpansTheArray()
{
    QJSEngine engine;
    SpectrumPathCache cache;
    const QJSValue source =
        engine.evaluate("var a = Array.from({length: 1000}, (_, i) => ({x: i, y: i % 7}));"
                        " a[500].x = NaN; a");
    // The NaN makes the array unordered, so the view from 400 to 410 does not narrow the
    // selection; it only scales the result.
    const QList<QPointF> path = pathOf(cache.prepare(source, QRectF(400, 0, 10, 6), 10, false));
    QCOMPARE(cache.entries().first().monotonicX, false);
    // An unordered entry has no tree, since its selection does not query ranges of the view.
    QCOMPARE(cache.entries().first().leafCount, 0);
    QVERIFY(path.size() <= 10);
    QCOMPARE(path.first(), QPointF(-40, 1));
    // The last point is index 999: x is (999 - 400) / 10 = 59.9, and 999 % 7 = 5 gives the y.
    QCOMPARE(path.last(), QPointF(59.9, 1 - 5 / 6.));

    // One column whose extremes of x and y share an index emits it once.
    const QJSValue corner = engine.evaluate("[{x: 5, y: 5}, {x: 9, y: 9}, {x: 1, y: 1}, {x: 0, y: 9},"
                                            " {x: 3, y: 3}, {x: 4, y: 4}, {x: 2, y: 2}, {x: 6, y: 6}]");
    const QList<QPointF> once = pathOf(cache.prepare(corner, QRectF(0, 0, 10, 10), 6, false));
    // Index 1 has the highest x and, as the earlier of two nines, the highest y. Index 3 has the
    // lowest x and index 2 the lowest y. With both ends the selection is 0, 1, 2, 3 and 7.
    QCOMPARE(once, (QList<QPointF>{{0.5, 0.5}, {0.9, 0.1}, {0.1, 0.9}, {0, 0.1}, {0.6, 0.4}}));
}

void TestSpectrumPathCache::reusesEntriesByIdentityAndLength()
{
    QJSEngine engine;
    SpectrumPathCache cache;
    QJSValue source = engine.evaluate("[{x: 0, y: 0}, {x: 1, y: 1}, {x: 2, y: 0}]");
    const QRectF view(0, 0, 2, 1);
    const QList<QPointF> first = pathOf(cache.prepare(source, view, 100, false));
    // Changes a point in place without changing identity or length. The cache answers from the
    // points it read before, so the path stays as it was.
    source.property(1).setProperty("y", 0.5);
    QCOMPARE(pathOf(cache.prepare(source, view, 100, false)), first);
    QCOMPARE(cache.entries().size(), 1);

    // An equal array of another identity is another entry.
    cache.prepare(engine.evaluate("[{x: 0, y: 0}, {x: 1, y: 1}, {x: 2, y: 0}]"), view, 100, false);
    QCOMPARE(cache.entries().size(), 2);

    // The push changes the length, which makes the cache read the array anew. The earlier edit to
    // y = 0.5 shows up only now.
    source.property("push").callWithInstance(source, {engine.evaluate("({x: 3, y: 0})")});
    const QList<QPointF> longer = pathOf(cache.prepare(source, view, 100, false));
    QCOMPARE(longer.size(), 4);
    QCOMPARE(longer[1], QPointF(0.5, 0.5));
    QCOMPARE(cache.entries().size(), 3);
    // The entry for the old length is still there: 3 + 3 + 4 points.
    QCOMPARE(cache.totalPoints(), 10);

    QJSValue keep = engine.newArray(1);
    keep.setProperty(0, source);
    // Retention goes by identity alone, so both entries of this array stay, the one for length 3
    // and the one for length 4. The equal but separate array goes.
    cache.retainSources(keep);
    QCOMPARE(cache.entries().size(), 2);
    QCOMPARE(cache.entries()[0].length, 3);
    QCOMPARE(cache.entries()[1].length, 4);
    QCOMPARE(cache.totalPoints(), 7);
    // An object that is not an array names no sources, and the cache is emptied.
    cache.retainSources(engine.evaluate("({})"));
    QCOMPARE(cache.entries().size(), 0);
    QCOMPARE(cache.totalPoints(), 0);
}

void TestSpectrumPathCache::admissionAndEviction()
{
    QJSEngine engine;
    SpectrumPathCache cache;
    const QJSValue small =
        engine.evaluate("Array.from({length: 129}, (_, k) => [{x: 0, y: k}, {x: 1, y: k}])");
    // One array more than the cache holds. The first, k = 0, is evicted, and k = 1 becomes the
    // oldest entry.
    for (quint32 k = 0; k < 129; ++k)
        cache.prepare(small.property(k), QRectF(0, 0, 1, 1), 100, false);
    QCOMPARE(cache.entries().size(), 128);
    QVERIFY(cache.entries().first().source.strictlyEquals(small.property(1)));
    QCOMPARE(cache.totalPoints(), 256);

    const QJSValue make = engine.evaluate("(n => Array.from({length: n}, (_, i) => ({x: i, y: i % 100})))");
    cache.prepare(make.call({1200000}), QRectF(0, 0, 1e6, 100), 100, false);
    QCOMPARE(cache.entries().size(), 128);
    // The large array pushes out one small entry by count, leaving 127 * 2 = 254 small points
    // beside it.
    QCOMPARE(cache.totalPoints(), 254 + 1200000);
    const QJSValue second = make.call({900000});
    cache.prepare(second, QRectF(0, 0, 1e6, 100), 100, false);
    // The two large arrays would make 2.1 million copied points together. Older entries are
    // evicted until the new one fits, which takes the small ones and the array of 1.2 million.
    QCOMPARE(cache.entries().size(), 1);
    QVERIFY(cache.entries().first().source.strictlyEquals(second));
    QCOMPARE(cache.totalPoints(), 900000);

    const QJSValue huge = make.call({2000001});
    // Too long to be admitted: the call still gets a full answer, but no entry is stored and
    // nothing is evicted for it.
    const QVariantMap result = cache.prepare(huge, QRectF(0, 0, 2000000, 99), 8, false);
    QCOMPARE(cache.entries().size(), 1);
    QCOMPARE(cache.totalPoints(), 900000);
    // Four columns of 500,000 points, each with its 0 and its 99.
    QCOMPARE(result.value("count").toInt(), 8);
    QCOMPARE(pathOf(result).first(), QPointF(0, 1));
}

void TestSpectrumPathCache::retainSourcesWithoutAnArray_data()
{
    // A function of the cached array giving the sources, and whether it stays.
    QTest::addColumn<QString>("sources");
    QTest::addColumn<bool>("kept");
    QTest::newRow("length -1") << "(held => ({length: -1}))" << false;
    QTest::newRow("length 1e9") << "(held => ({length: 1e9}))" << false;
    // Walked by index, this object would list the cached array everywhere.
    QTest::newRow("array-like object") << "(held => new Proxy({length: -1}, {get: (t, k) => {"
                                          " reads++; return k === 'length' ? -1 : held; }}))"
                                       << false;
    // A plain number must not be taken for a length to walk.
    QTest::newRow("number") << "(held => 4294967295)" << false;
    // 4294967295 is the greatest length of a script array. Visiting each index would take billions
    // of steps, while the array has one element.
    QTest::newRow("sparse array") << "(held => { const a = [held]; a.length = 4294967295; return a; })"
                                  << true;
    // The only element sits at the last valid index, so a search that stops early would miss it.
    QTest::newRow("sparse array, element at the end")
        << "(held => { const a = []; a[4294967294] = held; return a; })" << true;
}

void TestSpectrumPathCache::retainSourcesWithoutAnArray()
{
    QFETCH(QString, sources);
    QFETCH(bool, kept);
    QJSEngine engine;
    SpectrumPathCache cache;
    // The counter must exist before the proxy's handler increments it.
    engine.globalObject().setProperty("reads", 0);
    const QJSValue held = engine.evaluate("[{x: 0, y: 0}, {x: 1, y: 1}, {x: 2, y: 0}]");
    cache.prepare(held, QRectF(0, 0, 2, 1), 100, false);
    // A packed entry that no row names as a source. It must go even when the array stays, which is
    // why the kept case expects one entry and three points.
    cache.prepare(packed(engine, {{0, 0}, {1, 1}}), QRectF(0, 0, 1, 1), 100, false);
    QCOMPARE(cache.entries().size(), 2);
    cache.retainSources(engine.evaluate(sources).call({held}));
    // The proxy is refused without reading a single property, its length included.
    QCOMPARE(engine.globalObject().property("reads").toInt(), 0);
    QCOMPARE(cache.entries().size(), kept ? 1 : 0);
    QCOMPARE(cache.totalPoints(), kept ? 3 : 0);
    if (kept)
        QVERIFY(cache.entries().first().source.strictlyEquals(held));
}

void TestSpectrumPathCache::packedPointsAreSharedAndKept()
{
    QJSEngine engine;
    SpectrumPathCache cache;
    QList<QPointF> points;
    for (int i = 0; i < 5000; ++i)
        points.append(QPointF(i, i % 7));
    const QRectF view(0, 0, 4999, 6);
    const QJSValue source = packed(engine, points);
    QVERIFY(source.isVariant());
    const QList<QPointF> first = pathOf(cache.prepare(source, view, 64, false));
    // The same points as a script array give the same path but a separate entry, as the array is
    // known by its own identity.
    QCOMPARE(pathOf(cache.prepare(makeArray(engine, points), view, 64, false)), first);
    QCOMPARE(cache.entries().size(), 2);
    const SpectrumPathCache::Entry& entry = cache.entries().first();
    QVERIFY(entry.packed);
    // Equal pointers show that the entry shares the caller's buffer and made no copy.
    QVERIFY(entry.points.constData() == points.constData());
    QCOMPARE(entry.leafCount, 128);

    // Another wrapper of the same list is the same entry; a changed copy is another.
    QCOMPARE(pathOf(cache.prepare(packed(engine, points), view, 64, false)), first);
    QCOMPARE(cache.entries().size(), 2);
    QList<QPointF> changed = points;
    // Writing detaches the copy from the shared buffer. The new buffer makes it another source,
    // and the cached list keeps its old value, 10 % 7 = 3.
    changed[10].setY(100);
    cache.prepare(packed(engine, changed), QRectF(0, 0, 4999, 100), 64, false);
    QCOMPARE(cache.entries().size(), 3);
    QCOMPARE(cache.entries().first().points[10], QPointF(10, 3));
    QCOMPARE(cache.totalPoints(), 15000);

    QJSValue keep = engine.newArray(2);
    keep.setProperty(0, packed(engine, points));
    // A prepared path over the same buffer is not a source. Its presence in the array must not
    // disturb the retention of the packed list beside it.
    keep.setProperty(1, engine.toScriptValue(QVariant::fromValue(PreparedSpectrumPath{points})));
    cache.retainSources(keep);
    QCOMPARE(cache.entries().size(), 1);
    QVERIFY(cache.entries().first().points.constData() == points.constData());

    // Any other variant is no source; a short list gives nothing.
    QCOMPARE(cache.prepare(engine.toScriptValue(QVariant(QStringLiteral("[1, 2]"))), view, 64, false)
                 .value("count")
                 .toInt(),
             0);
    QCOMPARE(cache.prepare(packed(engine, {{0, 0}}), view, 64, false).value("count").toInt(), 0);
    // The bounds are checked even for a source that already has an entry.
    QCOMPARE(cache.prepare(packed(engine, points), QRectF(0, 0, kInf, 1), 64, false).value("count").toInt(),
             0);
}

// A QList<QPointF> in script (a sequence of points) is the packed form too.
void TestSpectrumPathCache::pointListsArePacked()
{
    PointEngine engine;
    SpectrumPathCache cache;
    QList<QPointF> points;
    for (int i = 0; i < 5000; ++i)
        points.append(QPointF(i, (i * 7) % 13));
    const QJSValue list = sequence(engine, points);
    // The sequence has a length but is not a script array, so the cache has to recognise it by
    // other means.
    QVERIFY(!list.isArray());
    QCOMPARE(list.property("length").toInt(), 5000);
    const QRectF view(100, 0, 3000, 12);
    const QList<QPointF> path = pathOf(cache.prepare(list, view, 64, true));
    QVERIFY(!path.isEmpty());
    QCOMPARE(pathOf(cache.prepare(makeArray(engine, points), view, 64, true)), path);
    QVERIFY(cache.entries().first().packed);
    QVERIFY(cache.entries().first().points.constData() == points.constData());
    // The wrapper and the sequence lead to the same buffer and so to the same entry. Only the
    // script array adds a second one.
    QCOMPARE(pathOf(cache.prepare(packed(engine, points), view, 64, true)), path);
    QCOMPARE(cache.entries().size(), 2);

    QJSValue keep = engine.newArray(1);
    // A new holder and a new script object, but the same buffer, which is enough to keep the
    // entry.
    keep.setProperty(0, sequence(engine, points));
    cache.retainSources(keep);
    QCOMPARE(cache.entries().size(), 1);
    QVERIFY(cache.entries().first().packed);
}

// Packed entries hold no copy: they are kept beyond the bound of copied points,
// whose evictions leave them alone, and a packed list above the admission
// limit of script arrays is kept with its tree.
void TestSpectrumPathCache::packedEntriesHaveTheirOwnBound()
{
    PointEngine engine;
    SpectrumPathCache cache;
    // Different seeds give lists with different values, each with rising x so that a tree can be
    // built.
    const auto list = [](qsizetype n, int seed) {
        QList<QPointF> points;
        points.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            points.append(QPointF(double(i), double((i * seed) % 101)));
        return points;
    };
    const QRectF view(0, 0, 3e6, 100);
    const QJSValue make = engine.evaluate("(n => Array.from({length: n}, (_, i) => ({x: i, y: i % 100})))");
    const QJSValue script = make.call({1500000});
    cache.prepare(script, view, 100, false);
    const QList<QPointF> first = list(1000000, 3);
    const QList<QPointF> large = list(SpectrumPathCache::maxAdmittedPoints + 1, 7);
    cache.prepare(sequence(engine, first), view, 100, false);
    cache.prepare(sequence(engine, large), view, 100, false);
    QCOMPARE(cache.entries().size(), 3);
    // The total counts packed points too, although they are shared and not copied.
    QCOMPARE(cache.totalPoints(), 1500000 + 1000000 + SpectrumPathCache::maxAdmittedPoints + 1);
    QVERIFY(cache.entries().last().leafCount > 0);

    const QJSValue second = make.call({900000});
    // The copied points would come to 2.4 million, so the older script array goes. The packed
    // entries are older than the new one as well, yet they stay and move to the front.
    cache.prepare(second, view, 100, false);
    QCOMPARE(cache.entries().size(), 3);
    QVERIFY(cache.entries().at(0).points.constData() == first.constData());
    QVERIFY(cache.entries().at(1).points.constData() == large.constData());
    QVERIFY(cache.entries().at(2).source.strictlyEquals(second));
}

void TestSpectrumPathCache::matchesReferenceOnRandomData()
{
    QJSEngine engine;
    SpectrumPathCache cache;
    // The fixed seed repeats the same data on each run, so the round number in a failure message
    // is enough to find the case again.
    QRandomGenerator random(44);
    for (int round = 0; round < 80; ++round) {
        // A quarter of the rounds use thousands of points, so that large arrays are covered as
        // well as short ones.
        const int n = round % 4 == 0 ? random.bounded(4096, 12000) : random.bounded(2, 600);
        const bool ordered = random.bounded(3) != 0;
        QList<QPointF> points;
        double x = random.bounded(2) ? 0.5 : -5;
        for (int i = 0; i < n; ++i) {
            // Steps of 0, 0.25 or 0.5 keep x in order and produce repeated values. The other
            // branch also steps backwards.
            x += ordered ? random.bounded(3) * 0.25 : uniform(random, -1.0, 1.0);
            // Rounding to whole numbers makes equal extremes common, which tests the rule for
            // ties.
            double y = std::round(uniform(random, -50.0, 50.0));
            if (random.bounded(40) == 0)
                y = random.bounded(2) ? kNaN : -kInf;
            points.append(QPointF(x, y));
        }
        if (!ordered && random.bounded(2))
            points[random.bounded(n)].setX(random.bounded(2) ? kNaN : kInf);
        // Both edges are x values from the data, so points often lie exactly on the edge of the
        // view.
        const double lo = points[random.bounded(n)].x(), hi = points[random.bounded(n)].x();
        const bool usable = std::isfinite(lo) && std::isfinite(hi);
        double x0 = usable ? std::min(lo, hi) : 1;
        const bool logarithmic = random.bounded(3) == 0;
        // The cache rejects a logarithmic view that starts at or below zero, while the reference
        // has no such check. The two could not be compared there.
        if (logarithmic && x0 <= 0)
            x0 = 0.25;
        const QRectF bounds(x0, -20, usable ? std::abs(hi - lo) + random.bounded(4) : 3, 60);
        // The range goes past both clamping limits, 6 and 8192.
        const int budget = random.bounded(-5, 9000);

        const QJSValue source = makeArray(engine, points);
        const QVariantMap result = cache.prepare(source, bounds, budget, logarithmic);
        Reference reference{points, bounds, logarithmic, {}};
        reference.run(budget);
        const QList<QPointF> path = pathOf(result);
        QVERIFY2(path == reference.out, qPrintable(QStringLiteral("round %1: %2 points, reference %3")
                                                       .arg(round)
                                                       .arg(path.size())
                                                       .arg(reference.out.size())));
        QVERIFY(path.size() <= std::clamp(budget, 6, 8192));
        QCOMPARE(result.value("count").toInt(), path.size());
        // The second call answers from the entry and the tree; packed, the same.
        QCOMPARE(pathOf(cache.prepare(source, bounds, budget, logarithmic)), path);
        const QVariantMap fromPacked = cache.prepare(packed(engine, points), bounds, budget, logarithmic);
        QCOMPARE(pathOf(fromPacked), path);
        // The peak is compared between the two forms only, since the reference does not compute
        // one.
        QCOMPARE(fromPacked.value("peak"), result.value("peak"));
    }
}

void TestSpectrumPathCache::queryEqualsLinearFold()
{
    QJSEngine engine;
    SpectrumPathCache cache;
    QRandomGenerator random(7);
    QList<QPointF> points;
    // Many equal values (zeros of both signs among them), NaN and infinities,
    // which never count.
    for (int i = 0; i < 5000; ++i) {
        // Only 21 different values over 5000 points, so most ranges contain ties.
        double y = std::round(uniform(random, 0.0, 20.0));
        if (random.bounded(10) == 0)
            y = kNaN;
        else if (random.bounded(40) == 0)
            y = random.bounded(2) ? std::numeric_limits<double>::infinity()
                                  : -std::numeric_limits<double>::infinity();
        else if (y == 0 && random.bounded(2))
            y = -0.0;
        points.append(QPointF(i, y));
    }
    // A stretch of 300 NaN makes whole leaves empty.
    for (int i = 1000; i < 1300; ++i)
        points[i].setY(kNaN);
    // The call serves only to create the entry; the view and the path do not matter here. x is the
    // index, so the entry is ordered and gets a tree.
    cache.prepare(makeArray(engine, points), QRectF(0, 0, 1, 1), 100, false);
    const SpectrumPathCache::Entry& entry = cache.entries().first();
    QCOMPARE(entry.leafCount, 128);
    // A binary tree over 128 leaves has 255 nodes, so twice the leaf count has room for it.
    QCOMPARE(entry.nodes.size(), 256);
    for (int round = 0; round < 3000; ++round) {
        const qint64 from = random.bounded(-2, 5002);
        // Every fifth round takes a range of at most two points. In the others the end may lie
        // before the start or outside the data.
        const qint64 to = round % 5 == 0 ? from + random.bounded(0, 3) : random.bounded(-2, 5002);
        SpectrumPathCache::Extrema expected;
        // A reversed, empty or partly outside range is expected to give no result; it is not cut
        // down to the valid part. [-1, 10) finds nothing although points 0 to 9 exist.
        if (from >= 0 && from < to && to <= points.size()) {
            // Uses the entry's own include() in rising order, so the test checks how query()
            // combines nodes and not the rule for a single point.
            for (qint64 i = from; i < to; ++i)
                entry.include(expected, i);
        }
        const SpectrumPathCache::Extrema got = entry.query(from, to);
        // Comparing indices and not values also checks that the first of several equal extremes
        // wins, with 0.0 and -0.0 counting as equal.
        QVERIFY2(got.minIndex == expected.minIndex && got.maxIndex == expected.maxIndex,
                 qPrintable(QStringLiteral("[%1, %2)").arg(from).arg(to)));
    }
    // Lies wholly within the stretch of NaN from 1000 to 1299, so there is no extreme to report.
    SpectrumPathCache::Extrema none = entry.query(1010, 1290);
    QCOMPARE(none.minIndex, -1);
    QCOMPARE(none.maxIndex, -1);
}

void TestSpectrumPathCache::survivesEngineDestruction()
{
    auto engine = std::make_unique<QJSEngine>();
    auto cache = std::make_unique<SpectrumPathCache>();
    const QJSValue make = engine->evaluate("(n => Array.from({length: n}, (_, i) => ({x: i, y: i % 9})))");
    for (int k = 0; k < 3; ++k)
        cache->prepare(make.call({5000 + k}), QRectF(0, 0, 100, 9), 64, false);
    // Kept in a variable, so that a script value outside the cache also outlives the engine.
    QJSValue held = make.call({10});
    cache->prepare(held, QRectF(0, 0, 10, 9), 64, false);
    QCOMPARE(cache->entries().size(), 4);
    // The order is the test: the engine goes while four entries still hold script values, and the
    // cache is destroyed after it. There is nothing to compare afterwards; the test passes if both
    // resets complete.
    engine.reset();
    cache.reset();
}

// Runs with a core application and no GUI. The moc include below is needed because classes with
// Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(TestSpectrumPathCache)
#include "tst_spectrum_path_cache.moc"
