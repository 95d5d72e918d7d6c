// SampleLineItem: the triangles of its marks (lines broken at gaps, the
// threshold, dots, the selected sample) and where they lie, the script form
// fed from SampleLineTools' packed plan, and its node's chunks and reuse.

#include "vovezero/charts/sample_line_item.h"
#include "vovezero/charts/sample_line_tools.h"

#include "geometry_node_test_support.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QSGGeometryNode>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Vertex = SampleLineItem::Vertex;
using Points = QList<QPointF>;

constexpr double gap = std::numeric_limits<double>::quiet_NaN();
constexpr int segment = 18;
constexpr int join = 9;
constexpr int dot = SampleLineItem::dotSegments * 9;

// Samples 0..10 over x 10..110, values 0..10 over y 120..20.
SampleLineItem::Plot plotOf(const QList<Points>& lines)
{
    SampleLineItem::Plot plot;
    plot.area = QRectF(10, 20, 100, 100);
    plot.minimum = 0;
    plot.maximum = 10;
    plot.count = 11;
    for (const Points& points : lines)
        plot.lines.append({points, QColor(0, 0, 255), 2});
    plot.thresholdColour = QColor(255, 0, 0);
    plot.dotColour = QColor(255, 0, 0);
    plot.selectedColour = QColor(255, 170, 0);
    return plot;
}

bool samePoints(const Points& a, const Points& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const bool bothGaps = std::isnan(a[i].x()) && std::isnan(b[i].x());
        if (!bothGaps && a[i] != b[i])
            return false;
    }
    return true;
}

// Exposes the render-thread half, driven here on the GUI thread.
class ProbeItem : public SampleLineItem
{
public:
    QSGNode* node = nullptr;

    ~ProbeItem() override { delete node; }

    QList<QSGNode*> frame()
    {
        node = updatePaintNode(node, nullptr);
        QList<QSGNode*> chunks;
        for (QSGNode* c = node ? node->firstChild() : nullptr; c; c = c->nextSibling())
            chunks.append(c);
        return chunks;
    }

    QList<Vertex> nodeVertices() const { return geometry_node_test::vertices(node); }
};

} // namespace

class TestSampleLineItem : public QObject
{
    Q_OBJECT

private slots:
    void vertexCounts_data();
    void vertexCounts();
    void marksWhereTheCanvasPlacesThem();
    void scriptPlanFeedsTheItem();
    void nodeChunksAndReuse();
};

// A line of n points is n - 1 segments and n - 2 joins; a gap (a point that
// is not finite) ends a line, and a lone point draws nothing.
void TestSampleLineItem::vertexCounts_data()
{
    QTest::addColumn<QList<Points>>("lines");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<Points>("dots");
    QTest::addColumn<double>("selected");
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("vertices");

    const Points none;
    QTest::newRow("empty series") << QList<Points>{{}} << gap << none << gap << false << 0;
    QTest::newRow("one point") << QList<Points>{{{0, 5}}} << gap << none << gap << false << 0;
    QTest::newRow("two points") << QList<Points>{{{0, 5}, {1, 6}}} << gap << none << gap << false << segment;
    QTest::newRow("three points") << QList<Points>{{{0, 5}, {1, 6}, {2, 4}}} << gap << none << gap << false
                                  << 2 * segment + join;
    QTest::newRow("a gap splits the line")
        << QList<Points>{{{0, 1}, {1, 2}, {gap, gap}, {3, 4}, {4, 5}, {5, 6}}} << gap << none << gap << false
        << segment + 2 * segment + join;
    QTest::newRow("lone points between gaps")
        << QList<Points>{{{0, 1}, {gap, gap}, {2, 3}, {gap, gap}, {4, 5}, {5, 6}}} << gap << none << gap
        << false << segment;
    QTest::newRow("a NaN value breaks too")
        << QList<Points>{{{0, 1}, {1, gap}, {2, 3}, {3, 4}}} << gap << none << gap << false << segment;
    QTest::newRow("gaps at both ends")
        << QList<Points>{{{gap, gap}, {0, 1}, {1, 2}, {gap, gap}}} << gap << none << gap << false << segment;
    QTest::newRow("two series") << QList<Points>{{{0, 1}, {1, 2}}, {{0, 3}, {1, 2}, {2, 1}}} << gap << none
                                << gap << false << segment + 2 * segment + join;
    QTest::newRow("threshold, dots and selection")
        << QList<Points>{{{0, 1}, {1, 2}}} << 5.0 << Points{{0, 1}, {1, 2}, {gap, gap}} << 3.0 << false
        << segment + segment + 2 * dot + segment;
    QTest::newRow("infinite threshold ignored")
        << QList<Points>{{{0, 1}, {1, 2}}} << std::numeric_limits<double>::infinity() << none << gap << false
        << segment;
    QTest::newRow("no value range draws nothing")
        << QList<Points>{{{0, 1}, {1, 2}}} << 5.0 << Points{{0, 1}} << 3.0 << true << 0;
}

void TestSampleLineItem::vertexCounts()
{
    QFETCH(QList<Points>, lines);
    QFETCH(double, threshold);
    QFETCH(Points, dots);
    QFETCH(double, selected);
    QFETCH(bool, flat);
    QFETCH(int, vertices);
    SampleLineItem::Plot plot = plotOf(lines);
    plot.threshold = threshold;
    plot.dots = dots;
    plot.selected = selected;
    if (flat)
        plot.maximum = plot.minimum;
    QCOMPARE(SampleLineItem::vertices(plot, QSizeF(120, 140), 1.0).size(), vertices);
}

// Lines in series order, then the threshold, the dots and the selected
// sample, each at the Canvas's coordinates and in its colour.
void TestSampleLineItem::marksWhereTheCanvasPlacesThem()
{
    SampleLineItem::Plot plot = plotOf({{{0, 5}, {10, 5}}});
    plot.threshold = 2.5;
    plot.dots = {{4, 7.5}};
    plot.selected = 5;
    const QList<Vertex> v = SampleLineItem::vertices(plot, QSizeF(120, 140), 1.0);
    QCOMPARE(v.size(), 3 * segment + dot);
    const auto solid = [](const Vertex& p, int r, int g, int b) {
        return p.r == r && p.g == g && p.b == b && p.a == 255;
    };
    // The series: from (10, 70) to (110, 70), a core of half-width 0.5.
    QCOMPARE(QPointF(v[0].x, v[0].y), QPointF(10, 70.5));
    QCOMPARE(QPointF(v[2].x, v[2].y), QPointF(110, 70.5));
    QVERIFY(solid(v[0], 0, 0, 255));
    // The threshold at y = 20 + 100 * 7.5 / 10, width 2.
    const Vertex& t = v[segment];
    QCOMPARE(QPointF(t.x, t.y), QPointF(10, 95.5));
    QVERIFY(solid(t, 255, 0, 0));
    // The dot's first triangle starts at its centre.
    const Vertex& d = v[2 * segment];
    QCOMPARE(QPointF(d.x, d.y), QPointF(50, 45));
    QVERIFY(solid(d, 255, 0, 0));
    float far = 0;
    for (qsizetype k = 2 * segment; k < 2 * segment + dot; ++k)
        far = std::max(far, std::hypot(v[k].x - 50.0f, v[k].y - 45.0f));
    QVERIFY(std::abs(far - 3.5f) < 1e-4f);
    // The selected sample: x = 10 + 100 * 5 / 10 from the top to the bottom
    // of the plot, width 1: no core, a fringe of one pixel each side.
    const Vertex& s = v[2 * segment + dot];
    QCOMPARE(QPointF(s.x, s.y), QPointF(60, 20));
    QCOMPARE(QPointF(v[2 * segment + dot + 2].x, v[2 * segment + dot + 2].y), QPointF(60, 120));
    QVERIFY(solid(s, 255, 170, 0));
}

// linePlan's packed points reach the item through script as they are: runs
// with their breaks, dots at the flagged samples with a value.
void TestSampleLineItem::scriptPlanFeedsTheItem()
{
    QQmlEngine engine;
    SampleLineTools tools(&engine);
    SampleLineItem item;
    engine.globalObject().setProperty(QStringLiteral("tools"), engine.newQObject(&tools));
    engine.globalObject().setProperty(QStringLiteral("item"), engine.newQObject(&item));
    QQmlEngine::setObjectOwnership(&tools, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&item, QQmlEngine::CppOwnership);
    const QJSValue result = engine.evaluate(QStringLiteral(R"(
        const plan = tools.linePlan([[1, 2, NaN, 4, null, 6, 7], [3, 3]], 400, [1, 0, 1, 1, 0, 0, 1], true)
        item.show({ left: 58, top: 10, width: 400, height: 200, minimum: plan.minimum, maximum: plan.maximum,
                    count: plan.count, lines: [{ points: plan.points[0], color: "#0000ff", width: 3 },
                                               { points: plan.points[1], color: "#00ff00", width: 1.5 }],
                    threshold: 2, thresholdColor: "#ff0000", dots: plan.dotPoints, dotColor: "#ff0000",
                    selected: NaN, selectedColor: "#ffaa00" })
        plan.runs[0].length
    )"));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    QCOMPARE(result.toInt(), 7);
    QVERIFY(!item.isEmpty());
    const SampleLineItem::Plot& plot = item.plot();
    QCOMPARE(plot.area, QRectF(58, 10, 400, 200));
    QCOMPARE(plot.count, 7.0);
    QCOMPARE(plot.minimum, 1.0);
    QCOMPARE(plot.maximum, 7.0);
    QCOMPARE(plot.lines.size(), 2);
    QVERIFY(
        samePoints(plot.lines[0].points, {{0, 1}, {1, 2}, {gap, gap}, {3, 4}, {gap, gap}, {5, 6}, {6, 7}}));
    QVERIFY(samePoints(plot.lines[1].points, {{0, 3}, {1, 3}}));
    QCOMPARE(plot.lines[0].colour, QColor(0, 0, 255));
    QCOMPARE(plot.lines[0].width, 3.0);
    QCOMPARE(plot.lines[1].colour, QColor(0, 255, 0));
    QCOMPARE(plot.threshold, 2.0);
    QCOMPARE(plot.thresholdColour, QColor(255, 0, 0));
    QVERIFY(samePoints(plot.dots, {{0, 1}, {3, 4}, {6, 7}}));
    QVERIFY(std::isnan(plot.selected));
    QCOMPARE(plot.selectedColour, QColor(255, 170, 0));

    // Without the packed form the plan keeps its keys; a cleared item draws nothing.
    QCOMPARE(tools.linePlan({QVariantList{1, 2}}, 400, {}).keys(),
             (QStringList{"count", "dots", "maximum", "minimum", "runs"}));
    item.clear();
    QVERIFY(item.isEmpty());
}

// A long line spills over chunks that together hold the build's vertices; an
// unchanged frame reuses the node, a new plot rebuilds it.
void TestSampleLineItem::nodeChunksAndReuse()
{
    Points points;
    for (int i = 0; i < 3000; ++i)
        points.append({double(i), std::sin(i * 0.1) * 4 + 5});
    SampleLineItem::Plot plot = plotOf({points});
    plot.count = 3000;
    ProbeItem item;
    item.setSize(QSizeF(120, 140));
    QVERIFY(item.frame().isEmpty());
    QVERIFY(!item.node);
    item.setPlot(plot);
    const QList<QSGNode*> chunks = item.frame();
    QCOMPARE(chunks.size(), 3);
    const QList<Vertex> expected = SampleLineItem::vertices(plot, item.size(), 1.0);
    QCOMPARE(expected.size(), 2999 * segment + 2998 * join);
    const QList<Vertex> built = item.nodeVertices();
    QCOMPARE(built.size(), expected.size());
    QVERIFY(std::memcmp(built.constData(), expected.constData(), size_t(built.size()) * sizeof(Vertex)) == 0);
    QSGNode* node = item.node;
    QVERIFY(item.frame() == chunks);
    QCOMPARE(item.node, node);

    plot.lines[0].points.resize(2);
    item.setPlot(plot);
    QCOMPARE(item.frame().size(), 1);
    QCOMPARE(item.node, node);
    QCOMPARE(item.nodeVertices().size(), segment);
    item.clear();
    QVERIFY(item.frame().isEmpty());
    QVERIFY(!item.node);
}

QTEST_MAIN(TestSampleLineItem)
#include "tst_sample_line_item.moc"
