#pragma once

// The frame timing of one watched Qt Quick window.
//
// The window's render-loop signals call the handlers below, on the render
// thread when the loop is threaded and on the GUI thread otherwise; each takes
// `lock` and is given the time read from `clock`, the state's own copy of the
// report clock. Every time is in ms on that clock, -1 meaning not set. A frame
// opens at beforeFrameBegin and closes at afterFrameEnd; its phases become
// "frame.*" stage samples, and phases and frames over 16 ms become slow records,
// of which the 128 slowest of a flush interval are kept. Render-thread CPU time
// is not measured on this platform: its points stay -1.

#include "vovezero/log/performance_diagnostics.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QString>

struct PerformanceDiagnostics::FrameState
{
    static constexpr int maxSlowRecords = 128;

    FrameState(const QElapsedTimer& reportClock, int id, bool shown);

    mutable QMutex lock;
    QElapsedTimer clock;
    int windowId;
    qint64 frameId = 0;
    bool visible;
    double updateRequestMs = -1;
    double afterAnimatingMs = -1;
    double actionMs = -1;
    double frameBeginMs = -1;
    double syncBeginMs = -1;
    double renderBeginMs = -1;
    double renderEndMs = -1;
    double passBeginMs = -1;
    double passEndMs = -1;
    double cycleCpuBeginMs = -1;
    double renderCpuBeginMs = -1;
    double renderCpuEndMs = -1;
    double submitMs = -1;
    double submitCpuMs = -1;
    double updateToSubmitFromMs = -1;
    double guiToSubmitFromMs = -1;
    double actionToSubmitFromMs = -1;
    double lastSubmitMs = -1;
    QHash<QString, Statistics> stages;
    QJsonArray slowRecords;
    qint64 droppedSlowRecords = 0;

    // The report time now, from the state's clock.
    double now() const;

    // With `lock` held: one phase sample, ignored when started < 0 or
    // started > ended; over 16 ms it is kept as a slow stage (except the idle
    // "frame.present_interval").
    void add(const QString& stage, double started, double ended);
    // With `lock` held: keeps the record while fewer than 128 are kept,
    // otherwise counts it as dropped and puts it in place of the fastest kept
    // record (the first of equal ones) when it is slower.
    void keepSlow(const QJsonObject& record);

    // The signal handlers; each takes the lock.
    void afterAnimating(double now);
    void beforeFrameBegin(double now);
    void beforeSynchronizing(double now);
    void afterSynchronizing(double now);
    void beforeRendering(double now);
    void beforeRenderPassRecording(double now);
    void afterRenderPassRecording(double now);
    void afterRendering(double now);
    void frameSwapped(double now);
    void afterFrameEnd(double now);

    // Show, Hide and UpdateRequest of the window (GUI thread); takes the lock.
    void windowEvent(QEvent::Type type, double now);
    // Arms the action-to-submit measurement of a visible window without a
    // pending action (mark); takes the lock.
    void armAction(double now);

    struct Taken
    {
        QHash<QString, Statistics> stages;
        QJsonArray slowRecords;
        qint64 droppedSlowRecords = 0;
    };
    // Takes the interval's data and leaves it empty; takes the lock.
    Taken take();
};
