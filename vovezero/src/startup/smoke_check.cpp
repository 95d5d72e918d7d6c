/*
 * Drives a start-up check that reports through the exit code: 2 if the project does not open, 3 if
 * the window or workspace is not ready in time, 4 if a tool window call fails, 0 on success.
 * Without a project path start() looks once whether the main window is visible. With one, a timer
 * runs poll() until the workspace and Escape check passes, and openToolWindows() takes the last
 * step. Both ways need a running event loop.
 */
#include "vovezero/startup/smoke_check.h"

#include "vovezero/session/project_session.h"
#include "vovezero/startup/find_descendant.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWindow>

#include <cstdio>

namespace vovezero::smoke {

namespace {

constexpr int pollIntervalMs = 50;
// The 100th failed poll gives up, as 100 > 99: about 5 seconds at 50 ms each.
constexpr int lastPoll = 99;
constexpr int toolWindowsWaitMs = 300;
constexpr int windowWaitMs = 250;

void say(const char* text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void sayResult(const char* format, bool ok)
{
    std::fprintf(stderr, format, ok ? "OK" : "FAIL");
    std::fflush(stderr);
}

// The workspace shows, and the Escape road puts its expanded panel back.
bool workspaceAndEscapeCheck(QObject* mainWindow)
{
    QObject* workspace = findDescendant(mainWindow, QStringLiteral("tremoscope"));
    if (!workspace)
        return false;
    // Expanding a panel first gives the restore something to undo; the empty property afterwards
    // proves that it did.
    workspace->setProperty("maximizedPanel", QStringLiteral("route"));
    bool restored = false;
    const bool invoked = invokeAnswer(mainWindow, "restoreExpandedPanel", &restored);
    return invoked && restored && workspace->property("maximizedPanel").toString().isEmpty();
}

void openToolWindows(QObject* mainWindow)
{
    const bool editor = QMetaObject::invokeMethod(mainWindow, "openProjectEditor", Qt::AutoConnection);
    // Called before the two results are joined, so a failed editor call does not skip this one.
    const bool builder = QMetaObject::invokeMethod(mainWindow, "openDiagnosticBuilder", Qt::AutoConnection);
    QTimer::singleShot(toolWindowsWaitMs, mainWindow, [ok = editor && builder] {
        sayResult("[smoke] Editor and builder opened: %s\n", ok);
        QCoreApplication::exit(ok ? 0 : 4);
    });
}

void poll(QTimer* timer, const QPointer<QObject>& mainWindow)
{
    // A window that is null or already destroyed counts as a failed attempt, so polling still
    // comes to an end.
    if (mainWindow && workspaceAndEscapeCheck(mainWindow)) {
        say("[smoke] Workspace and Escape check: OK\n");
        timer->stop();
        openToolWindows(mainWindow);
        return;
    }
    // The count is kept on the timer as a dynamic property, which lets poll() stay a free function
    // without state.
    const int attempt = timer->property("attempt").toInt() + 1;
    timer->setProperty("attempt", attempt);
    if (attempt > lastPoll) {
        timer->stop();
        QCoreApplication::exit(3);
    }
}

} // namespace

// Keeps two results apart: the return value says whether the call went through, *answer what the
// method said. *answer is cleared first, so it reads false after a failed call. answer itself must
// not be null.
bool invokeAnswer(QObject* object, const char* name, bool* answer)
{
    *answer = false;
    if (!object)
        return false;
    const QMetaObject* meta = object->metaObject();
    // indexOfMethod() wants a full signature, such as "restoreExpandedPanel()". The method is
    // looked up before the call because its return type decides which return argument fits;
    // invokeMethod() fails on a mismatch.
    const int index = meta->indexOfMethod(QByteArray(name) + "()");
    if (index < 0)
        return false;
    // A typed QML function answers its own type; an untyped one a variant.
    if (meta->method(index).returnMetaType() == QMetaType::fromType<bool>())
        return QMetaObject::invokeMethod(object, name, Qt::AutoConnection, Q_RETURN_ARG(bool, *answer));
    QVariant result;
    const bool ok =
        QMetaObject::invokeMethod(object, name, Qt::AutoConnection, Q_RETURN_ARG(QVariant, result));
    *answer = ok && result.toBool();
    return ok;
}

void start(const QString& projectPath, ProjectSession& session, QObject* mainWindow)
{
    say("[smoke] Opening project\n");
    if (!projectPath.isEmpty() && !session.openPath(projectPath)) {
        say("[smoke] Project open result: FAIL\n");
        qWarning().noquote() << session.errorMessage();
        QCoreApplication::exit(2);
        return;
    }
    say("[smoke] Project open result: OK\n");

    QCoreApplication* app = QCoreApplication::instance();
    if (projectPath.isEmpty()) {
        QPointer<QWindow> window = qobject_cast<QWindow*>(mainWindow);
        QTimer::singleShot(windowWaitMs, app,
                           [window] { QCoreApplication::exit(window && window->isVisible() ? 0 : 3); });
        return;
    }
    auto* timer = new QTimer(app);
    timer->setInterval(pollIntervalMs);
    timer->setProperty("attempt", 0);
    // Polling goes on over many turns of the event loop, and the window may be destroyed between
    // two of them, hence the QPointer.
    QObject::connect(timer, &QTimer::timeout, app,
                     [timer, window = QPointer<QObject>(mainWindow)] { poll(timer, window); });
    timer->start();
}

void reportEventLoopExit(int code)
{
    std::fprintf(stderr, "[smoke] Event loop exited: %d\n", code);
    std::fflush(stderr);
}

} // namespace vovezero::smoke
