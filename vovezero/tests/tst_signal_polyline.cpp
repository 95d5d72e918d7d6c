// SignalPolylineItem offscreen: conversion, bookkeeping and selection of its
// data, the geometry of its node (built by calling updatePaintNode from a test
// subclass on the GUI thread), node reuse, the frame report and its samples.

#include "vovezero/charts/chart_types.h"
#include "vovezero/charts/prepared_spectrum_path.h"
#include "vovezero/charts/signal_polyline_item.h"
#include "vovezero/charts/spectrum_path_cache.h"
#include "vovezero/log/performance_diagnostics.h"

#include "geometry_node_test_support.h"

#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSGGeometryNode>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

using Vertex = QSGGeometry::ColoredPoint2D;

// Exposes the render-thread half, driven here on the GUI thread.
class ProbeItem : public SignalPolylineItem
{
public:
    using SignalPolylineItem::selectVisiblePoints;
    using SignalPolylineItem::visiblePoints;

    // Root of the last frame, handed back as the old node on the next one. Null before the first
    // frame and after a frame that has nothing it can draw.
    QSGNode* node = nullptr;

    // One frame; answers the node's vertices in drawing order.
    QList<Vertex> frame()
    {
        // updatePaintNode may keep the old node, or delete it and answer null, so the result must
        // replace the pointer each time; the old value must not be used after the call.
        node = updatePaintNode(node, nullptr);
        return vertices(node);
    }

    static QList<Vertex> vertices(QSGNode* node) { return geometry_node_test::vertices(node); }

    // No scene graph takes the node over here, so the probe owns it. Deleting null is harmless
    // when no frame was built or the last one was not drawable.
    ~ProbeItem() override { delete node; }
};

// Gives a braced list the type QList<QPointF>, which streaming into a test row or passing to
// variants() needs.
QList<QPointF> pts(std::initializer_list<QPointF> list)
{
    return QList<QPointF>(list);
}

// Wraps each point in a QVariant, the list form that setPoints and setNormalizedPath are given in
// these tests.
QVariantList variants(const QList<QPointF>& points)
{
    QVariantList list;
    for (const QPointF& p : points)
        list.append(p);
    return list;
}

// Min/max buckets written out plainly.
QList<QPointF> referenceSelection(const QList<QPointF>& s, double x0, double x1, int budget)
{
    // The size stands for "none found". Scanning backwards leaves the lowest match in each: lo is
    // the first sample at or right of x0, hi the first beyond x1. This relies on s being sorted by
    // x.
    qsizetype lo = s.size(), hi = s.size();
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        if (s[i].x() >= x0)
            lo = i;
        if (s[i].x() > x1)
            hi = i;
    }
    // One neighbour is kept on each side so that the line runs on past the viewport's edges. With
    // x = 0..9 and a viewport of 2.5 to 6.5, lo is 3 and hi is 7, so the range is 2 up to but not
    // including 8. An empty list gives an empty range.
    const qsizetype first = std::max<qsizetype>(lo - 1, 0), last = std::min(hi + 1, s.size());
    if (last - first <= budget)
        return s.mid(first, last - first);
    QList<QPointF> out;
    // A bucket yields at most two points, so half the budget is the number of buckets; an odd
    // budget of 601 gives 300 buckets and at most 600 points. As count exceeds the budget here, no
    // bucket is empty and mn and mx always get set.
    const qsizetype buckets = budget / 2, count = last - first;
    for (qsizetype k = 0; k < buckets; ++k) {
        qsizetype mn = -1, mx = -1;
        // Multiplying before dividing makes neighbouring buckets meet without gap or overlap, and
        // the last one ends exactly at last. Ten samples in two buckets split as 0 to 4 and 5 to
        // 9.
        for (qsizetype i = first + k * count / buckets; i < first + (k + 1) * count / buckets; ++i) {
            // The strict comparisons keep the first of equal values, a tie rule the item has to
            // share for the results to match.
            if (mn < 0 || s[i].y() < s[mn].y())
                mn = i;
            if (mx < 0 || s[i].y() > s[mx].y())
                mx = i;
        }
        // The earlier index goes first, whether it is the minimum or the maximum, so the output
        // stays in sample order. A flat bucket has mn == mx and gives a single point.
        out.append(s[std::min(mn, mx)]);
        if (mn != mx)
            out.append(s[std::max(mn, mx)]);
    }
    return out;
}

// generateDouble answers from 0 up to but not including 1, so lo can occur and the range ends at
// hi.
double uniform(QRandomGenerator& random, double lo, double hi)
{
    return lo + random.generateDouble() * (hi - lo);
}

// Filled by captureHandler and read by the tests, mostly through last(), so the order in which the
// item logs matters.
QStringList capturedLines;
QtMessageHandler previousHandler = nullptr;

// Keeps the chart's info lines for the tests and passes everything else to the handler installed
// before. That forwarding matters: the message performanceSamples tells QTest to expect goes that
// way.
void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtInfoMsg && message.startsWith(QLatin1String("[signal-chart]"))) {
        capturedLines.append(message);
        return;
    }
    previousHandler(type, context, message);
}

} // namespace

// QTest runs the private slots in the order declared here. A slot named with _data fills the table
// for the slot of the same name, which then runs once per row.
class TestSignalPolyline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The types must be registered before create() compiles QML that imports Kvrd.Charts. The
        // variable is set before any test makes an item, because several tests compare the timing
        // lines.
        vovezero::charts::registerChartTypes();
        qputenv("KVRD_PREVIEW_TIMING", "1");
        previousHandler = qInstallMessageHandler(captureHandler);
    }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
    // Runs before each test function and each data row, so counts of captured lines start from
    // zero.
    void init() { capturedLines.clear(); }

    void convertsScriptSamples_data();
    void convertsScriptSamples();
    void revisionsAndSignals();
    void clampsAndFuzzyViewport_data();
    void clampsAndFuzzyViewport();
    void preparedPathKeepsItsIdentity();
    void selection_data();
    void selection();
    void selectionMatchesReferenceOnRandomData();
    void packedPointsMatchTheListRoad();

    void vertexCounts_data();
    void vertexCounts();
    void notDrawable_data();
    void notDrawable();
    void chunksFillAndSpill();
    void premultipliedColourJoinSideAndClip();
    void reuseOrRebuild_data();
    void reuseOrRebuild();
    void devicePixelRatioChangeRebuilds();
    void framePreparedRules();
    void performanceSamples();
    void extremeCoordinates();
    void destroyedWithReportInFlight();

private:
    // Serves every component made from QML. Items from create() get their context from it; a
    // ProbeItem built in C++ has none and cannot be passed to run().
    QQmlEngine engine_;
    std::unique_ptr<SignalPolylineItem> create(const QString& body = {});
    void run(QObject* scope, const QString& script);
};

// Builds an item from QML with body placed inside its braces. Answers null after printing the
// component's errors, so callers test the pointer first.
std::unique_ptr<SignalPolylineItem> TestSignalPolyline::create(const QString& body)
{
    QQmlComponent component(&engine_);
    component.setData(("import Kvrd.Charts 1.0\nSignalPolyline { " + body + " }").toUtf8(), QUrl());
    std::unique_ptr<SignalPolylineItem> item(qobject_cast<SignalPolylineItem*>(component.create()));
    if (!item)
        qWarning() << component.errors();
    return item;
}

void TestSignalPolyline::run(QObject* scope, const QString& script)
{
    // The item is the scope object, so a bare assignment such as "points = [...]" writes the
    // item's own property.
    QQmlExpression expression(qmlContext(scope), scope, script);
    expression.evaluate();
    QVERIFY2(!expression.hasError(), qPrintable(expression.error().toString()));
}

void TestSignalPolyline::convertsScriptSamples_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("normalized");
    QTest::addColumn<QList<QPointF>>("samples");
    // The string '5' converts to a number and stays. A missing y, a NaN or infinite coordinate,
    // text that is no number, null and a bare number each drop their element, which leaves three
    // of nine.
    QTest::newRow("mixed elements")
        << "[{x: 1, y: 2}, Qt.point(3, 4), {x: '5', y: 6}, {x: 7}, {x: NaN, y: 1}, {x: Infinity, y: 1},"
           " {x: 'a', y: 1}, null, 8]"
        << false << pts({{1, 2}, {3, 4}, {5, 6}});
    // Points are sorted by x, and those with equal x keep their input order: (1, 1) stays ahead of
    // (1, 5).
    QTest::newRow("sorted, equal x stable") << "[{x: 3, y: 0}, {x: 1, y: 1}, {x: 2, y: 2}, {x: 1, y: 5}]"
                                            << false << pts({{1, 1}, {1, 5}, {2, 2}, {3, 0}});
    // The same input through normalizedPath is not sorted, since such a path is drawn in the order
    // given.
    QTest::newRow("normalised keeps order") << "[{x: 3, y: 0}, {x: 1, y: 1}, {x: 2, y: 2}, {x: 1, y: 5}]"
                                            << true << pts({{3, 0}, {1, 1}, {2, 2}, {1, 5}});
}

void TestSignalPolyline::convertsScriptSamples()
{
    QFETCH(QString, list);
    QFETCH(bool, normalized);
    QFETCH(QList<QPointF>, samples);
    auto item = create();
    QVERIFY(item);
    // Assigning from script sends real JavaScript arrays and objects through the conversion, which
    // a C++ call to setPoints with a QVariantList would not do.
    run(item.get(), (normalized ? "normalizedPath = " : "points = ") + list);
    QCOMPARE(item->samplePoints(), samples);
    QCOMPARE(item->isNormalized(), normalized);
    // Both list properties answer for the same data, whichever of them was written.
    QCOMPARE(item->points().size(), item->normalizedPath().size());
    // The prepared path reads back the converted samples.
    QCOMPARE(item->preparedPath().value<PreparedSpectrumPath>().points, samples);
}

void TestSignalPolyline::revisionsAndSignals()
{
    auto item = create();
    QSignalSpy changed(item.get(), &SignalPolylineItem::pointsChanged);
    const QVariantList list = variants(pts({{0, 0}, {1, 1}}));
    item->setPoints(list);
    item->setPoints(list);
    // Writing an equal list is still a write: each call signals and raises the revision, with no
    // comparison of contents.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(item->revision(), quint64(2));
    // The timing line of a data write, with QDebug's spacing.
    QCOMPARE(capturedLines.size(), 2);
    QVERIFY2(QRegularExpression(
                 R"(^\[signal-chart\] SignalPolylineItem\(.*\) revision= 2 samples= 2 convert_ms= \d+$)")
                 .match(capturedLines.last())
                 .hasMatch(),
             qPrintable(capturedLines.last()));

    // An invalid variant stands for an empty prepared path. It replaces the two points, so it
    // signals and raises the revision to 3, and it marks the item as normalised.
    item->setPreparedPath(QVariant());
    QCOMPARE(changed.size(), 3);
    QVERIFY(item->isNormalized());
    QVERIFY(item->samplePoints().isEmpty());
    QVERIFY(item->points().isEmpty());
    // Clearing through the prepared path logs no conversion line, so the count stays at two.
    QCOMPARE(capturedLines.size(), 2);
    // An empty path again is the one shown.
    item->setPreparedPath(QVariant::fromValue(QStringLiteral("unrelated")));
    // A variant of another type also reads as an empty path, which is what the item already holds,
    // so neither the signal nor the revision moves.
    QCOMPARE(changed.size(), 3);
    QCOMPARE(item->revision(), quint64(3));
}

void TestSignalPolyline::clampsAndFuzzyViewport_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("notifications");
    // How far revision() grows. The rows show that budget and viewport changes raise it, while
    // width and colour changes signal without touching it.
    QTest::addColumn<int>("revisions");
    // Budgets are held between 2 and 4096. Two is the least that can carry a bucket's minimum and
    // maximum.
    QTest::newRow("budget 0") << "pointBudget" << QVariant() << QVariant(0) << QVariant(2) << 1 << 1;
    QTest::newRow("budget 1") << "pointBudget" << QVariant() << QVariant(1) << QVariant(2) << 1 << 1;
    QTest::newRow("budget -5") << "pointBudget" << QVariant() << QVariant(-5) << QVariant(2) << 1 << 1;
    QTest::newRow("budget 100000") << "pointBudget" << QVariant() << QVariant(100000) << QVariant(4096) << 1
                                   << 1;
    // 2048 is the default budget, so writing it changes nothing. The "again" rows for width and
    // colour rest on their defaults, 1.0 and blue, in the same way.
    QTest::newRow("budget again") << "pointBudget" << QVariant() << QVariant(2048) << QVariant(2048) << 0
                                  << 0;
    QTest::newRow("width 0.1") << "lineWidth" << QVariant() << QVariant(0.1) << QVariant(0.5) << 1 << 0;
    // A width that is not finite is ignored and the old value stays, unlike 0.1, which is raised
    // to the minimum of 0.5.
    QTest::newRow("width NaN") << "lineWidth" << QVariant() << QVariant(qQNaN()) << QVariant(1.0) << 0 << 0;
    QTest::newRow("width inf") << "lineWidth" << QVariant() << QVariant(qInf()) << QVariant(1.0) << 0 << 0;
    QTest::newRow("width again") << "lineWidth" << QVariant() << QVariant(1.0) << QVariant(1.0) << 0 << 0;
    QTest::newRow("colour") << "lineColor" << QVariant() << QVariant(QColor(Qt::red))
                            << QVariant(QColor(Qt::red)) << 1 << 0;
    QTest::newRow("colour again") << "lineColor" << QVariant() << QVariant(QColor(Qt::blue))
                                  << QVariant(QColor(Qt::blue)) << 0 << 0;
    QTest::newRow("x 1 to 1 + 1e-14")
        << "viewport" << QVariant(QRectF(1, 0, 1, 1)) << QVariant(QRectF(1 + 1e-14, 0, 1, 1))
        << QVariant(QRectF(1, 0, 1, 1)) << 0 << 0;
    // Near zero a relative tolerance would be useless, so it is absolute there: 1e-13 counts as no
    // change, while 1e-11 in the next row is a new viewport.
    QTest::newRow("x 0 to 1e-13") << "viewport" << QVariant() << QVariant(QRectF(1e-13, 0, 1, 1))
                                  << QVariant(QRectF(0, 0, 1, 1)) << 0 << 0;
    QTest::newRow("x 0 to 1e-11") << "viewport" << QVariant() << QVariant(QRectF(1e-11, 0, 1, 1))
                                  << QVariant(QRectF(1e-11, 0, 1, 1)) << 1 << 1;
}

void TestSignalPolyline::clampsAndFuzzyViewport()
{
    QFETCH(QString, property);
    QFETCH(QVariant, initial);
    QFETCH(QVariant, written);
    QFETCH(QVariant, stored);
    QFETCH(int, notifications);
    QFETCH(int, revisions);
    auto item = create();
    const QByteArray name = property.toLatin1();
    // An invalid initial value means that the row starts from the item's default.
    if (initial.isValid())
        QVERIFY(item->setProperty(name, initial));
    // Taken after the initial write, like the spy below, so that only the tested write is counted.
    const quint64 revision = item->revision();
    // The notify signal is looked up by property name, which lets one test body serve every
    // property in the table.
    const QMetaProperty meta = item->metaObject()->property(item->metaObject()->indexOfProperty(name));
    QSignalSpy spy(item.get(), meta.notifySignal());
    QVERIFY(item->setProperty(name, written));
    QCOMPARE(spy.size(), notifications);
    QCOMPARE(item->revision() - revision, quint64(revisions));
    if (stored.typeId() == QMetaType::QRectF)
        QCOMPARE(item->viewport(), stored.toRectF()); // QRectF's own comparison is fuzzy too
    else
        QCOMPARE(item->property(name), stored);
}

void TestSignalPolyline::preparedPathKeepsItsIdentity()
{
    QQmlComponent component(&engine_);
    // prepare() reduces the 5000 samples to 256 and stores the result. hand() gives its path to
    // the line directly, and handAgainThroughAList() sends the same path through a JavaScript
    // array first.
    component.setData(R"(
import QtQuick
import Kvrd.Charts 1.0
Item {
    property var source: Array.from({length: 5000}, (_, i) => ({x: i, y: i % 13}))
    property var prepared
    SpectrumPathCache { id: cache; objectName: "cache" }
    SignalPolyline { id: line; objectName: "line" }
    function prepare() { prepared = cache.prepare(source, Qt.rect(0, 0, 5000, 12), 256, false) }
    function hand() { line.preparedPath = prepared.path }
    function handAgainThroughAList() { var rows = [{path: prepared.path}]; line.preparedPath = rows[0].path }
}
)",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* line = root->findChild<SignalPolylineItem*>("line");
    QSignalSpy changed(line, &SignalPolylineItem::pointsChanged);
    QMetaObject::invokeMethod(root.get(), "prepare");
    QMetaObject::invokeMethod(root.get(), "hand");
    QCOMPARE(changed.size(), 1);
    // This copy shares the item's buffer and keeps it alive, so its address cannot be reused and
    // the pointer comparisons below stay meaningful.
    const QList<QPointF> shown = line->samplePoints();
    QCOMPARE(shown.size(), 256);
    // The same path twice more, once directly and once through a list: neither counts as a change,
    // because the path is recognised as the one already shown.
    QMetaObject::invokeMethod(root.get(), "hand");
    QMetaObject::invokeMethod(root.get(), "handAgainThroughAList");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(line->revision(), quint64(1));
    QVERIFY(line->samplePoints().constData() == shown.constData());
    // The map's own path shares the same list.
    QVariant prepared = root->property("prepared");
    // A var property may come back as a QJSValue, which has to be unwrapped before toMap() can see
    // its entries.
    if (prepared.metaType() == QMetaType::fromType<QJSValue>())
        prepared = prepared.value<QJSValue>().toVariant();
    const QVariantMap map = prepared.toMap();
    QVERIFY(map.value("path").value<PreparedSpectrumPath>().points.constData() == shown.constData());
    // A new preparation is a new path.
    QMetaObject::invokeMethod(root.get(), "prepare");
    QMetaObject::invokeMethod(root.get(), "hand");
    // Source and arguments are the same as before, yet the write signals: a path is recognised by
    // its identity, not by its points.
    QCOMPARE(changed.size(), 2);
}

void TestSignalPolyline::selection_data()
{
    QTest::addColumn<QRectF>("viewport");
    QTest::addColumn<int>("budget");
    QTest::addColumn<QList<double>>("xs");
    // The viewport spans 2.5 to 6.5. Samples 3 to 6 lie inside; 2 and 7 are the neighbours on
    // either side.
    QTest::newRow("inside") << QRectF(2.5, 0, 4, 1) << 100 << QList<double>{2, 3, 4, 5, 6, 7};
    // With nothing inside, only the nearest sample remains, here the last as left neighbour and in
    // the next row the first as right neighbour.
    QTest::newRow("right of all") << QRectF(20, 0, 4, 1) << 100 << QList<double>{9};
    QTest::newRow("left of all") << QRectF(-20, 0, 4, 1) << 100 << QList<double>{0};
    // y: 5 1 9 1 9 | 0 0 0 0 0 gives 1 at index 1, then 9 at index 2.
    QTest::newRow("bucket ties") << QRectF(0, 0, 9, 1) << 4 << QList<double>{1, 2, 5};
}

void TestSignalPolyline::selection()
{
    QFETCH(QRectF, viewport);
    QFETCH(int, budget);
    QFETCH(QList<double>, xs);
    ProbeItem item;
    const double ys[] = {5, 1, 9, 1, 9, 0, 0, 0, 0, 0};
    QList<QPointF> samples;
    for (int i = 0; i < 10; ++i)
        samples.append(QPointF(i, ys[i]));
    item.setPoints(variants(samples));
    item.setViewport(viewport);
    item.setPointBudget(budget);
    // Called directly, so selection is tested without a size, a window or a frame.
    item.selectVisiblePoints();
    QList<double> got;
    for (const QPointF& p : item.visiblePoints())
        got.append(p.x());
    QCOMPARE(got, xs);
}

void TestSignalPolyline::selectionMatchesReferenceOnRandomData()
{
    // A fixed seed gives the same data on every run, so a failure can be repeated.
    QRandomGenerator random(203);
    ProbeItem item;
    const struct
    {
        int samples;
        int budget;
        int expected;
    } fixed[] = {{10000, 600, 600}, {10000, 601, 600}, {601, 600, -1}, {600, 600, 600}};
    // 601 samples in 300 buckets leave two or three to each, so a tie in y can shorten the result;
    // expected is -1 there and only bounds are tested. 600 samples fit the budget of 600 and come
    // back whole.
    for (const auto& f : fixed) {
        QList<QPointF> samples;
        for (int i = 0; i < f.samples; ++i)
            samples.append(QPointF(i, random.bounded(1000)));
        item.setPoints(variants(samples));
        item.setViewport(QRectF(1, 0, f.samples - 3, 1)); // keeps both ends as neighbours
        item.setPointBudget(f.budget);
        item.selectVisiblePoints();
        if (f.expected < 0)
            QVERIFY(item.visiblePoints().size() <= f.budget && item.visiblePoints().size() < f.samples);
        else
            QCOMPARE(item.visiblePoints().size(), f.expected);
        QCOMPARE(item.visiblePoints(), referenceSelection(samples, 1, f.samples - 2, f.budget));
    }
    for (int round = 0; round < 40; ++round) {
        // The count can be 0, which covers the empty list.
        const int n = random.bounded(0, 20000);
        QList<QPointF> samples;
        // Rounding leaves at most 201 distinct x values, so long runs share an x and the order
        // within them shows whether the item's sort is stable.
        for (int i = 0; i < n; ++i)
            samples.append(QPointF(std::round(uniform(random, -100.0, 100.0)), uniform(random, -5.0, 5.0)));
        item.setPoints(variants(samples));
        std::stable_sort(samples.begin(), samples.end(), [](auto a, auto b) { return a.x() < b.x(); });
        // The viewport may start or end beyond the data, which spans -100 to 100, so some rounds
        // can see only part of it or none.
        const double x0 = uniform(random, -120.0, 120.0), w = uniform(random, 0.0, 150.0);
        // Stays within 2 to 4096, so the item does not clamp it and the reference works with the
        // same budget.
        const int budget = random.bounded(2, 4097);
        item.setViewport(QRectF(x0, 0, w, 1));
        item.setPointBudget(budget);
        item.selectVisiblePoints();
        QCOMPARE(item.samplePoints(), samples);
        QCOMPARE(item.visiblePoints(), referenceSelection(samples, x0, x0 + w, budget));
    }
}

// A packed series selects as the same points given as a list do; finite
// points in order are shared, not copied.
void TestSignalPolyline::packedPointsMatchTheListRoad()
{
    QRandomGenerator random(877);
    ProbeItem fromList;
    ProbeItem fromPacked;
    for (int round = 0; round < 30; ++round) {
        const int n = random.bounded(0, 12000);
        // Three kinds of round take turns: points in order and finite, points out of order with
        // some NaN, and points out of order but finite.
        const bool ordered = round % 3 == 0;
        QList<QPointF> samples;
        for (int i = 0; i < n; ++i) {
            const double x = ordered ? double(i) : std::round(uniform(random, -100.0, 100.0));
            // In every third round a NaN y goes in at index 5, 102, 199 and so on. Both items have
            // to drop these; a NaN left in would make the comparison of the lists fail.
            const double y = round % 3 == 1 && i % 97 == 5 ? NAN : uniform(random, -5.0, 5.0);
            samples.append(QPointF(x, y));
        }
        fromList.setPoints(variants(samples));
        fromPacked.setPointsValue(QVariant::fromValue(samples));
        QCOMPARE(fromPacked.samplePoints(), fromList.samplePoints());
        if (ordered)
            QVERIFY(fromPacked.samplePoints().constData() == samples.constData());
        // pointsValue() hands back the list as written, in the same buffer, even in rounds where
        // the samples were sorted or filtered.
        QCOMPARE(fromPacked.pointsValue().value<QList<QPointF>>().constData(), samples.constData());
        // The width reaches 12000 because the ordered rounds use x values up to 11998.
        const double x0 = uniform(random, -120.0, 120.0), w = uniform(random, 0.0, 12000.0);
        const int budget = random.bounded(2, 4097);
        for (ProbeItem* item : {&fromList, &fromPacked}) {
            item->setViewport(QRectF(x0, 0, w, 1));
            item->setPointBudget(budget);
            item->selectVisiblePoints();
        }
        QCOMPARE(fromPacked.visiblePoints(), fromList.visiblePoints());
    }
}

void TestSignalPolyline::vertexCounts_data()
{
    QTest::addColumn<QList<QPointF>>("path");
    QTest::addColumn<int>("vertices");
    // A segment is 18 vertices: two triangles for the core and two for the fringe on each side.
    QTest::newRow("one segment") << pts({{0.2, 0.2}, {0.8, 0.8}}) << 18;
    // Two segments of 18 and a join of 9. The join is made even where the line does not bend.
    QTest::newRow("straight line of three") << pts({{0.1, 0.5}, {0.5, 0.5}, {0.9, 0.5}}) << 45;
    // The repeated point makes no segment of its own, and the segments before and after it are
    // still joined, hence 45 and not 36.
    QTest::newRow("equal points still join") << pts({{0.1, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.9, 0.2}}) << 45;
    // The first segment lies wholly outside and is dropped; the second enters the item and is cut
    // at its edge.
    QTest::newRow("outside the item") << pts({{2, 2}, {3, 3}, {0.5, 0.5}}) << 18;
    QTest::newRow("only outside") << pts({{2, 2}, {3, 3}}) << 0;
}

void TestSignalPolyline::vertexCounts()
{
    QFETCH(QList<QPointF>, path);
    QFETCH(int, vertices);
    ProbeItem item;
    item.setSize(QSizeF(100, 100));
    item.setNormalizedPath(variants(path));
    QCOMPARE(item.frame().size(), vertices);
    // A path with nothing in view still has a root node, only without children. A null node is
    // reserved for items that cannot be drawn at all.
    QVERIFY(item.node);
    QCOMPARE(item.node->childCount(), vertices ? 1 : 0);
    QVERIFY(
        capturedLines.last().contains(QStringLiteral("vertices= %1 geometry_reused= false").arg(vertices)));
}

void TestSignalPolyline::notDrawable_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QRectF>("viewport");
    QTest::addColumn<int>("samples");
    QTest::newRow("width 0") << QSizeF(0, 100) << QRectF(0, 0, 1, 1) << 5;
    QTest::newRow("height 0") << QSizeF(100, 0) << QRectF(0, 0, 1, 1) << 5;
    // A line needs two samples.
    QTest::newRow("one sample") << QSizeF(100, 100) << QRectF(0, 0, 1, 1) << 1;
    QTest::newRow("viewport width 0") << QSizeF(100, 100) << QRectF(0, 0, 0, 1) << 5;
    QTest::newRow("viewport height NaN") << QSizeF(100, 100) << QRectF(0, 0, 1, qQNaN()) << 5;
}

void TestSignalPolyline::notDrawable()
{
    QFETCH(QSizeF, size);
    QFETCH(QRectF, viewport);
    QFETCH(int, samples);
    ProbeItem item;
    QSignalSpy prepared(&item, &SignalPolylineItem::framePrepared);
    item.setSize(QSizeF(100, 100));
    item.setPoints(variants(pts({{0, 0}, {0.5, 0.5}, {1, 1}, {1.5, 0}, {2, 1}})));
    // A frame is drawn first so that there is an old node for the undrawable frame to delete.
    QVERIFY(!item.frame().isEmpty());
    // The report is posted rather than emitted inside the frame, so the event loop has to run
    // before the spy sees it.
    QTRY_COMPARE(prepared.size(), 1);
    item.setSize(size);
    item.setViewport(viewport);
    QList<QVariant> list = variants(pts({{0, 0}, {0.5, 0.5}, {1, 1}, {1.5, 0}, {2, 1}}));
    item.setPoints(list.mid(0, samples));
    item.frame(); // deletes the old node; ASan sees a leak or a second delete
    QVERIFY(!item.node);
    QTest::qWait(20);
    QCOMPARE(prepared.size(), 1);
    // The request survives: the next drawable frame reports.
    item.setSize(QSizeF(100, 100));
    item.setViewport(QRectF(0, 0, 2, 1));
    item.setPoints(list);
    item.frame();
    QTRY_COMPARE(prepared.size(), 2);
}

void TestSignalPolyline::chunksFillAndSpill()
{
    // Segments kept apart by a point whose item coordinate overflows: 1820 of
    // them are exactly one chunk; 1818 and a joined pair are 9 vertices more.
    const auto build = [](int single, bool pair) {
        QVariantList list;
        // 1e307 times the item's width of 100 is beyond the range of a double, so the point cannot
        // be drawn and breaks the line on both sides.
        const QVariant apart = QVariant(QPointF(1e307, 0.5));
        for (int k = 0; k < single; ++k) {
            const double y = 0.1 + 0.8 * k / single;
            list << QPointF(0.1, y) << QPointF(0.9, y) << apart;
        }
        if (pair)
            list << QPointF(0.1, 0.95) << QPointF(0.5, 0.95) << QPointF(0.9, 0.97);
        return list;
    };
    ProbeItem item;
    item.setSize(QSizeF(100, 100));
    // The path has 5460 points, more than the default budget of 2048, and still draws every
    // segment: a normalised path is not thinned.
    item.setNormalizedPath(build(1820, false));
    QCOMPARE(item.frame().size(), 32760);
    QCOMPARE(item.node->childCount(), 1);
    item.setNormalizedPath(build(1818, true));
    // 1818 * 18 + 45 = 32769. The first chunk takes 32760 of them, all the segments, and the
    // join's 9 open a second chunk.
    QCOMPARE(item.frame().size(), 32769);
    QCOMPARE(item.node->childCount(), 2);
    QCOMPARE(static_cast<QSGGeometryNode*>(item.node->lastChild())->geometry()->vertexCount(), 9);
    // The chunk's geometry is the one reused; the spilled chunk goes again.
    QSGNode* firstChunk = item.node->firstChild();
    item.setNormalizedPath(build(1820, false));
    QCOMPARE(item.frame().size(), 32760);
    QCOMPARE(item.node->childCount(), 1);
    QVERIFY(item.node->firstChild() == firstChunk);
}

void TestSignalPolyline::premultipliedColourJoinSideAndClip()
{
    ProbeItem item;
    item.setSize(QSizeF(100, 100));
    item.setLineColor(QColor(200, 100, 51, 128));
    item.setLineWidth(3);
    // Right, then down in item coordinates: the join fills the upper right.
    item.setNormalizedPath(variants(pts({{0, 0}, {0.1, 0}, {0.1, 0.1}})));
    const QList<Vertex> v = item.frame();
    // Vertices 0 to 17 are the first segment, 18 to 35 the second and 36 to 44 the join. The
    // indices below count on this order.
    QCOMPARE(v.size(), 45);
    const auto at = [&](int i) {
        return QPointF(v[i].x, v[i].y);
    };
    // Core of the first segment: hw = 1 across y.
    QCOMPARE(at(0), QPointF(0, 1));
    QCOMPARE(at(1), QPointF(0, -1));
    QCOMPARE(at(2), QPointF(10, 1));
    // The s = -1 fringe first: outer edge at -ho = -2.
    QCOMPARE(at(7), QPointF(0, -2));
    // The join's core is a triangle from the corner at (10, 0) to the ends of both cores on the
    // outer side of the bend.
    QCOMPARE(at(36), QPointF(10, 0));
    QCOMPARE(at(37), QPointF(10, -1));
    QCOMPARE(at(38), QPointF(11, 0));
    QCOMPARE(at(43), QPointF(10, -2));
    QCOMPARE(at(44), QPointF(12, 0));
    // 128/255 of (200, 100, 51): 100.39, 50.2, 25.6, 128, rounded; outer edges transparent.
    for (int i : {0, 1, 2, 6, 8, 36, 37, 38}) {
        QCOMPARE(v[i].r, 100);
        QCOMPARE(v[i].g, 50);
        QCOMPARE(v[i].b, 26);
        QCOMPARE(v[i].a, 128);
    }
    for (int i : {7, 10, 11, 43, 44})
        QCOMPARE(v[i].r + v[i].g + v[i].b + v[i].a, 0);

    // From far outside to the centre: cut where it enters the grown rectangle.
    item.setLineWidth(1);
    item.setPoints(variants(pts({{-1000, 50}, {50, 50}})));
    // A viewport of 100 by 100 on an item of the same size makes one data unit one pixel, so the
    // cut can be read off in data coordinates.
    item.setViewport(QRectF(0, 0, 100, 100));
    const QList<Vertex> cut = item.frame();
    QCOMPARE(cut.size(), 18);
    QCOMPARE(QPointF(cut[0].x, cut[0].y), QPointF(-1, 50)); // core of width 0, ho = 1
    QCOMPARE(QPointF(cut[2].x, cut[2].y), QPointF(50, 50));
}

void TestSignalPolyline::reuseOrRebuild_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("rebuilt");
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("colour") << "colour" << true;
    QTest::newRow("width") << "width" << true;
    // These two rows bracket the size tolerance: 1/2048 px keeps the geometry and 1/512 px
    // rebuilds it.
    QTest::newRow("size by 1/2048 px") << "tiny resize" << false;
    QTest::newRow("size by 1/512 px") << "resize" << true;
    // Vertices are in item coordinates, so moving the item leaves them valid.
    QTest::newRow("move") << "move" << false;
    QTest::newRow("viewport") << "viewport" << true;
    // All three points fit a budget of 3, so the selection is the same as before; the change of
    // budget alone forces the rebuild.
    QTest::newRow("budget") << "budget" << true;
}

void TestSignalPolyline::reuseOrRebuild()
{
    QFETCH(QString, change);
    QFETCH(bool, rebuilt);
    ProbeItem item;
    QSignalSpy prepared(&item, &SignalPolylineItem::framePrepared);
    item.setSize(QSizeF(100, 100));
    item.setPoints(variants(pts({{0, 0}, {0.5, 0.9}, {1, 0.1}})));
    item.frame();
    // The first frame's report is awaited here so that it cannot be counted as the second one's.
    QTRY_COMPARE(prepared.size(), 1);
    if (change == "colour")
        item.setLineColor(Qt::red);
    else if (change == "width")
        item.setLineWidth(2);
    else if (change == "tiny resize")
        item.setWidth(100 + 1.0 / 2048);
    else if (change == "resize")
        item.setWidth(100 + 1.0 / 512);
    else if (change == "move")
        item.setPosition(QPointF(30, 40));
    else if (change == "viewport")
        item.setViewport(QRectF(0, 0, 2, 1));
    else if (change == "budget")
        item.setPointBudget(3);
    item.frame();
    QVERIFY(capturedLines.last().contains(rebuilt ? "geometry_reused= false" : "geometry_reused= true"));
    QTest::qWait(20);
    // A reused frame that nobody asked for sends no report, so the count stays at one.
    QCOMPARE(prepared.size(), rebuilt ? 2 : 1);
}

void TestSignalPolyline::devicePixelRatioChangeRebuilds()
{
    // The offscreen screens of the test run: the second one at ratio 2.
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The test depends on the platform being started with two screens, the first at ratio 1 and
    // the second at ratio 2.
    QCOMPARE(screens.size(), 2);
    QQuickWindow window;
    window.setScreen(screens[0]);
    ProbeItem item;
    // The item learns its pixel ratio from its window, so it has to sit in one; the window is
    // never shown.
    item.setParentItem(window.contentItem());
    item.setSize(QSizeF(100, 100));
    item.setLineWidth(3);
    item.setNormalizedPath(variants(pts({{0.2, 0.5}, {0.8, 0.5}})));
    QCOMPARE(window.effectiveDevicePixelRatio(), 1.0);
    const QList<Vertex> one = item.frame();
    // The line lies at y = 50. At ratio 1 the core reaches 1 from it and the fringe 2, hence 51
    // here and 48 on the other side.
    QCOMPARE(QPointF(one[0].x, one[0].y), QPointF(20, 51));
    QCOMPARE(QPointF(one[7].x, one[7].y), QPointF(20, 48));
    // A second frame at the same ratio is reused, which ties the later rebuild to the change of
    // screen.
    item.frame();
    QVERIFY(capturedLines.last().contains("geometry_reused= true"));

    window.setScreen(screens[1]);
    QCOMPARE(window.effectiveDevicePixelRatio(), 2.0);
    const QList<Vertex> two = item.frame();
    QVERIFY(capturedLines.last().contains("geometry_reused= false"));
    // Pixel 0.5: core half-width 1.25, outer 1.75.
    QCOMPARE(QPointF(two[0].x, two[0].y), QPointF(20, 51.25));
    QCOMPARE(QPointF(two[7].x, two[7].y), QPointF(20, 48.25));
    item.setParentItem(nullptr);
}

void TestSignalPolyline::framePreparedRules()
{
    ProbeItem item;
    QSignalSpy prepared(&item, &SignalPolylineItem::framePrepared);
    item.setSize(QSizeF(100, 100));
    const QVariantList list = variants(pts({{0, 0}, {1, 1}}));
    // Two writes before one frame: one rebuild, one signal; the report
    // carries the points drawn.
    QCOMPARE(item.drawnPoints(), 0);
    item.setPoints(list);
    item.setPoints(list);
    item.frame();
    QTRY_COMPARE(prepared.size(), 1);
    // The count is 0 until a frame has been drawn and reported.
    QCOMPARE(item.drawnPoints(), 2);
    QTest::qWait(20);
    QCOMPARE(prepared.size(), 1);
    // A request with nothing changed: reused, reported once, the same points.
    item.requestFrame();
    item.frame();
    QTRY_COMPARE(prepared.size(), 2);
    QVERIFY(capturedLines.last().contains("geometry_reused= true"));
    QCOMPARE(item.drawnPoints(), 2);
    // The request was used up by the frame before, so another unchanged frame stays silent.
    item.frame();
    QTest::qWait(20);
    QCOMPARE(prepared.size(), 2);
    // A write that overtakes the posted report silences it; its frame reports.
    item.setPoints(list);
    item.frame();
    // Comes before the event loop runs again, so the report of the frame above is still queued and
    // already out of date.
    item.setPoints(list);
    QTest::qWait(20);
    QCOMPARE(prepared.size(), 2);
    item.frame();
    QTRY_COMPARE(prepared.size(), 3);
    // Revision 4 comes from the four setPoints calls; requestFrame() added none. The two points
    // make one segment of 18 vertices.
    QVERIFY(QRegularExpression(R"(revision= 4 visible_points= 2 vertices= 18 geometry_reused= false )"
                               R"(geometry_ms= \d+ points_to_geometry_ms= \d+$)")
                .match(capturedLines.last())
                .hasMatch());
    item.frame();
    // The time since the data write is given once, by the first frame built from it. A later frame
    // without a new write says -1.
    QVERIFY(capturedLines.last().endsWith("points_to_geometry_ms= -1"));
}

void TestSignalPolyline::performanceSamples()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("report.jsonl");
    // Both variables are set before the diagnostics and the item are built, and removed right
    // after, so that later tests run without profiling.
    qputenv("KVRD_PROFILE", "1");
    qputenv("KVRD_PROFILE_FILE", path.toUtf8());
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\[performance\\] Report: ")));
    auto diagnostics = std::make_unique<PerformanceDiagnostics>();
    auto item = std::make_unique<ProbeItem>();
    qunsetenv("KVRD_PROFILE");
    qunsetenv("KVRD_PROFILE_FILE");
    QSignalSpy prepared(item.get(), &SignalPolylineItem::framePrepared);
    item->setSize(QSizeF(100, 100));
    item->setPoints(variants(pts({{0, 0}, {1, 1}})));
    item->frame();
    QTRY_COMPARE(prepared.size(), 1);
    item->frame();
    item->frame();
    QTest::qWait(20);
    QCOMPARE(prepared.size(), 1);
    // Has to come before the file is read, so that the summaries have been written out.
    diagnostics->flush();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QHash<QString, int> counts;
    // Each line is one JSON object. The empty piece after the last newline parses to an empty
    // object and has no type, so it is passed over.
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.value("type").toString() == "summary")
            counts[record.value("stage").toString()] += record.value("count").toInt();
    }
    QCOMPARE(counts.value("lines.geometry"), 1);
    // Reused frames are sampled even though they send no report, which is why this is 2 while the
    // spy saw a single signal.
    QCOMPARE(counts.value("lines.geometry_reused"), 2);
}

void TestSignalPolyline::extremeCoordinates()
{
    ProbeItem item;
    item.setSize(QSizeF(100, 100));
    // Differences such as 1e308 - (-1e308) overflow a double, and vertices are floats, which end
    // near 3.4e38. Clipping has to happen before values of this size reach a vertex.
    const QList<QPointF> wild = pts(
        {{-1e308, 1e308}, {-1e300, -1e308}, {0, 0}, {1e-300, 1e308}, {1, 1}, {1e308, -1e308}, {1.7e308, 5}});
    // The viewports are an ordinary one, a huge one, a tiny one whose scale is enormous, and one
    // whose width of 1.6e308 is close to the limit of a double.
    for (const QRectF& viewport : {QRectF(0, 0, 1, 1), QRectF(-1e308, -1e308, 1.5e308, 1.5e308),
                                   QRectF(-1, -1, 1e-300, 1e-300), QRectF(-8e307, 0, 1.6e308, 1)}) {
        item.setViewport(viewport);
        item.setPoints(variants(wild));
        for (const Vertex& v : item.frame())
            QVERIFY(std::isfinite(v.x) && std::isfinite(v.y));
    }
    // The normalised road skips the viewport, but multiplying by the item's size of 100 overflows
    // for the largest values just the same.
    item.setNormalizedPath(variants(wild));
    for (const Vertex& v : item.frame())
        QVERIFY(std::isfinite(v.x) && std::isfinite(v.y));
}

void TestSignalPolyline::destroyedWithReportInFlight()
{
    auto item = std::make_unique<ProbeItem>();
    item->setSize(QSizeF(100, 100));
    item->setPoints(variants(pts({{0, 0}, {1, 1}})));
    // Posts the report, which stays queued because the event loop does not run before the item is
    // destroyed.
    item->frame();
    item.reset(); // the posted report goes with the item
    // Runs the event loop, where a report still queued for the destroyed item would be delivered.
    QTest::qWait(20);
}

// Supplies main() with the application object that windows, screens and the waits above need. The
// moc output is included below because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestSignalPolyline)
#include "tst_signal_polyline.moc"
