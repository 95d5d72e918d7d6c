// TrendSeriesItem offscreen: the geometry of a paint (built by calling
// updatePaintNode from a test subclass on the GUI thread) for points whose
// position is not a number, which the chart's canvas drew nowhere.

#include "vovezero/charts/trend_series_item.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QSGGeometryNode>
#include <QTest>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

namespace {

using Vertex = QSGGeometry::ColoredPoint2D;

// Exposes the render-thread half, driven here on the GUI thread.
class ProbeSeries : public TrendSeriesItem
{
public:
    QSGNode* node = nullptr;

    // One requested paint; answers every vertex of its geometry nodes.
    QList<Vertex> frame()
    {
        requestPaint();
        node = updatePaintNode(node, nullptr);
        QList<Vertex> all;
        collect(node, all);
        return all;
    }

    ~ProbeSeries() override { delete node; }

private:
    static void collect(QSGNode* parent, QList<Vertex>& all)
    {
        for (QSGNode* c = parent->firstChild(); c; c = c->nextSibling()) {
            if (c->type() == QSGNode::GeometryNodeType) {
                const QSGGeometry* g = static_cast<QSGGeometryNode*>(c)->geometry();
                const Vertex* v = g->vertexDataAsColoredPoint2D();
                all.append(QList<Vertex>(v, v + g->vertexCount()));
            }
            collect(c, all);
        }
    }
};

} // namespace

class TestTrendSeriesItem : public QObject
{
    Q_OBJECT

private slots:
    void positionsThatAreNoNumber_data();
    void positionsThatAreNoNumber();
};

// Three points of one series at times 10, 40 and 70 on a plot 100 wide whose
// time axis runs from 0 to `maximumX`; the middle one's time or offset varies.
void TestTrendSeriesItem::positionsThatAreNoNumber_data()
{
    QTest::addColumn<QString>("middle");
    QTest::addColumn<QString>("offsets");
    QTest::addColumn<double>("maximumX");
    QTest::addColumn<int>("dots");
    QTest::addColumn<bool>("middleDrawn");
    QTest::newRow("every time a number") << "{ x: 40, y: 50 }"
                                         << "[]" << 100.0 << 3 << true;
    QTest::newRow("a NaN time") << "{ x: NaN, y: 50 }"
                                << "[]" << 100.0 << 2 << false;
    QTest::newRow("no time") << "{ y: 50 }"
                             << "[]" << 100.0 << 2 << false;
    QTest::newRow("a time that is a text of no number") << "{ x: \"nine\", y: 50 }"
                                                        << "[]" << 100.0 << 2 << false;
    QTest::newRow("a NaN offset") << "{ x: 40, y: 50 }"
                                  << "[0, NaN, 0]" << 100.0 << 2 << false;
    QTest::newRow("a time axis that ends in NaN")
        << "{ x: 40, y: 50 }"
        << "[]" << std::numeric_limits<double>::quiet_NaN() << 0 << false;
}

// Such a point has no dot and no segment to its neighbours: nothing is drawn
// at the plot's right edge (94.5) nor between the neighbours.
void TestTrendSeriesItem::positionsThatAreNoNumber()
{
    QFETCH(QString, middle);
    QFETCH(QString, offsets);
    QFETCH(double, maximumX);
    QFETCH(int, dots);
    QFETCH(bool, middleDrawn);
    QJSEngine engine;
    const QJSValue points =
        engine.evaluate(QStringLiteral("[{ x: 10, y: 50 }, %1, { x: 70, y: 50 }]").arg(middle));
    QVERIFY2(!points.isError(), qPrintable(points.toString()));
    ProbeSeries item;
    const std::initializer_list<std::pair<const char*, double>> layout{{"plotWidth", 100.0},
                                                                       {"plotHeight", 100.0},
                                                                       {"maximumX", maximumX},
                                                                       {"maximumY", 100.0},
                                                                       {"seriesWidth", 2.0}};
    for (const auto& [name, value] : layout)
        QVERIFY(item.setProperty(name, value));
    item.setPoints(points);
    item.setXOffsets(engine.evaluate(offsets));

    const QList<Vertex> vertices = item.frame();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(item.paintedDots(), dots);
    const auto inside = [&](double from, double to) {
        return std::any_of(vertices.cbegin(), vertices.cend(),
                           [&](const Vertex& v) { return v.x > from && v.x < to; });
    };
    QVERIFY(!inside(80, 1e9));
    QCOMPARE(inside(20, 60), middleDrawn);
    QCOMPARE(vertices.isEmpty(), dots == 0);
}

QTEST_MAIN(TestTrendSeriesItem)

#include "tst_trend_series_item.moc"
