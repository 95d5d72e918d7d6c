// The usable rectangle of a window and pulling windows back onto a screen, on
// the offscreen screens of data/geometry-screens.json: "Taskbar" (0,0
// 1920x1040, a screen whose task bar leaves 1040 pixels) and "Secondary"
// (1920,0 1280x800).
#include "vovezero/startup/window_geometry_service.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

using vovezero::WindowGeometryService;

namespace {

// Returns null when no screen has the name, which initTestCase uses to detect a run without the
// configured screens.
QScreen* screen(const QString& name)
{
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == name)
            return s;
    }
    return nullptr;
}

// Missing keys read as 0, so an empty reply turns into a rectangle of zero size.
QRect rectOf(const QVariantMap& reply)
{
    return {reply.value("x").toInt(), reply.value("y").toInt(), reply.value("width").toInt(),
            reply.value("height").toInt()};
}

} // namespace

// The tests place real QWindow objects on two configured screens and compare what the service
// reports or does with rectangles worked out by hand. Positions on "Taskbar" are counted from
// m_origin, which initTestCase fills in before the other tests run. The usable area there starts
// at 8,40 and measures 1904x992, and most expected numbers follow from it.
class TestWindowGeometryService : public QObject
{
    Q_OBJECT

    QScreen* m_taskbar = nullptr;
    QPoint m_origin;

private slots:
    void initTestCase()
    {
        m_taskbar = screen(QStringLiteral("Taskbar"));
        // Skipping here skips the other tests as well, so none of them works with a null screen.
        if (!m_taskbar || !screen(QStringLiteral("Secondary")))
            QSKIP("needs the configured offscreen screens");
        // The expected rectangles are fixed numbers and hold only for this size.
        QCOMPARE(m_taskbar->availableGeometry().size(), QSize(1920, 1040));
        m_origin = m_taskbar->availableGeometry().topLeft();
    }

    void availableLeavesTheMargins()
    {
        QWindow window;
        window.setScreen(m_taskbar);
        window.setGeometry(QRect(m_origin + QPoint(100, 100), QSize(400, 300)));
        const QVariantMap reply = WindowGeometryService::available(&window, false, QString());
        // The margins are 8 left, right and bottom and 40 on top: 1920 - 16 = 1904 and 1040 - 48 =
        // 992.
        QCOMPARE(rectOf(reply), QRect(m_origin + QPoint(8, 40), QSize(1904, 992)));
        QCOMPARE(reply.value("name").toString(), QStringLiteral("Taskbar"));

        // A name that no screen has is the same as none; a known one wins.
        QCOMPARE(WindowGeometryService::available(&window, false, QStringLiteral("Nowhere")), reply);
        // The named screen is taken although the window itself is on the other one.
        QCOMPARE(WindowGeometryService::available(&window, true, QStringLiteral("Secondary")).value("name"),
                 QVariant(QStringLiteral("Secondary")));

        QObject notAWindow;
        // An object that is no window and a null pointer both give an empty map instead of some
        // default screen.
        QVERIFY(WindowGeometryService::available(&notAWindow, false, QString()).isEmpty());
        QVERIFY(WindowGeometryService::available(nullptr, true, QString()).isEmpty());
    }

    // The two windows are on different screens, so the reported name shows whether the panel or
    // its transient parent was used.
    void ownerPreferenceThroughTransientParent()
    {
        QWindow owner;
        owner.setScreen(screen(QStringLiteral("Secondary")));
        owner.setGeometry(QRect(QPoint(2000, 100), QSize(300, 200)));
        QWindow panel;
        panel.setScreen(m_taskbar);
        panel.setGeometry(QRect(m_origin + QPoint(50, 50), QSize(300, 200)));
        panel.setTransientParent(&owner);
        QCOMPARE(WindowGeometryService::available(&panel, false, QString()).value("name").toString(),
                 QStringLiteral("Taskbar"));
        const QVariantMap owned = WindowGeometryService::available(&panel, true, QString());
        QCOMPARE(owned.value("name").toString(), QStringLiteral("Secondary"));
        // These are absolute coordinates: 1920 + 8 = 1928 across, and a size of 1264x752.
        QCOMPARE(rectOf(owned), QRect(1928, 40, 1280 - 16, 800 - 48));
    }

    void ensureVisible_data()
    {
        QTest::addColumn<QRect>("before");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("after");
        QTest::addColumn<QSize>("minimumAfter");
        // The usable area ends at 8 + 1904 = 1912, so the left edge moves to 1912 - 800 = 1112.
        // The centre, near x 1900, is still on "Taskbar" and not on "Secondary".
        QTest::newRow("pulled left") << QRect(1500, 100, 800, 600) << QSize() << QRect(1112, 100, 800, 600)
                                     << QSize();
        QTest::newRow("too wide") << QRect(0, 40, 2500, 600) << QSize() << QRect(8, 40, 1904, 600) << QSize();
        // The centre is on no screen: the window's own screen counts.
        QTest::newRow("above") << QRect(100, -400, 400, 300) << QSize() << QRect(100, 40, 400, 300)
                               << QSize();
        // The minimum of 2000x1100 is larger than the usable area. It has to come down as well, or
        // the window could not shrink to fit.
        QTest::newRow("minimum lowered") << QRect(100, 100, 2200, 1200) << QSize(2000, 1100)
                                         << QRect(8, 40, 1904, 992) << QSize(1904, 992);
        QTest::newRow("inside stays")
            << QRect(300, 200, 640, 480) << QSize() << QRect(300, 200, 640, 480) << QSize();
    }

    // The rectangles are given relative to the Taskbar screen.
    void ensureVisible()
    {
        QFETCH(QRect, before);
        QFETCH(QSize, minimum);
        QFETCH(QRect, after);
        QFETCH(QSize, minimumAfter);
        QWindow window;
        window.setScreen(m_taskbar);
        // QSize() is invalid and means that the row sets no minimum and checks none.
        if (minimum.isValid())
            window.setMinimumSize(minimum);
        window.setGeometry(before.translated(m_origin));
        WindowGeometryService::ensureVisible(&window);
        QCOMPARE(window.geometry(), after.translated(m_origin));
        if (minimumAfter.isValid())
            QCOMPARE(window.minimumSize(), minimumAfter);
    }

    void maximisedAndFullScreenStay_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("maximised") << int(Qt::WindowMaximized);
        QTest::newRow("full screen") << int(Qt::WindowFullScreen);
    }

    void maximisedAndFullScreenStay()
    {
        QFETCH(int, state);
        QWindow window;
        window.setScreen(m_taskbar);
        // In the normal state this rectangle would be moved and shrunk, so an unchanged one shows
        // that the window state was respected.
        window.setGeometry(QRect(m_origin + QPoint(1500, 0), QSize(2500, 1200)));
        window.setWindowStates(Qt::WindowStates(state));
        // Read after the state is set, since changing the state may itself alter the geometry.
        const QRect before = window.geometry();
        WindowGeometryService::ensureVisible(&window);
        QCOMPARE(window.geometry(), before);
    }
};

QTEST_MAIN(TestWindowGeometryService)
#include "tst_window_geometry_service.moc"
