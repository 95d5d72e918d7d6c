/*
 * Times event delivery in the application's own thread and reports it to the active
 * PerformanceDiagnostics. Just the outermost delivery is measured: events sent from inside a
 * handler, or run by a nested event loop, count towards it and are not recorded separately.
 */
#include "vovezero/log/performance_application.h"

#include "vovezero/log/performance_diagnostics.h"

#include <QPointer>
#include <QThread>

PerformanceApplication::PerformanceApplication(int& argc, char** argv) : QGuiApplication(argc, argv) {}

bool PerformanceApplication::notify(QObject* receiver, QEvent* event)
{
    if (QThread::currentThread() != thread())
        return QGuiApplication::notify(receiver, event);
    PerformanceDiagnostics* const diagnostics = PerformanceDiagnostics::current();
    if (!diagnostics || inNotify_)
        return QGuiApplication::notify(receiver, event);

    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inNotify_};
    inNotify_ = true;
    // The delivery may destroy the diagnostics object, so it is checked again before recording.
    const QPointer<PerformanceDiagnostics> guard(diagnostics);
    const double started = diagnostics->begin();
    const int type = event->type();
    // The meta-object's name outlives the receiver, which the delivery may delete.
    const char* const receiverClass = receiver ? receiver->metaObject()->className() : "";
    const bool result = QGuiApplication::notify(receiver, event);
    if (guard)
        guard->recordEvent(type, receiverClass, started);
    return result;
}
