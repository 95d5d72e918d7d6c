// Who gets a press of Escape: real offscreen windows declaring the names the
// UI keeps (dockDragActive, workspaceDockController with embeddedDragPanel and
// cancelEmbeddedDrag()), a main window and a secondary window, and windows
// of Qt Quick Controls with popups open.
#include "vovezero/startup/escape_key_filter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using vovezero::EscapeKeyFilter;

namespace {

// Counts the Escape presses that reach it.
class CountingWindow : public QQuickWindow
{
public:
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
        QQuickWindow::keyPressEvent(event);
    }
};

// Counts the Escape presses that reach the application's filters installed
// before the Escape filter, that is, the presses the Escape filter let go.
class EscapeCounter : public QObject
{
public:
    int escapes = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            watched->isWindowType())
            ++escapes;
        return QObject::eventFilter(watched, event);
    }
};

// A window with a drop-down popup that closes on Escape, a tool tip, a
// popup that closes only by its own buttons, a menu (which takes the focus)
// and an application-wide shortcut on Escape.
const char popupWindowQml[] = R"(
import QtQuick
import QtQuick.Controls.Basic
Window {
    width: 400
    height: 300
    property alias dropDown: dropDown
    property alias tip: tip
    property alias fixed: fixed
    property alias menu: menu
    property alias shortcut: shortcut
    Popup {
        id: dropDown
        width: 100
        height: 80
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    }
    ToolTip {
        id: tip
        text: "tip"
    }
    Popup {
        id: fixed
        width: 100
        height: 80
        closePolicy: Popup.NoAutoClose
    }
    Menu {
        id: menu
        MenuItem { text: "entry" }
    }
    Shortcut {
        id: shortcut
        property int activations: 0
        sequence: "Esc"
        context: Qt.ApplicationShortcut
        onActivated: ++activations
    }
}
)";

} // namespace

class DockController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString embeddedDragPanel MEMBER embeddedDragPanel)

public:
    QString embeddedDragPanel;
    int cancels = 0;

    Q_INVOKABLE void cancelEmbeddedDrag()
    {
        ++cancels;
        embeddedDragPanel.clear();
    }
};

class TestEscapeKeyFilter : public QObject
{
    Q_OBJECT

private slots:
    void escape_data();
    void escape();
    void mainWindowGone();
    void otherKeysPass();
    void openPopupTakesTheKey_data();
    void openPopupTakesTheKey();
    void shortcutsYieldToAnOpenPopup_data();
    void shortcutsYieldToAnOpenPopup();
};

void TestEscapeKeyFilter::escape_data()
{
    QTest::addColumn<bool>("focusMain");
    QTest::addColumn<int>("secondaryState"); // Qt::WindowState of the secondary window
    QTest::addColumn<bool>("dockDrag");
    QTest::addColumn<QString>("embeddedPanel");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("restoreAnswer");
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<int>("restoreCalls");
    QTest::addColumn<int>("cancelCalls");
    QTest::addColumn<int>("secondaryStateAfter");

    const int normal = Qt::WindowNoState;
    const int maximized = Qt::WindowMaximized;
    const int fullScreen = Qt::WindowFullScreen;
    // clang-format off
    QTest::newRow("main, expanded panel restored")
        << true << normal << false << QString() << false << true << true << 1 << 0 << normal;
    // Not consumed, the press goes on from the window to its focus item, and
    // the filter sees it there once more.
    QTest::newRow("main, no expanded panel")
        << true << normal << false << QString() << false << false << false << 2 << 0 << normal;
    QTest::newRow("auto-repeat passes")
        << true << normal << false << QString() << true << true << false << 0 << 0 << normal;
    QTest::newRow("dock drag, panel expanded")
        << true << normal << true << QString("route") << false << true << false << 0 << 0 << normal;
    QTest::newRow("embedded drag cancelled")
        << true << normal << false << QString("route") << false << true << true << 0 << 1 << normal;
    QTest::newRow("secondary maximised restored")
        << false << maximized << false << QString() << false << true << true << 0 << 0 << normal;
    QTest::newRow("secondary full screen restored")
        << false << fullScreen << false << QString() << false << true << true << 0 << 0 << normal;
    QTest::newRow("secondary dock drag")
        << false << maximized << true << QString() << false << true << false << 0 << 0 << maximized;
    QTest::newRow("secondary embedded drag")
        << false << maximized << false << QString("spectrum") << false << true << true << 0 << 1 << maximized;
    QTest::newRow("secondary normal falls to the panel")
        << false << normal << false << QString() << false << true << true << 1 << 0 << normal;
    // clang-format on
}

void TestEscapeKeyFilter::escape()
{
    QFETCH(bool, focusMain);
    QFETCH(int, secondaryState);
    QFETCH(bool, dockDrag);
    QFETCH(QString, embeddedPanel);
    QFETCH(bool, autoRepeat);
    QFETCH(bool, restoreAnswer);
    QFETCH(bool, consumed);
    QFETCH(int, restoreCalls);
    QFETCH(int, cancelCalls);
    QFETCH(int, secondaryStateAfter);

    CountingWindow mainWindow;
    mainWindow.setTitle("main");
    mainWindow.resize(400, 300);
    mainWindow.showMaximized(); // the main window keeps its size either way
    CountingWindow secondary;
    secondary.setTitle("secondary");
    secondary.resize(300, 200);
    if (secondaryState == Qt::WindowMaximized)
        secondary.showMaximized();
    else if (secondaryState == Qt::WindowFullScreen)
        secondary.showFullScreen();
    else
        secondary.show();
    QCOMPARE(int(secondary.windowStates()), secondaryState);

    CountingWindow& focused = focusMain ? mainWindow : secondary;
    DockController dock;
    dock.embeddedDragPanel = embeddedPanel;
    focused.setProperty("dockDragActive", dockDrag);
    focused.setProperty("workspaceDockController", QVariant::fromValue<QObject*>(&dock));
    focused.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&focused));
    QCOMPARE(QGuiApplication::focusWindow(), &focused);

    int restores = 0;
    EscapeKeyFilter filter(&mainWindow, [&] {
        ++restores;
        return restoreAnswer;
    });
    qApp->installEventFilter(&filter);

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(&focused, &press);
    qApp->removeEventFilter(&filter);

    QCOMPARE(focused.escapes, consumed ? 0 : 1);
    QCOMPARE(restores, restoreCalls);
    QCOMPARE(dock.cancels, cancelCalls);
    QCOMPARE(int(secondary.windowStates()), secondaryStateAfter);
    QCOMPARE(mainWindow.windowStates(), Qt::WindowStates(Qt::WindowMaximized));
}

// Without a main window (or with it destroyed) a maximised focused window is a
// secondary one; a window without the properties reads them as false/null.
void TestEscapeKeyFilter::mainWindowGone()
{
    auto* mainWindow = new CountingWindow;
    CountingWindow window;
    window.showMaximized();
    window.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    EscapeKeyFilter filter(mainWindow, {});
    delete mainWindow;
    qApp->installEventFilter(&filter);
    QTest::keyClick(&window, Qt::Key_Escape);
    qApp->removeEventFilter(&filter);
    QCOMPARE(window.escapes, 0);
    QCOMPARE(window.windowStates(), Qt::WindowStates(Qt::WindowNoState));

    // A normal window, no callback: nothing to do, the key goes on.
    EscapeKeyFilter empty(nullptr, {});
    qApp->installEventFilter(&empty);
    QTest::keyClick(&window, Qt::Key_Escape);
    qApp->removeEventFilter(&empty);
    QCOMPARE(window.escapes, 1);
}

void TestEscapeKeyFilter::otherKeysPass()
{
    CountingWindow window;
    window.showMaximized();
    window.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    int restores = 0;
    EscapeKeyFilter filter(nullptr, [&] {
        ++restores;
        return true;
    });
    qApp->installEventFilter(&filter);
    QTest::keyClick(&window, Qt::Key_Return);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    qApp->removeEventFilter(&filter);
    QCOMPARE(restores, 0);
    QCOMPARE(window.windowStates(), Qt::WindowStates(Qt::WindowMaximized));
}

void TestEscapeKeyFilter::openPopupTakesTheKey_data()
{
    QTest::addColumn<bool>("focusMain");
    QTest::addColumn<QStringList>("popups"); // opened in the focused window, in order
    QTest::addColumn<QStringList>("closed"); // closed again before the press
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<int>("restoreCalls");
    QTest::addColumn<bool>("maximisedAfter");

    const QStringList none;
    // clang-format off
    QTest::newRow("secondary, drop-down open")
        << false << QStringList{"dropDown"} << none << false << 0 << true;
    QTest::newRow("secondary, drop-down closed again")
        << false << QStringList{"dropDown"} << QStringList{"dropDown"} << true << 0 << false;
    QTest::newRow("secondary, tool tip shown")
        << false << QStringList{"tip"} << none << true << 0 << false;
    QTest::newRow("secondary, popup that keeps open on Escape")
        << false << QStringList{"fixed"} << none << true << 0 << false;
    QTest::newRow("secondary, tool tip over an open drop-down")
        << false << QStringList{"dropDown", "tip"} << none << false << 0 << true;
    QTest::newRow("main, drop-down open over an expanded panel")
        << true << QStringList{"dropDown"} << none << false << 0 << true;
    QTest::newRow("main, expanded panel")
        << true << none << none << true << 1 << true;
    // clang-format on
}

// An open popup of the focused window that closes on Escape keeps the key:
// the filter neither consumes it nor returns the maximised window to normal
// size nor restores the main window's panel. Tool tips and popups that do not
// close on Escape take nothing.
void TestEscapeKeyFilter::openPopupTakesTheKey()
{
    QFETCH(bool, focusMain);
    QFETCH(QStringList, popups);
    QFETCH(QStringList, closed);
    QFETCH(bool, consumed);
    QFETCH(int, restoreCalls);
    QFETCH(bool, maximisedAfter);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(popupWindowQml, QUrl());
    std::unique_ptr<QObject> mainObject(component.create());
    std::unique_ptr<QObject> secondaryObject(component.create());
    QVERIFY2(mainObject && secondaryObject, qPrintable(component.errorString()));
    auto* mainWindow = qobject_cast<QQuickWindow*>(mainObject.get());
    auto* secondary = qobject_cast<QQuickWindow*>(secondaryObject.get());
    mainWindow->showMaximized();
    secondary->showMaximized();
    QQuickWindow* focused = focusMain ? mainWindow : secondary;
    focused->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(focused));

    for (const QString& name : std::as_const(popups)) {
        QObject* popup = focused->property(qPrintable(name)).value<QObject*>();
        QVERIFY(QMetaObject::invokeMethod(popup, "open"));
        QTRY_VERIFY(popup->property("opened").toBool());
    }
    for (const QString& name : std::as_const(closed)) {
        QObject* popup = focused->property(qPrintable(name)).value<QObject*>();
        QVERIFY(QMetaObject::invokeMethod(popup, "close"));
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

    EscapeCounter counter;
    int restores = 0;
    EscapeKeyFilter filter(mainWindow, [&] {
        ++restores;
        return true;
    });
    qApp->installEventFilter(&counter);
    qApp->installEventFilter(&filter);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(focused, &press);
    qApp->removeEventFilter(&filter);
    qApp->removeEventFilter(&counter);

    QCOMPARE(counter.escapes, consumed ? 0 : 1);
    QCOMPARE(restores, restoreCalls);
    QCOMPARE(focused->visibility() == QWindow::Maximized, maximisedAfter);
    QCOMPARE(mainWindow->visibility(), QWindow::Maximized);
}

void TestEscapeKeyFilter::shortcutsYieldToAnOpenPopup_data()
{
    QTest::addColumn<QString>("popup"); // opened before the press, none when empty
    QTest::addColumn<int>("activations");
    QTest::addColumn<int>("visibleAfter"); // the popup's visibility after the press; -1: not looked at

    // clang-format off
    QTest::newRow("menu open") << QString("menu") << 0 << 0;
    // Qt closes only a popup that has the focus: the drop-down keeps open,
    // and the shortcut still leaves the key.
    QTest::newRow("drop-down open") << QString("dropDown") << 0 << -1;
    QTest::newRow("popup that keeps open on Escape") << QString("fixed") << 1 << 1;
    QTest::newRow("tool tip shown") << QString("tip") << 1 << 1;
    QTest::newRow("no popup") << QString() << 1 << -1;
    // clang-format on
}

// A press of Escape as the platform delivers it, through the shortcuts
// first: while a popup that closes on Escape is open, an application-wide
// shortcut on Escape does not act, and a menu closes; otherwise the shortcut
// acts.
void TestEscapeKeyFilter::shortcutsYieldToAnOpenPopup()
{
    QFETCH(QString, popup);
    QFETCH(int, activations);
    QFETCH(int, visibleAfter);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(popupWindowQml, QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    window->show();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QObject* opened = popup.isEmpty() ? nullptr : window->property(qPrintable(popup)).value<QObject*>();
    if (opened) {
        QVERIFY(QMetaObject::invokeMethod(opened, "open"));
        QTRY_VERIFY(opened->property("opened").toBool());
    }

    EscapeKeyFilter filter(window, [] { return false; });
    qApp->installEventFilter(&filter);
    QTest::keyClick(window, Qt::Key_Escape);
    qApp->removeEventFilter(&filter);

    QObject* shortcut = window->property("shortcut").value<QObject*>();
    QCOMPARE(shortcut->property("activations").toInt(), activations);
    if (opened && visibleAfter >= 0)
        QTRY_COMPARE(opened->property("visible").toBool(), visibleAfter == 1);
}

QTEST_MAIN(TestEscapeKeyFilter)
#include "tst_escape_key_filter.moc"
