/*
 * Runs a small state machine from a repeating timer inside the program's own event loop. Each tick
 * looks at the current stage and either returns, to look again on the next tick, or moves on:
 * project open, tool window shown, window closed if asked for, exit requested. The table of roads
 * tells open() how to bring a window up and toolWindow() which object to watch for. Whatever ends
 * the walk, success or fail(), sets the stage to Done and stops the timer.
 */
#include "exit_road_driver.h"

#include "vovezero/startup/find_descendant.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include <cstdio>

namespace {

constexpr int pollIntervalMs = 50;

// How a user reaches each tool window: a control of the main window's header,
// a header request (a file-menu entry), or a function of the window itself
// (the route's object settings command).
struct Road
{
    // The name used in the road's argument; objectName is what the window is found by in the
    // object tree.
    const char* window;
    const char* objectName;
    const char* control;
    const char* headerRequest;
    const char* method;
};

// Each row fills exactly one of control, headerRequest and method, and open() tests them in that
// order, taking method when the other two are null.
constexpr Road roads[] = {
    {"builder", "diagnosticBuilderWindow", "diagnosticBuilderButton", nullptr, nullptr},
    {"standaloneBuilder", "standaloneDiagnosticBuilderWindow", nullptr,
     "standaloneDiagnosticBuilderRequested", nullptr},
    {"editor", "projectEditorWindow", "projectEditorButton", nullptr, nullptr},
    {"runner", "diagnosticRunnerWindow", "diagnosticButton", nullptr, nullptr},
    {"recorder", "recorderWindow", "recorderButton", nullptr, nullptr},
    {"objectSettings", "trafficLightSettingsWindow", nullptr, nullptr, "openSettings"},
};

const Road* roadOf(const QString& window)
{
    for (const Road& road : roads) {
        if (window == QLatin1String(road.window))
            return &road;
    }
    return nullptr;
}

void say(const QString& text)
{
    std::fprintf(stderr, "[exit-road] %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace

ExitRoadDriver::ExitRoadDriver(const QString& road, QObject* parent) : QObject(parent)
{
    // "runner:closed" splits into "runner" and "closed". A plain "runner" has no second part,
    // value(1) is then an empty string, and the window is not closed first.
    const QStringList parts = road.split(u':');
    m_window = parts.value(0);
    m_closeFirst = parts.value(1) == QLatin1String("closed");
    m_timer.setInterval(pollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ExitRoadDriver::step);
    m_timer.start();
}

void ExitRoadDriver::step()
{
    switch (m_stage) {
    case Stage::Project: {
        m_main = mainWindow();
        // The explorer property must hold an object too, since some tool windows are found only
        // beneath it.
        if (!m_main || !m_main->property("projectLoaded").toBool() ||
            !m_main->property("explorer").value<QObject*>())
            return;
        say(QStringLiteral("project open"));
        // After a false result the stage is either Done, set by fail(), or still Project, in which
        // case the next tick tries again.
        if (!open())
            return;
        m_stage = Stage::Shown;
        return;
    }
    case Stage::Shown: {
        // Looked up afresh on each tick, because the window may be created only some time after
        // the request.
        QWindow* window = toolWindow();
        if (!window || !window->isVisible())
            return;
        say(m_window + QStringLiteral(" shown"));
        if (m_closeFirst) {
            window->close();
            m_stage = Stage::Closed;
            return;
        }
        break;
    }
    case Stage::Closed: {
        // A window that was destroyed counts as closed just like a hidden one.
        QWindow* window = toolWindow();
        if (window && window->isVisible())
            return;
        say(m_window + QStringLiteral(" closed"));
        break;
    }
    case Stage::Done:
        return;
    }
    // "Файл → Выход".
    m_stage = Stage::Done;
    // Stopped before the request goes out: its handlers may run within the call, and a nested
    // event loop there would otherwise deliver further ticks.
    m_timer.stop();
    QObject* header = find(QStringLiteral("mainShellHeader"));
    if (!header || !QMetaObject::invokeMethod(header, "exitRequested")) {
        fail(QStringLiteral("no exit request on the header"));
        return;
    }
    say(QStringLiteral("exit requested"));
}

// True means only that the request was delivered; the Shown stage waits for the window itself.
bool ExitRoadDriver::open()
{
    const Road* road = roadOf(m_window);
    if (!road) {
        fail(QStringLiteral("no road to ") + m_window);
        return false;
    }
    if (road->control) {
        auto* control = qobject_cast<QQuickItem*>(find(QString::fromLatin1(road->control)));
        // The signal is invoked by name below, which would work on a hidden or disabled control
        // too, so what a user could not click is refused here.
        if (!control || !control->isVisible() || !control->isEnabled()) {
            fail(QStringLiteral("no usable control ") + QString::fromLatin1(road->control));
            return false;
        }
        return QMetaObject::invokeMethod(control, "clicked");
    }
    if (road->headerRequest) {
        QObject* header = find(QStringLiteral("mainShellHeader"));
        return header && QMetaObject::invokeMethod(header, road->headerRequest);
    }
    // This road calls a function of the tool window, so the window object must exist already,
    // though hidden.
    QObject* window = toolWindow();
    if (!window) {
        fail(QStringLiteral("no window ") + QString::fromLatin1(road->objectName));
        return false;
    }
    // The method must accept one QVariant, as a QML function with an untyped parameter does.
    return QMetaObject::invokeMethod(window, road->method, Q_ARG(QVariant, QVariant()));
}

void ExitRoadDriver::fail(const QString& what)
{
    // exit() only tells the event loop to return, so the code after a call of fail() still runs
    // and callers return by themselves.
    m_stage = Stage::Done;
    m_timer.stop();
    say(QStringLiteral("FAIL: ") + what);
    QCoreApplication::exit(3);
}

// The program's main window: the one top-level window with the header.
QQuickWindow* ExitRoadDriver::mainWindow() const
{
    const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && quick->findChild<QObject*>(QStringLiteral("mainShellHeader")))
            return quick;
    }
    return nullptr;
}

// The descendant of the main window named `name` (the explorer's windows
// hang under the loaded explorer).
QObject* ExitRoadDriver::find(const QString& name) const
{
    return vovezero::findDescendant(m_main.data(), name);
}

QWindow* ExitRoadDriver::toolWindow() const
{
    // Null covers an unknown road, an object not found and an object that is no window.
    const Road* road = roadOf(m_window);
    return road ? qobject_cast<QWindow*>(find(QString::fromLatin1(road->objectName))) : nullptr;
}
