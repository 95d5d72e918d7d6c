// SignalPolyline in real windows: X server, xcb platform and OpenGL on Mesa.
// The line's pixels, a prepared spectrum path where its points say, and the
// item's life across windows. The screenshots are kept in the build folder.

#include "vovezero/charts/chart_types.h"
#include "vovezero/charts/prepared_spectrum_path.h"
#include "vovezero/charts/signal_polyline_item.h"

#include <QDir>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Two items of 200 x 60, one above the other: the red line in rows 0 to 59, the spectrum in rows
// 60 to 119. The spectrum stays empty until showSpectrum() prepares 2000 points, with peaks of 10
// at x 150, 550 and so on above a sawtooth below 1.
const char lineWindow[] = R"(
import QtQuick
import Kvrd.Charts 1.0
Window {
    width: 200; height: 120; visible: true; color: "white"
    property alias line: line
    property alias spectrum: spectrum
    property var prepared
    SpectrumPathCache { id: cache }
    SignalPolyline {
        id: line; objectName: "line"
        width: 200; height: 60
        lineWidth: 3; lineColor: "#ff0000"
        points: [{x: 0, y: 0.5}, {x: 1, y: 0.5}]
    }
    SignalPolyline {
        id: spectrum; objectName: "spectrum"
        y: 60; width: 200; height: 60
        lineWidth: 3; lineColor: "#0000ff"
    }
    function showSpectrum() {
        var source = Array.from({length: 2000}, (_, i) => ({x: i, y: i % 400 == 150 ? 10 : (i % 97) / 97}))
        prepared = cache.prepare(source, Qt.rect(0, -1, 2000, 12), 512, false)
        spectrum.preparedPath = prepared.path
    }
}
)";

// Sum of the channel differences, from 0 to 765, alpha ignored. Red and white are 510 apart.
int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

} // namespace

// The functions share one window and run in declaration order; the last one destroys it, so a new
// function that uses window_ has to come before it.
class tst_polyline_look : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Has to come before the component is created, whose QML imports Kvrd.Charts.
        vovezero::charts::registerChartTypes();
        QQmlComponent component(&engine_);
        component.setData(lineWindow, QUrl());
        window_.reset(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window_, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QVERIFY(window_->rendererInterface()->graphicsApi() != QSGRendererInterface::Software);
    }

    void lineHasItsColourOnTheCentreRowAndAFringe()
    {
        auto* line = window_->findChild<SignalPolylineItem*>("line");
        // The spy is in place before the frame is requested, so the signal cannot be missed.
        QSignalSpy prepared(line, &SignalPolylineItem::framePrepared);
        line->requestFrame();
        QTRY_VERIFY(prepared.size() >= 1);
        const QImage image = window_->grabWindow();
        QVERIFY(image.save(QDir::current().filePath("polyline_line.png")));
        // An image as wide as the window means one pixel per unit, which the coordinates below
        // assume.
        QCOMPARE(image.width(), 200);
        // Data y 0.5 of a 60-high item: centre at y 30, core 29..31, fringe to 28 and 32.
        const int x = 100;
        const QRgb red = qRgb(255, 0, 0);
        const QRgb white = qRgb(255, 255, 255);
        QVERIFY2(distance(image.pixel(x, 29), red) <= 12,
                 qPrintable(QString::number(image.pixel(x, 29), 16)));
        QVERIFY2(distance(image.pixel(x, 30), red) <= 12,
                 qPrintable(QString::number(image.pixel(x, 30), 16)));
        // Pixel row 28 covers y 28 to 29 and row 31 covers 31 to 32, the two fringes. Blending red
        // with white changes green and blue but leaves red at 255, so the colour must be neither
        // end while its red stays full.
        for (const int y : {28, 31}) {
            const QRgb p = image.pixel(x, y);
            QVERIFY2(distance(p, red) > 40 && distance(p, white) > 40, qPrintable(QString::number(p, 16)));
            QCOMPARE(qRed(p), 255);
        }
        QVERIFY(distance(image.pixel(x, 26), white) <= 6);
        QVERIFY(distance(image.pixel(x, 33), white) <= 6);
    }

    void preparedPathLiesWhereItsPointsSay()
    {
        auto* spectrum = window_->findChild<SignalPolylineItem*>("spectrum");
        QSignalSpy prepared(spectrum, &SignalPolylineItem::framePrepared);
        QMetaObject::invokeMethod(window_.get(), "showSpectrum");
        QTRY_VERIFY(prepared.size() >= 1);
        const QImage image = window_->grabWindow();
        QVERIFY(image.save(QDir::current().filePath("polyline_spectrum.png")));
        // The points are fractions of the item's size, hence the factors 200 and 60 below.
        const QList<QPointF> path = spectrum->samplePoints();
        QVERIFY(path.size() > 100);
        int checked = 0;
        for (const QPointF& p : path) {
            // The bounds keep the 3 x 3 neighbourhood inside the spectrum item: a fraction of 1
            // gives x 200, cut to 198, and y 60, cut to 58, which is row 118 of the image.
            const int x = qBound(1, int(p.x() * 200), 198);
            const int y = 60 + qBound(1, int(p.y() * 60), 58);
            bool onLine = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const QRgb c = image.pixel(x + dx, y + dy);
                    // White has equal red and blue and fails; a pixel half covered by the line,
                    // about red 127 and blue 255, still passes.
                    onLine = onLine || qBlue(c) > qRed(c) + 100;
                }
            }
            QVERIFY2(onLine, qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
            ++checked;
        }
        QCOMPARE(checked, path.size());
        // The peak of 10 at x 150 stands 11/12 of the height above the item's bottom.
        QVERIFY(qBlue(image.pixel(15, 65)) > qRed(image.pixel(15, 65)) + 100);
        // The peak's pixel follows from the data rectangle: x = 150 / 2000 * 200 = 15, y = 60 +
        // (11 - 10) / 12 * 60 = 65. Four rows higher the image must still be white.
        QVERIFY(distance(image.pixel(15, 61), qRgb(255, 255, 255)) <= 6);
    }

    void movesToASecondWindowAndSurvivesClosing()
    {
        auto* line = window_->findChild<SignalPolylineItem*>("line");
        QQuickWindow second;
        second.resize(200, 120);
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QSignalSpy prepared(line, &SignalPolylineItem::framePrepared);
        // Changes the visual parent and with it the window; the QObject owner stays the same, so
        // the line is still destroyed with the first window.
        line->setParentItem(second.contentItem());
        line->requestFrame();
        QTRY_VERIFY(prepared.size() >= 1);
        const QImage image = second.grabWindow();
        QVERIFY(distance(image.pixel(100, 30), qRgb(255, 0, 0)) <= 12);
        // Back, then the first window closes with its nodes alive.
        line->setParentItem(window_->contentItem());
        line->requestFrame();
        // The same spy goes on counting, so the second signal is awaited after the move back.
        QTRY_VERIFY(prepared.size() >= 2);
        window_->close();
        // Lets the events of closing run before the window is destroyed.
        QTest::qWait(50);
        window_.reset();
    }

private:
    // Declared first, so the engine outlives the window created from it.
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
};

QTEST_MAIN(tst_polyline_look)
#include "tst_polyline_look.moc"
