// SpectrumTools in a real window: X server, xcb platform and OpenGL on Mesa.
// A marker line and a sideband dashed down the whole height, dots at their
// peaks, and lines drawn over dots. The screenshot is kept in the build folder.

#include "vovezero/charts/chart_types.h"
#include "vovezero/charts/spectrum_tools_item.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// 200 x 100 pixels over the data rectangle (0, 0, 10, 10): x = 20 per unit,
// y = 100 - 10 per unit. The one-pixel sideband sits on a pixel's centre
// (x = 100.5), so that it covers that pixel whole.
const char toolsWindow[] = R"(
import QtQuick
import Kvrd.Charts 1.0
Window {
    width: 200; height: 100; visible: true; color: "white"
    SpectrumTools {
        objectName: "tools"
        anchors.fill: parent
        viewport: Qt.rect(0, 0, 10, 10)
        Component.onCompleted: setData(
            [{frequency: 2, color: "#0000ff", width: 2}, {frequency: 5.025, color: "#00a000", modulation: true}],
            [{color: "#ff0000", points: [{x: 2, y: 9.8}, {x: 8, y: 5}]}])
    }
}
)";

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Rows of column x whose pixel is near the colour.
QList<int> rowsOf(const QImage& image, int x, QRgb colour)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (distance(image.pixel(x, y), colour) <= 60)
            rows << y;
    return rows;
}

} // namespace

class tst_tools_look : public QObject
{
    Q_OBJECT

private slots:
    void linesDotsAndTheirOrder()
    {
        vovezero::charts::registerChartTypes();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(toolsWindow, QUrl());
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software);
        auto* tools = window->findChild<SpectrumToolsItem*>("tools");
        QVERIFY(tools);
        QTRY_VERIFY(tools->stamps().size() == 4);
        QTest::qWait(100); // a frame after the projection
        const QImage image = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        QVERIFY(image.save(QDir::current().filePath("spectrum_tools.png")));
        const qreal ratio = image.devicePixelRatio();
        QCOMPARE(ratio, 1.0);

        // Dashed lines from the top row down to the last dash: lit at the top,
        // with gaps, and lit again in the last fifth of the height.
        const struct
        {
            int x;
            QRgb colour;
        } lines[] = {{40, qRgb(0, 0, 255)}, {100, qRgb(0, 160, 0)}};
        for (const auto& line : lines) {
            const QList<int> rows = rowsOf(image, line.x, line.colour);
            QVERIFY2(!rows.isEmpty() && rows.first() <= 1, qPrintable(QString::number(line.x)));
            QVERIFY2(rows.last() >= 80, qPrintable(QString::number(rows.last())));
            QVERIFY2(rows.size() < 95 && rows.size() > 30, qPrintable(QString::number(rows.size())));
        }
        // The sideband's dashes are shorter than the marker's: more runs.
        const auto runs = [](const QList<int>& rows) {
            int n = rows.isEmpty() ? 0 : 1;
            for (qsizetype i = 1; i < rows.size(); ++i)
                n += rows[i] != rows[i - 1] + 1;
            return n;
        };
        QVERIFY(runs(rowsOf(image, 100, qRgb(0, 160, 0))) > runs(rowsOf(image, 40, qRgb(0, 0, 255))));

        // A lone dot at its peak (160, 50), white around it.
        QVERIFY(distance(image.pixel(160, 50), qRgb(255, 0, 0)) <= 60);
        QVERIFY(distance(image.pixel(160, 58), qRgb(255, 255, 255)) <= 30);
        // The dot under the marker line at (40, 2): red beside the line, the
        // line's blue over the dot.
        QVERIFY(distance(image.pixel(37, 2), qRgb(255, 0, 0)) <= 120);
        QVERIFY(distance(image.pixel(40, 2), qRgb(0, 0, 255)) <= 60);
        window->close();
    }
};

QTEST_MAIN(tst_tools_look)
#include "tst_tools_look.moc"
