// ToolsAtlas: sprite and page sizes, the texels of dashed lines and dots, the
// border columns and the packing of many sprites, all on the processor.

#include "../src/charts/tools_atlas.h"

#include <QColor>
#include <QTest>

#include <cmath>

namespace {

AtlasKey line(int kind, QRgb rgba, double width)
{
    return AtlasKey{kind, rgba, width};
}

AtlasKey dot(QRgb rgba)
{
    return AtlasKey{ToolsAtlas::dotKind, rgba, 1};
}

int alphaAt(const QImage& page, int x, int y)
{
    return qAlpha(reinterpret_cast<const QRgb*>(page.constScanLine(y))[x]);
}

} // namespace

class TestToolsAtlas : public QObject
{
    Q_OBJECT

private slots:
    void spriteAndPageSizes_data();
    void spriteAndPageSizes();
    void dashPatternsStartLitAtTheTop_data();
    void dashPatternsStartLitAtTheTop();
    void lineEdgesAndBorders();
    void dotCoverage();
    void premultipliedColour();
    void packingSplitsPages();
};

void TestToolsAtlas::spriteAndPageSizes_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("pageRows");
    QTest::addColumn<int>("lineTexels");
    QTest::addColumn<int>("dotTexels");
    QTest::newRow("ratio 1") << 1.0 << 40 << 3 << 8;
    QTest::newRow("ratio 2") << 2.0 << 80 << 4 << 14;
}

void TestToolsAtlas::spriteAndPageSizes()
{
    QFETCH(double, ratio);
    QFETCH(int, pageRows);
    QFETCH(int, lineTexels);
    QFETCH(int, dotTexels);
    const double p = 1 / ratio;
    ToolsAtlas::Slots sprites;
    QList<QImage> pages;
    QVERIFY(ToolsAtlas::build({line(0, 0xffff0000, 1), dot(0xff00ff00)}, p, sprites, pages));
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages[0].height(), pageRows);
    QCOMPARE(pages[0].format(), QImage::Format_ARGB32_Premultiplied);
    const AtlasSlot l = sprites.at(line(0, 0xffff0000, 1));
    const AtlasSlot d = sprites.at(dot(0xff00ff00));
    QCOMPARE(l.width, lineTexels);
    QCOMPARE(d.width, dotTexels);
    // Key order: the line (kind 0) first, each sprite framed by two border columns.
    QCOMPARE(l.x, 1);
    QCOMPARE(d.x, lineTexels + 3);
    QCOMPARE(pages[0].width(), lineTexels + dotTexels + 4);
    QCOMPARE(l.extent, 0.5 + p);
    QCOMPARE(d.extent, 3 + p);
    QCOMPARE(d.u0, float(d.x) / pages[0].width());
    QCOMPARE(d.u1, float(d.x + d.width) / pages[0].width());
}

void TestToolsAtlas::dashPatternsStartLitAtTheTop_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("on");
    QTest::newRow("marker, ratio 1") << 0 << 1.0 << 10 << 8;
    QTest::newRow("modulation, ratio 1") << 1 << 1.0 << 8 << 6;
    QTest::newRow("marker, ratio 2") << 0 << 2.0 << 20 << 16;
    QTest::newRow("modulation, ratio 2") << 1 << 2.0 << 16 << 12;
}

void TestToolsAtlas::dashPatternsStartLitAtTheTop()
{
    QFETCH(int, kind);
    QFETCH(double, ratio);
    QFETCH(int, period);
    QFETCH(int, on);
    ToolsAtlas::Slots sprites;
    QList<QImage> pages;
    // Width 2 at ratio 1: e = 2, four texels, the two inner ones fully covered.
    const AtlasKey key = line(kind, 0xff0000ff, 2);
    QVERIFY(ToolsAtlas::build({key}, 1 / ratio, sprites, pages));
    const AtlasSlot s = sprites.at(key);
    const int centre = s.x + s.width / 2;
    for (int r = 0; r < pages[0].height(); ++r)
        QCOMPARE(alphaAt(pages[0], centre, r), r % period < on ? 255 : 0);
}

void TestToolsAtlas::lineEdgesAndBorders()
{
    ToolsAtlas::Slots sprites;
    QList<QImage> pages;
    // Width 1.5 at ratio 1: e = 1.75, w = 4 texels of 0.875 px; columns cover
    // [-1.75, -0.875], [-0.875, 0], [0, 0.875], [0.875, 1.75]; the line spans ±0.75.
    const AtlasKey key = line(0, 0xffffffff, 1.5);
    QVERIFY(ToolsAtlas::build({key, dot(0xff000000)}, 1, sprites, pages));
    const AtlasSlot s = sprites.at(key);
    QCOMPARE(s.width, 4);
    const QImage& page = pages[0];
    QCOMPARE(alphaAt(page, s.x, 0), 0);
    QCOMPARE(alphaAt(page, s.x + 1, 0), qRound(255 * 0.75 / 0.875));
    QCOMPARE(alphaAt(page, s.x + 2, 0), qRound(255 * 0.75 / 0.875));
    QCOMPARE(alphaAt(page, s.x + 3, 0), 0);
    for (int r = 0; r < page.height(); ++r) {
        const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(r));
        QCOMPARE(row[s.x - 1], row[s.x]);
        QCOMPARE(row[s.x + s.width], row[s.x + s.width - 1]);
    }
    // Rows at a fractional pixel size: ratio 1.25 gives rows of 0.8 px; row 12
    // covers [9.6, 10.4], half off and half lit again.
    QVERIFY(ToolsAtlas::build({line(0, 0xffffffff, 2)}, 0.8, sprites, pages));
    const AtlasSlot t = sprites.begin()->second;
    const int c = t.x + t.width / 2;
    QCOMPARE(pages[0].height(), 50);
    QCOMPARE(alphaAt(pages[0], c, 9), 255);
    QCOMPARE(alphaAt(pages[0], c, 10), 0);
    QVERIFY(std::abs(alphaAt(pages[0], c, 12) - 128) <= 1);
}

void TestToolsAtlas::dotCoverage()
{
    ToolsAtlas::Slots sprites;
    QList<QImage> pages;
    QVERIFY(ToolsAtlas::build({dot(0xff000000)}, 1, sprites, pages));
    const AtlasSlot s = sprites.begin()->second;
    const QImage& page = pages[0];
    // The centre 4 below the top: texels around it full, corners and the rows
    // below the disc empty; symmetric about both axes; area about pi r^2.
    double area = 0;
    for (int r = 0; r < page.height(); ++r)
        for (int i = 0; i < s.width; ++i) {
            const int a = alphaAt(page, s.x + i, r);
            area += a / 255.0;
            if (r < 8)
                QCOMPARE(a, alphaAt(page, s.x + s.width - 1 - i, r));
            if (r < 8)
                QCOMPARE(a, alphaAt(page, s.x + i, 7 - r));
            else
                QCOMPARE(a, 0);
        }
    QCOMPARE(alphaAt(page, s.x + 3, 3), 255);
    QCOMPARE(alphaAt(page, s.x + 4, 4), 255);
    QCOMPARE(alphaAt(page, s.x, 0), 0);
    // Texel (1, 3): centre offset (-2.5, -0.5), c = 3 - d + 0.5.
    QCOMPARE(alphaAt(page, s.x + 1, 3), qRound(255 * (3.5 - std::hypot(2.5, 0.5))));
    QCOMPARE(alphaAt(page, s.x, 3), 0);
    QVERIFY(std::abs(area - M_PI * 9) < 1.0);
}

void TestToolsAtlas::premultipliedColour()
{
    ToolsAtlas::Slots sprites;
    QList<QImage> pages;
    const AtlasKey key = line(0, qRgba(255, 128, 0, 128), 2);
    QVERIFY(ToolsAtlas::build({key}, 1, sprites, pages));
    const AtlasSlot s = sprites.at(key);
    const QRgb texel = reinterpret_cast<const QRgb*>(pages[0].constScanLine(0))[s.x + 1];
    QCOMPARE(texel, qPremultiply(qRgba(255, 128, 0, 128)));
    // Colours that differ only in alpha are different sprites.
    QVERIFY(ToolsAtlas::build({key, line(0, qRgba(255, 128, 0, 127), 2)}, 1, sprites, pages));
    QCOMPARE(sprites.size(), size_t(2));
}

void TestToolsAtlas::packingSplitsPages()
{
    std::set<AtlasKey> keys;
    for (quint32 i = 0; i < 3000; ++i)
        keys.insert(line(0, 0xff000000u | i, 1)); // 3 texels + 2 borders each
    keys.insert(line(0, 0xffffffffu, 3000));      // wider than a page row
    ToolsAtlas::Slots sprites;
    QList<QImage> pages;
    QVERIFY(ToolsAtlas::build(keys, 1, sprites, pages));
    QCOMPARE(sprites.size(), size_t(3001));
    // 2046 / 5 = 409 sprites per page: 8 pages, then one for the wide sprite.
    QCOMPARE(pages.size(), 9);
    qint64 bytes = 0;
    for (int i = 0; i < 8; ++i) {
        QVERIFY(pages[i].width() <= ToolsAtlas::packingLimit);
        bytes += pages[i].sizeInBytes();
    }
    QCOMPARE(pages[0].width(), 409 * 5);
    QCOMPARE(pages[7].width(), (3000 - 7 * 409) * 5);
    QCOMPARE(pages[8].width(), 3002 + 2);
    QCOMPARE(sprites.at(line(0, 0xffffffffu, 3000)).page, 8);
    QCOMPARE(bytes, qint64(3000 * 5 * 40 * 4));
    for (const auto& [key, slot] : sprites)
        QVERIFY(slot.x >= 1 && slot.x + slot.width + 1 <= pages[slot.page].width());
}

QTEST_APPLESS_MAIN(TestToolsAtlas)
#include "tst_tools_atlas.moc"
