/*
 * Runs a short start-up check that reports through the exit code: 2 when a project path is given,
 * otherwise 0 or 3 depending on whether the main window is visible after 250 ms. start() only
 * schedules the window check, so the event loop has to run for it to happen.
 */
#include "vovezero/smoke_check.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace vovezero::smoke {

namespace {

void say(const char* text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

} // namespace

void start(const QString& projectPath, QObject* mainWindow)
{
    say("[smoke] Opening project\n");
    if (!projectPath.isEmpty()) {
        // Projects are opened by the project session, which this build does not have.
        say("[smoke] Project open result: FAIL\n");
        qWarning("%s", "Проект не может быть открыт: сеанс проекта недоступен");
        QCoreApplication::exit(2);
        return;
    }
    say("[smoke] Project open result: OK\n");
    // Null if mainWindow is no QWindow, or once the window is destroyed during the wait; both end
    // in code 3.
    QPointer<QWindow> window = qobject_cast<QWindow*>(mainWindow);
    QTimer::singleShot(250, QCoreApplication::instance(),
                       [window] { QCoreApplication::exit(window && window->isVisible() ? 0 : 3); });
}

void reportEventLoopExit(int code)
{
    std::fprintf(stderr, "[smoke] Event loop exited: %d\n", code);
    std::fflush(stderr);
}

} // namespace vovezero::smoke
