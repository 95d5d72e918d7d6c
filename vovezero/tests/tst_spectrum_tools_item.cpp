// SpectrumToolsItem: reading of the script arrays, the projection through the
// polish step of a real window, the view state and when a projection happens.

#include "vovezero/charts/chart_types.h"
#include "vovezero/charts/spectrum_tools_item.h"

#include "../src/charts/tools_node.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <set>

namespace {

QString stampsOf(const SpectrumToolsItem& item)
{
    QStringList out;
    for (const SpectrumToolsItem::Stamp& s : item.stamps())
        out << QStringLiteral("%1@%2,%3")
                   .arg(s.kind)
                   .arg(s.position.x(), 0, 'g', 10)
                   .arg(s.position.y(), 0, 'g', 10);
    return out.join(' ');
}

// Writes each label row as key:text:x. The key is the index of the line among the stored lines and
// x is where the text starts, so a line at 50 with the default offset of 4 reads 0:old:54.
QString labelsOf(const SpectrumToolsItem& item)
{
    QStringList out;
    for (const QVariantMap& row : item.labelModel()->rows())
        out << QStringLiteral("%1:%2:%3")
                   .arg(row.value("key").toString(), row.value("text").toString())
                   .arg(row.value("x").toDouble(), 0, 'g', 10);
    return out.join(' ');
}

// A shown window with one tools item of 100 x 50 pixels.
struct Fixture
{
    // Declared first and so destroyed last: the window and the item in it go before the engine
    // whose script values the item was given.
    QQmlEngine engine;
    QQuickWindow window;
    // Owned by the window's content item, which is its parent, so the fixture never deletes it.
    SpectrumToolsItem* item = new SpectrumToolsItem(window.contentItem());
    // Checks the label model's signals and indexes on each change and reports a broken model rule
    // as a test failure. It needs the item, so it has to stay declared after it.
    QAbstractItemModelTester tester{item->labels(), QAbstractItemModelTester::FailureReportingMode::QtTest};

    Fixture()
    {
        window.resize(200, 100);
        // With a view of 10 x 10 units, one unit is 10 pixels across and 5 pixels down. A peak at
        // (2, 5) lands at (20, 25), since y counts upwards from the bottom edge.
        item->setSize(QSizeF(100, 50));
        window.show();
    }
    // The parentheses make the source an expression. Without them a text that starts with a brace
    // would be parsed as a block and not as an object.
    QJSValue eval(const QString& source) { return engine.evaluate(QStringLiteral("(") + source + ")"); }
    // Hands the arrays over at once, so lines() and peaks() can be read straight after it. Stamps
    // and labels change later, at the next projection.
    void setData(const QString& lines, const QString& peaks) { item->setData(eval(lines), eval(peaks)); }
    // Waits for the projection after the current revision.
    bool projected(quint64 from)
    {
        // The caller has to read the revision before it makes its change. The wait runs the event
        // loop, ends at the first revision above that number and gives false after two seconds.
        return QTest::qWaitFor([&] { return item->revision() > from; }, 2000);
    }
};

// Exposes the render-thread half, driven here on the GUI thread.
class ProbeItem : public SpectrumToolsItem
{
public:
    using SpectrumToolsItem::SpectrumToolsItem;
    // The node the last frame() returned, null before the first. It belongs to the probe and is
    // separate from the node that the window's own rendering keeps for the item.
    QSGNode* node = nullptr;

    // Plays the scene graph's part: the previous node goes in as the old one and whatever comes
    // back replaces it. The item may return another node, so a pointer kept from an earlier call
    // can be stale.
    QSGNode* frame()
    {
        node = updatePaintNode(node, nullptr);
        return node;
    }
    // Copies the vertices of one batch, so the values outlive the next frame(). The index has to
    // be below the node's childCount() and frame() must have run, as neither is checked. A stamp
    // takes six vertices, two triangles.
    QList<QSGGeometry::TexturedPoint2D> vertices(int child) const
    {
        QSGNode* c = node->firstChild();
        for (int i = 0; i < child; ++i)
            c = c->nextSibling();
        const QSGGeometry* g = static_cast<QSGGeometryNode*>(c)->geometry();
        const auto* v = g->vertexDataAsTexturedPoint2D();
        return QList<QSGGeometry::TexturedPoint2D>(v, v + g->vertexCount());
    }
    // The node was never put into a scene graph, so nothing else frees it. Its child nodes go with
    // it.
    ~ProbeItem() override { delete node; }
};

// A shown window with a probe item, its scene graph running.
struct ProbeFixture
{
    QQmlEngine engine;
    QQuickWindow window;
    ProbeItem* item = new ProbeItem(window.contentItem());

    explicit ProbeFixture(QSizeF size = QSizeF(100, 50))
    {
        window.resize(400, 200);
        item->setSize(size);
        // Set once for all tests of this fixture, so that new data alone is enough to get stamps.
        item->setViewport(QRectF(0, 0, 10, 10));
        window.show();
    }
    bool setData(const QString& lines, const QString& peaks)
    {
        // Read before the data is handed over; read afterwards, it could already count the
        // projection that the wait is for.
        const quint64 from = item->revision();
        item->setData(engine.evaluate("(" + lines + ")"), engine.evaluate("(" + peaks + ")"));
        // Waits for the scene graph as well as the projection, because the next step is usually
        // frame(), and a window can make textures only once its scene graph is up.
        return QTest::qWaitFor([&] { return item->revision() > from && window.isSceneGraphInitialized(); },
                               2000);
    }
    // One series of n points with x running 0 to 9 over and over at y 5, all inside the 10 x 10
    // view, so n points give n stamps. QString::arg has no escape for a percent sign; the doubled
    // one is turned into the script's modulo sign afterwards.
    QString peaksOfOneColour(int n, const QString& color = QStringLiteral("#ff0000"))
    {
        return QStringLiteral(
                   "[{color: '%1', points: Array.from({length: %2}, (_, i) => ({x: i %% 10, y: 5}))}]")
            .arg(color)
            .arg(n)
            .replace("%%", "%");
    }
};

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data fills the
// table for the test of the same name, which then runs once for each row.
class TestSpectrumToolsItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { vovezero::charts::registerChartTypes(); }
    // Runs after each test and each row, also after a failed one, so a profiling switch set by one
    // test can't reach the next.
    void cleanup() { qunsetenv("KVRD_PROFILE"); }

    void readsScriptArrays();
    void projection_data();
    void projection();
    void labelRows();
    void viewState();
    void projectsOncePerFrame();
    void hiddenItemProjectsOnShowing();
    void resizeReprojectsMoveDoesNot();
    void profilingSignal();

    void nodeGeometry();
    void noStampsKeepsTheNodeWithoutChildren();
    void batchesAtTheStampLimit();
    void compaction_data();
    void compaction();
    void widthCap();
    void geometryPreparedValues();
    void destroyedWithLiveNodes();
    void pixelRatioChangeRebuildsTheAtlas();
    void manyColoursSplitPagesAndStayBounded();
};

void TestSpectrumToolsItem::readsScriptArrays()
{
    Fixture f;
    f.setData(R"([
        {frequency: 1, width: 0.2, color: "#ff0000", opacity: 1.5, label: "a", labelOffset: -2},
        {frequency: NaN, width: 5},
        {width: 5},
        {frequency: 2, width: "wide", color: "#80ff0000", opacity: -1, modulation: 1, label: 7},
        {frequency: 3, width: 3, color: "no colour", labelBottom: true, labelBold: "yes"},
        {frequency: 4, color: "no colour", opacity: 0.5, labelOffset: Infinity},
        {frequency: 5, color: 12}
    ])",
              R"([{color: "#00ff00", points: [{x: 1, y: 2}, {x: NaN, y: 1}, {x: 3}, {x: 4, y: 5}]},
                  {points: null}, 17, {color: "bad", points: [{x: 6, y: 7}]}])");
    const QList<SpectrumToolsItem::Line>& lines = f.item->lines();
    // Seven entries go in and five stay: the one with frequency NaN and the one without a
    // frequency are dropped. The indexes below count the stored lines, so lines[1] is the fourth
    // entry.
    QCOMPARE(lines.size(), 5);
    // The width 0.2 is raised to the minimum of 1, and the opacity 1.5 is cut to 1, which leaves
    // the colour as given.
    QCOMPARE(lines[0].width, 1.0);
    QCOMPARE(lines[0].color, QColor("#ff0000"));
    QCOMPARE(lines[0].label, QStringLiteral("a"));
    QCOMPARE(lines[0].labelOffset, -2.0);
    QCOMPARE(lines[1].frequency, 2.0);
    // A width that isn't a number falls back to 1.
    QCOMPARE(lines[1].width, 1.0);
    // The opacity -1 is cut to 0 and fades the line alone. The label colour keeps the alpha 0x80
    // that the script gave.
    QCOMPARE(lines[1].color.alpha(), 0);
    QCOMPARE(lines[1].labelColor, QColor("#80ff0000"));
    QVERIFY(lines[1].modulation);
    // A label has to be a string, so the number 7 gives none, while modulation and labelBold
    // accept other script values that count as true.
    QVERIFY(lines[1].label.isEmpty());
    QCOMPARE(lines[2].width, 3.0);
    QVERIFY(!lines[2].color.isValid());
    QCOMPARE(lines[2].color.rgba(), 0xff000000u); // drawn opaque black
    QVERIFY(lines[2].labelBottom && lines[2].labelBold && !lines[2].modulation);
    QVERIFY(!lines[3].color.isValid());
    // Half of 255 is 127.5, rounded up to 128. The opacity applies even when the colour can't be
    // read.
    QCOMPARE(qAlpha(lines[3].color.rgba()), 128); // faded black
    QCOMPARE(qRed(lines[3].color.rgba()), 0);
    // An infinite offset falls back to the default of 4 pixels.
    QCOMPARE(lines[3].labelOffset, 4.0);
    QVERIFY(!lines[4].color.isValid());
    const QList<SpectrumToolsItem::Peak>& peaks = f.item->peaks();
    // Two points from the first series and one from the last. Points with a NaN or missing
    // coordinate are skipped, as are a series without points and the entry 17, and none of them
    // stops the reading.
    QCOMPARE(peaks.size(), 3);
    QCOMPARE(QPointF(peaks[0].x, peaks[0].y), QPointF(1, 2));
    QCOMPARE(QPointF(peaks[1].x, peaks[1].y), QPointF(4, 5));
    QCOMPARE(peaks[1].color, QColor("#00ff00"));
    QVERIFY(!peaks[2].color.isValid());
}

void TestSpectrumToolsItem::projection_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("peaks");
    QTest::addColumn<QRectF>("viewport");
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<bool>("markers");
    QTest::addColumn<QString>("stamps");
    QTest::addColumn<QString>("labels");
    const QRectF view(0, 0, 10, 10);
    const QString dot5 = R"([{color: "red", points: [{x: 5, y: 5}]}])";
    QTest::newRow("empty arrays") << "[]"
                                  << "[]" << view << false << true << ""
                                  << "";
    QTest::newRow("not arrays") << "null"
                                << "({length: 'two'})" << view << false << true << ""
                                << "";
    // The edges are inclusive: 0 and 10 are drawn at 0 and 100, while 10.001 and -0.001 are left
    // out. The label at the right edge starts at 104, outside the item, and is still kept.
    QTest::newRow("both edges belong to the view")
        << R"([{frequency: 0, label: "a"}, {frequency: 10, label: "b"}, {frequency: 10.001}, {frequency: -0.001}])"
        << "[]" << view << false << true << "0@0,0 0@100,0"
        << "0:a:4 1:b:104";
    // A logarithmic axis can't start at 0, so dots, lines and labels all stay away.
    QTest::newRow("logarithmic from 0 draws nothing")
        << R"([{frequency: 5, label: "a"}])" << dot5 << view << true << true << ""
        << "";
    // From 1 to 100 is two decades over 100 pixels, so 10 lands at 50. The frequencies 0 and -1
    // have no place on the axis but stay stored, which is why the label's key is 2.
    QTest::newRow("logarithmic axis")
        << R"([{frequency: 0}, {frequency: -1}, {frequency: 10, label: "c"}, {frequency: 100, modulation: true}])"
        << R"([{points: [{x: 10, y: 5}]}])" << QRectF(1, 0, 99, 10) << true << true
        << "2@50,25 0@50,0 1@100,0"
        << "2:c:54";
    // Hiding the markers takes away the lines and their labels, not the peak dots.
    QTest::newRow("markers hidden keep the dots")
        << R"([{frequency: 5, label: "x"}])" << dot5 << view << false << false << "2@50,25"
        << "";
    // The four y values land at -3, -5, 54 and 55 pixels. The item reaches from 0 to 50, so the
    // first and third lie within the 4 pixel margin and the others are dropped.
    QTest::newRow("dots up to 4 px outside vertically")
        << "[]"
        << R"([{points: [{x: 5, y: 10.6}, {x: 5, y: 11}, {x: 5, y: -0.8}, {x: 5, y: -1}]}])" << view << false
        << true << "2@50,-3 2@50,54"
        << "";
    QTest::newRow("lines ignore the vertical range")
        << R"([{frequency: 5}])"
        << "[]" << QRectF(0, 1e6, 10, 1) << false << true << "0@50,0"
        << "";
    // The order of the stamps is the order of drawing: dots series by series, then lines, so that
    // a line covers a dot below it.
    QTest::newRow("dots before lines") << R"([{frequency: 1}, {frequency: 3, modulation: true}])"
                                       << R"([{points: [{x: 2, y: 5}]}, {points: [{x: 4, y: 0}]}])" << view
                                       << false << true << "2@20,25 2@40,50 0@10,0 1@30,0"
                                       << "";
    // Entries without a usable frequency are dropped while reading and take no key, so c gets 1
    // and not 3.
    QTest::newRow("keys count stored lines")
        << R"([{frequency: 1, label: "a"}, {frequency: "x", label: "b"}, {label: "m"}, {frequency: 2, label: "c"}])"
        << "[]" << view << false << true << "0@10,0 0@20,0"
        << "0:a:14 1:c:24";
    // This view and the two after it have no usable span. The projection still runs and raises the
    // revision, but leaves stamps and labels empty.
    QTest::newRow("zero height") << R"([{frequency: 5, label: "a"}])" << dot5 << QRectF(0, 0, 10, 0) << false
                                 << true << ""
                                 << "";
    QTest::newRow("negative width") << R"([{frequency: 5}])" << dot5 << QRectF(10, 0, -10, 10) << false
                                    << true << ""
                                    << "";
    QTest::newRow("infinite span") << R"([{frequency: 5}])" << dot5 << QRectF(0, 0, qInf(), 10) << false
                                   << true << ""
                                   << "";
}

void TestSpectrumToolsItem::projection()
{
    QFETCH(QString, lines);
    QFETCH(QString, peaks);
    QFETCH(QRectF, viewport);
    QFETCH(bool, logarithmic);
    QFETCH(bool, markers);
    QFETCH(QString, stamps);
    QFETCH(QString, labels);
    Fixture f;
    // Something projected first, so that emptying is seen.
    f.item->setView(QRectF(0, 0, 10, 10), false, true);
    f.setData(R"([{frequency: 5, label: "old"}])", "[]");
    QVERIFY(f.projected(0));
    QCOMPARE(labelsOf(*f.item), QStringLiteral("0:old:54"));
    // Taken after the first projection, so the wait below can't be met by it. The revision has to
    // rise even for rows that draw nothing.
    const quint64 before = f.item->revision();
    f.item->setView(viewport, logarithmic, markers);
    f.setData(lines, peaks);
    QVERIFY(f.projected(before));
    QCOMPARE(stampsOf(*f.item), stamps);
    QCOMPARE(labelsOf(*f.item), labels);
}

void TestSpectrumToolsItem::labelRows()
{
    Fixture f;
    f.item->setViewport(QRectF(0, 0, 10, 10));
    f.setData(
        R"([{frequency: 5, color: "#ff0000", opacity: 0, label: "1X", labelBottom: true, labelBold: true}])",
        "[]");
    QVERIFY(f.projected(0));
    // value(0) gives an empty map when there is no row, so a missing label fails the comparison
    // instead of reading past the end.
    const QVariantMap row = f.item->labelModel()->rows().value(0);
    // The whole map is compared, so an added or missing role fails too. The key is a string, and
    // the colour stays opaque although the line's opacity is 0.
    const QVariantMap expected{{"key", "0"}, {"text", "1X"},   {"color", QColor("#ff0000")},
                               {"x", 54.0},  {"bottom", true}, {"bold", true}};
    QCOMPARE(row, expected);
    QCOMPARE(f.item->labelModel()->profileStage(), QStringLiteral("models.tool_labels.sync"));
    // The other half of the opacity rule: the line itself is projected with alpha 0 and not left
    // out.
    QCOMPARE(f.item->stamps().value(0).color.alpha(), 0);
}

void TestSpectrumToolsItem::viewState()
{
    // Has no window, so nothing is projected here and just the stored view and its signal are
    // tested.
    SpectrumToolsItem item;
    QSignalSpy changed(&item, &SpectrumToolsItem::viewChanged);
    QCOMPARE(item.viewport(), QRectF());
    QVERIFY(item.markersVisible() && !item.logarithmicX());
    item.setView(QRectF(1, 2, 3, 4), false, true);
    QCOMPARE(changed.count(), 1);
    item.setView(QRectF(1 + 1e-13, 2, 3, 4), false, true); // fuzzy equal
    item.setViewport(QRectF(1, 2, 3, 4));
    item.setLogarithmicX(false);
    // The three calls above change nothing: one rectangle differs by 1e-13, within the fuzzy
    // comparison, and the others repeat the stored values.
    QCOMPARE(changed.count(), 1);
    item.setMarkersVisible(false);
    QCOMPARE(changed.count(), 2);
    QVERIFY(!item.markersVisible());
    QCOMPARE(item.viewport(), QRectF(1, 2, 3, 4));
    item.setView(QRectF(1, 2, 3, 4), true, false);
    // setView gives one signal for the call. The markers were hidden already, so the axis is the
    // real change.
    QCOMPARE(changed.count(), 3);
    QVERIFY(item.logarithmicX());
    // Exactly 0 compares by absolute difference.
    item.setViewport(QRectF(0, 2, 3, 4));
    QCOMPARE(changed.count(), 4);
    // A relative comparison never finds 0 equal to another number, however small, hence the
    // absolute one. 1e-13 still counts as 0 and 1e-11 doesn't.
    item.setViewport(QRectF(1e-13, 2, 3, 4));
    QCOMPARE(changed.count(), 4);
    item.setViewport(QRectF(1e-11, 2, 3, 4));
    QCOMPARE(changed.count(), 5);
}

void TestSpectrumToolsItem::projectsOncePerFrame()
{
    Fixture f;
    f.item->setViewport(QRectF(0, 0, 10, 10));
    // Lets the projection of the empty item pass first, so that the count below starts from a
    // settled revision.
    QVERIFY(f.projected(0));
    const quint64 before = f.item->revision();
    // The event loop doesn't run inside this loop, so no frame can come between and the hundred
    // changes have to fall together into one projection.
    for (int i = 0; i < 50; ++i) {
        f.setData(QStringLiteral("[{frequency: %1}]").arg(i % 10), "[]");
        f.item->setViewport(QRectF(0, 0, 10 + i % 2, 10));
    }
    QVERIFY(f.projected(before));
    QCOMPARE(f.item->revision(), before + 1);
    QCOMPARE(f.item->stamps().size(), 1);
    // The last round, i = 49, counts: frequency 9 in a view 11 wide, so 9 / 11 of 100 pixels,
    // about 81.8.
    QCOMPARE(f.item->stamps()[0].position.x(), 90.0 / 11.0 * 10.0);
}

void TestSpectrumToolsItem::hiddenItemProjectsOnShowing()
{
    Fixture f;
    f.item->setViewport(QRectF(0, 0, 10, 10));
    QVERIFY(f.projected(0));
    const quint64 before = f.item->revision();
    f.item->setVisible(false);
    f.setData("[{frequency: 5}]", "[]");
    f.item->setViewport(QRectF(0, 0, 20, 10));
    // Time for several frames. A hidden item must not project in them, but must remember that it
    // owes a projection.
    QTest::qWait(100);
    QCOMPARE(f.item->revision(), before);
    QVERIFY(f.item->projectionDirty());
    f.item->setVisible(true);
    QVERIFY(f.projected(before));
    // Waits on after the first projection, to show that the two changes made while hidden don't
    // cause a second one.
    QTest::qWait(100);
    QCOMPARE(f.item->revision(), before + 1);
    // 5 of 20 units over 100 pixels is 25, so both the data and the view set while hidden are
    // used.
    QCOMPARE(stampsOf(*f.item), QStringLiteral("0@25,0"));
}

void TestSpectrumToolsItem::resizeReprojectsMoveDoesNot()
{
    Fixture f;
    f.item->setViewport(QRectF(0, 0, 10, 10));
    f.setData("[{frequency: 5}]", "[]");
    QVERIFY(f.projected(0));
    const quint64 before = f.item->revision();
    // Stamps are in the item's own pixels, so moving the item leaves them valid. A new height or
    // width doesn't.
    f.item->setPosition(QPointF(20, 10));
    QTest::qWait(100);
    QCOMPARE(f.item->revision(), before);
    f.item->setHeight(60);
    QVERIFY(f.projected(before));
    f.item->setWidth(40);
    // The height change has taken before + 1, so the width needs a revision above that. Frequency
    // 5 of 10 then lies at 20 of 40 pixels.
    QVERIFY(f.projected(before + 1));
    QCOMPARE(stampsOf(*f.item), QStringLiteral("0@20,0"));
}

void TestSpectrumToolsItem::profilingSignal()
{
    // Set before the item is made, so the test doesn't depend on when the item reads the variable.
    qputenv("KVRD_PROFILE", "1");
    Fixture f;
    QSignalSpy prepared(f.item, &SpectrumToolsItem::projectionPrepared);
    f.item->setViewport(QRectF(0, 0, 10, 10));
    QVERIFY(f.projected(0));
    QCOMPARE(prepared.count(), 1);
    QVERIFY(prepared[0][0].toDouble() >= 0);
    qputenv("KVRD_PROFILE", "0");
    Fixture quiet;
    QSignalSpy none(quiet.item, &SpectrumToolsItem::projectionPrepared);
    quiet.item->setViewport(QRectF(0, 0, 10, 10));
    QVERIFY(quiet.projected(0));
    // Checked after a finished projection, so a count of 0 means that no signal was sent and not
    // that it is still to come.
    QCOMPARE(none.count(), 0);
}

void TestSpectrumToolsItem::nodeGeometry()
{
    ProbeFixture f;
    QVERIFY(f.setData("[{frequency: 5, width: 2, color: '#0000ff'}]",
                      "[{color: '#00ff00', points: [{x: 2, y: 5}]}]"));
    QSGNode* node = f.item->frame();
    QVERIFY(node);
    QCOMPARE(node->childCount(), 1); // dot and line share the page
    const QList<QSGGeometry::TexturedPoint2D> v = f.item->vertices(0);
    // Two stamps of six vertices. Within a stamp, vertex 0 is the top left corner, 1 the bottom
    // left, 2 the top right and 5 the bottom right.
    QCOMPARE(v.size(), 12);
    // The dot first: centre (20, 25), extent 4, v = 8 / 40.
    QCOMPARE(QPointF(v[0].x, v[0].y), QPointF(16, 21));
    QCOMPARE(QPointF(v[5].x, v[5].y), QPointF(24, 29));
    QCOMPARE(v[5].ty, 0.2f);
    // The line over it: extent 2, top to bottom, the page repeated 50 / 40 times.
    QCOMPARE(QPointF(v[6].x, v[6].y), QPointF(48, 0));
    QCOMPARE(QPointF(v[7].x, v[7].y), QPointF(48, 50));
    QCOMPARE(QPointF(v[11].x, v[11].y), QPointF(52, 50));
    QCOMPARE(v[6].ty, 0.0f);
    QCOMPARE(v[11].ty, 1.25f);
    // The texture's x runs across the width of the line and its y along it, so the left and right
    // vertices differ in tx.
    QVERIFY(v[6].tx < v[8].tx);
    QCOMPARE(v[8].tx, v[11].tx);
    // Nothing projected since: the same node, untouched.
    QCOMPARE(f.item->frame(), node);
}

void TestSpectrumToolsItem::noStampsKeepsTheNodeWithoutChildren()
{
    ProbeFixture f;
    QVERIFY(f.setData("[{frequency: 5}]", "[]"));
    QSGNode* node = f.item->frame();
    QCOMPARE(node->childCount(), 1);
    // Empty data takes the batches away but keeps the root node, which the next stamps can use
    // again.
    QVERIFY(f.setData("[]", "[]"));
    QCOMPARE(f.item->frame(), node);
    QCOMPARE(node->childCount(), 0);
}

void TestSpectrumToolsItem::batchesAtTheStampLimit()
{
    ProbeFixture f;
    // One stamp more than a batch holds: 5460 stamps with 32760 vertices fill the first child, and
    // the last stamp needs a second one.
    QVERIFY(f.setData("[]", f.peaksOfOneColour(5461)));
    QCOMPARE(f.item->stamps().size(), 5461);
    QSGNode* node = f.item->frame();
    QCOMPARE(node->childCount(), 2);
    QCOMPARE(f.item->vertices(0).size(), 6 * 5460);
    QCOMPARE(f.item->vertices(1).size(), 6);
    // Fewer stamps: the surplus batch node goes, the first is reused.
    QSGNode* first = node->firstChild();
    QVERIFY(f.setData("[]", f.peaksOfOneColour(3)));
    QCOMPARE(f.item->frame(), node);
    QCOMPARE(node->childCount(), 1);
    QCOMPARE(node->firstChild(), first);
    QCOMPARE(f.item->vertices(0).size(), 18);
}

void TestSpectrumToolsItem::compaction_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("rebuilt");
    // The two rows stand on either side of the limit of twice the keys in use plus 32: for 3 keys,
    // 2 x 3 + 32 = 38. One sprite more and the atlas is made anew.
    QTest::newRow("38 sprites for 3 keys kept") << 38 << false;
    QTest::newRow("39 sprites for 3 keys rebuilt") << 39 << true;
}

void TestSpectrumToolsItem::compaction()
{
    QFETCH(int, held);
    QFETCH(bool, rebuilt);
    ProbeFixture f;
    // Makes n series of one point each in the colours #000001, #000002 and so on. The smaller set
    // is the start of the larger, so the second frame needs no new sprite and the count held stays
    // as the row gives it.
    const auto colours = [](int n) {
        QStringList series;
        for (int i = 0; i < n; ++i)
            series << QStringLiteral("{color: '#%1', points: [{x: 1, y: 1}]}")
                          .arg(i + 1, 6, 16, QLatin1Char('0'));
        return "[" + series.join(',') + "]";
    };
    QVERIFY(f.setData("[]", colours(held)));
    QSGNode* node = f.item->frame();
    QVERIFY(f.setData("[]", colours(3)));
    // A rebuild shows as another node, a kept atlas as the same one. Either way the three stamps
    // are drawn in a single batch.
    QCOMPARE(f.item->frame() != node, rebuilt);
    QCOMPARE(f.item->node->childCount(), 1);
    QCOMPARE(f.item->vertices(0).size(), 18);
}

void TestSpectrumToolsItem::widthCap()
{
    ProbeFixture f(QSizeF(300, 50));
    QVERIFY(f.setData("[{frequency: 5, width: 10000}]", "[]"));
    // The stamp keeps the width asked for; the cap comes with the vertices.
    QCOMPARE(f.item->stamps()[0].width, 10000.0);
    f.item->frame();
    const QList<QSGGeometry::TexturedPoint2D> v = f.item->vertices(0);
    // Drawn 602 wide: extent 301 + one pixel of soft edge.
    QCOMPARE(v[0].x, float(150 - 302));
    QCOMPARE(v[2].x, float(150 + 302));
}

void TestSpectrumToolsItem::geometryPreparedValues()
{
    qputenv("KVRD_PROFILE", "1");
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(200, 100);
    auto* item = new SpectrumToolsItem(window.contentItem());
    item->setSize(QSizeF(100, 50));
    item->setViewport(QRectF(0, 0, 10, 10));
    // Connected before the window is shown, so the first frame can't be missed. Here the window's
    // own rendering makes the nodes, and not frame().
    QSignalSpy spy(item, &SpectrumToolsItem::geometryPrepared);
    item->setData(engine.evaluate("([{frequency: 1}, {frequency: 2, modulation: true}])"),
                  engine.evaluate("([{color: 'red', points: [{x: 1, y: 1}]}])"));
    window.show();
    QTRY_VERIFY(!spy.isEmpty());
    const QList<QVariant> last = spy.last();
    QVERIFY(last[0].toDouble() >= 0);
    // Two lines and one dot make three stamps.
    QCOMPARE(last[1].toInt(), 3);
    QCOMPARE(last[2].toInt(), 1);
    QCOMPARE(last[3].toInt(), 1);
    // Frames without a projection emit nothing.
    const qsizetype count = spy.size();
    // Asks for a frame without touching the tools item, so a further signal would mean that
    // geometry was prepared without need.
    window.contentItem()->update();
    QTest::qWait(50);
    QCOMPARE(spy.size(), count);
}

void TestSpectrumToolsItem::destroyedWithLiveNodes()
{
    QQmlEngine engine;
    auto window = std::make_unique<QQuickWindow>();
    window->resize(200, 100);
    QList<SpectrumToolsItem*> items;
    for (int i = 0; i < 3; ++i) {
        auto* item = new SpectrumToolsItem(window->contentItem());
        item->setSize(QSizeF(100, 50));
        item->setViewport(QRectF(0, 0, 10, 10));
        item->setData(engine.evaluate("([{frequency: 5}])"), engine.evaluate("([{points: [{x: 1, y: 1}]}])"));
        items << item;
    }
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY(items[2]->revision() > 0);
    QTest::qWait(50);
    // The items leave in three ways once they have been drawn: deleted inside the window, taken
    // out of it first and deleted later, and, for the last, destroyed together with the window.
    // The test is passed by getting through this without a crash.
    delete items[0];
    items[1]->setParentItem(nullptr); // leaves the window: its node goes
    QTest::qWait(50);
    delete items[1];
    window->close();
    window.reset();
}

// The offscreen screens of the test run: the second one at ratio 2. Moving
// the window there rebuilds the sprites at half-pixel size; moving it back
// rebuilds them again.
void TestSpectrumToolsItem::pixelRatioChangeRebuildsTheAtlas()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The test needs a run set up with two screens and fails here otherwise.
    QCOMPARE(screens.size(), 2);
    ProbeFixture f;
    QVERIFY(f.setData("[{frequency: 5, color: '#0000ff'}]", "[{color: '#00ff00', points: [{x: 2, y: 5}]}]"));
    QCOMPARE(f.window.effectiveDevicePixelRatio(), 1.0);
    auto* node = static_cast<ToolsNode*>(f.item->frame());
    QVERIFY(node);
    // The size of a device pixel in item pixels: 1 at ratio 1 and 0.5 at ratio 2.
    QCOMPARE(node->pixelSize, 1.0);
    QCOMPARE(node->sprites.size(), size_t(2));
    // The sprites the atlas makes for the same keys at a pixel of 1 and 0.5.
    std::set<AtlasKey> keys;
    for (const auto& entry : node->sprites)
        keys.insert(entry.first);
    // Builds a fresh atlas for the same keys, as a reference that doesn't depend on the node.
    // Widths are compared in the order of iteration, without naming any expected number.
    const auto widthsAt = [&keys](double pixel) {
        ToolsAtlas::Slots sprites;
        QList<QImage> pages;
        ToolsAtlas::build(keys, pixel, sprites, pages);
        std::vector<int> out;
        for (const auto& entry : sprites)
            out.push_back(entry.second.width);
        return out;
    };
    const auto widthsOf = [](const ToolsNode* n) {
        std::vector<int> out;
        for (const auto& entry : n->sprites)
            out.push_back(entry.second.width);
        return out;
    };
    // If both sizes gave equal widths, the comparisons below would prove nothing.
    QVERIFY(widthsAt(1) != widthsAt(0.5));
    QCOMPARE(widthsOf(node), widthsAt(1));

    // A shown window follows its screen's scale factor (the run's
    // QT_SCREEN_SCALE_FACTORS) when it is placed there.
    const auto moveTo = [&f](QScreen* screen) {
        f.window.setScreen(screen);
        f.window.setPosition(screen->geometry().topLeft() + QPoint(10, 10));
    };
    moveTo(screens[1]);
    QTRY_COMPARE(f.window.effectiveDevicePixelRatio(), 2.0);
    // No new data was set, so the changed ratio alone has to bring the rebuild. The node is
    // fetched again because the old pointer may no longer hold.
    node = static_cast<ToolsNode*>(f.item->frame());
    QCOMPARE(node->pixelSize, 0.5);
    QCOMPARE(widthsOf(node), widthsAt(0.5));
    // The vertices stay in item pixels: the dot keeps its centre.
    const QList<QSGGeometry::TexturedPoint2D> v = f.item->vertices(0);
    // The middle of two opposite corners is the centre, whatever the size of the sprite at this
    // ratio.
    QCOMPARE((QPointF(v[0].x, v[0].y) + QPointF(v[5].x, v[5].y)) / 2, QPointF(20, 25));

    moveTo(screens[0]);
    QTRY_COMPARE(f.window.effectiveDevicePixelRatio(), 1.0);
    node = static_cast<ToolsNode*>(f.item->frame());
    QCOMPARE(node->pixelSize, 1.0);
    QCOMPARE(widthsOf(node), widthsAt(1));
}

// 3000 distinct peak colours need more than one page; new sets of 3000 other
// colours replace the sprites instead of piling them up.
void TestSpectrumToolsItem::manyColoursSplitPagesAndStayBounded()
{
    ProbeFixture f;
    // Set number seed covers the 3000 colours from 0x100000 + seed x 3000. The sets don't overlap,
    // and up to seed 4 the numbers keep the six hexadecimal digits that a colour needs.
    const auto colours = [](int seed) {
        return QStringLiteral("Array.from({length: 3000}, (_, i) => ({color: '#' + (0x100000 + %1 * 3000 + i)"
                              ".toString(16), points: [{x: i %% 10, y: 5}]}))")
            .arg(seed)
            .replace("%%", "%");
    };
    QVERIFY(f.setData("[]", colours(0)));
    auto* node = static_cast<ToolsNode*>(f.item->frame());
    QVERIFY(node);
    QCOMPARE(node->sprites.size(), size_t(3000));
    QVERIFY2(node->pages.size() >= 2, qPrintable(QString::number(node->pages.size())));
    const size_t pages = node->pages.size();
    for (int seed = 1; seed <= 4; ++seed) {
        QVERIFY(f.setData("[]", colours(seed)));
        node = static_cast<ToolsNode*>(f.item->frame());
        // The same limit as in the compaction test, here 6032. A second set may still be added to
        // the first, giving 6000 sprites, but a third would make 9000 and has to force a rebuild.
        QVERIFY(node->sprites.size() <= 2 * 3000 + 32);
        QVERIFY(node->pages.size() <= 2 * pages + 1);
    }
    // Counts the stamps over all batches, to show that splitting them by page loses none and draws
    // none twice.
    int stamps = 0;
    for (QSGNode* child = node->firstChild(); child; child = child->nextSibling())
        stamps += static_cast<QSGGeometryNode*>(child)->geometry()->vertexCount() / 6;
    QCOMPARE(stamps, 3000);
}

// Supplies main() with the application object. The moc file is included below because the test
// class is declared in this source file and not in a header.
QTEST_MAIN(TestSpectrumToolsItem)
#include "tst_spectrum_tools_item.moc"
