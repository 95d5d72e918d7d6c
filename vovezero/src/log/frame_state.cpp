/*
 * Turns timestamps from a window's frame callbacks into stage durations and records of slow stages
 * and frames. Each callback stores its time in milliseconds, where -1 means not seen, and closes
 * the phases that end there through add(). The callbacks and take() hold one mutex, while add()
 * and keepSlow() rely on their caller holding it. take() hands over what has gathered since the
 * last call.
 */
#include "vovezero/log/frame_state.h"

#include <QMutexLocker>

namespace {

const QString& presentInterval()
{
    static const QString name = QStringLiteral("frame.present_interval");
    return name;
}

// b - a for a phase seen whole in this frame, else -1.
double phase(double a, double b)
{
    // phase(12, 15) gives 3, while phase(-1, 15) and phase(15, 12) both give -1. An unseen end
    // fails too, since -1 is below any valid start.
    return a >= 0 && b >= a ? b - a : -1;
}

} // namespace

PerformanceDiagnostics::FrameState::FrameState(const QElapsedTimer& reportClock, int id, bool shown)
    : clock(reportClock), windowId(id), visible(shown)
{
}

double PerformanceDiagnostics::FrameState::now() const
{
    return double(clock.nsecsElapsed()) / 1e6;
}

void PerformanceDiagnostics::FrameState::add(const QString& stage, double started, double ended)
{
    // A start of -1 drops the sample, so callers can pass points that were never reached. Equal
    // times still count, as a zero duration.
    if (started < 0 || started > ended)
        return;
    const double duration = ended - started;
    stages[stage].add(duration);
    // The present interval spans the time between swaps, including any in which nothing was drawn,
    // so a long one yields no slow record.
    if (duration > slowMs && stage != presentInterval())
        keepSlow({
            {QStringLiteral("type"), QStringLiteral("slow_stage")},
            {QStringLiteral("stage"), stage},
            {QStringLiteral("window_id"), windowId},
            {QStringLiteral("frame_id"), frameId},
            {QStringLiteral("started_ms"), started},
            {QStringLiteral("elapsed_ms"), ended},
            {QStringLiteral("duration_ms"), duration},
        });
}

// Keeps the longest records once the list is full. With 40, 90 and 60 ms held at the limit, one of
// 70 takes the place of 40 and one of 30 is discarded; either way one record is lost and counted.
// A replacement takes the evicted slot, so the list is then not in time order.
void PerformanceDiagnostics::FrameState::keepSlow(const QJsonObject& record)
{
    if (slowRecords.size() < maxSlowRecords) {
        slowRecords.append(record);
        return;
    }
    ++droppedSlowRecords;
    const QString key = QStringLiteral("duration_ms");
    qsizetype fastest = 0;
    double fastestMs = slowRecords.at(0).toObject().value(key).toDouble();
    for (qsizetype i = 1; i < slowRecords.size(); ++i) {
        const double ms = slowRecords.at(i).toObject().value(key).toDouble();
        if (ms < fastestMs) {
            fastest = i;
            fastestMs = ms;
        }
    }
    if (record.value(key).toDouble() > fastestMs)
        slowRecords.replace(fastest, record);
}

void PerformanceDiagnostics::FrameState::afterAnimating(double now)
{
    const QMutexLocker locker(&lock);
    afterAnimatingMs = now;
}

void PerformanceDiagnostics::FrameState::beforeFrameBegin(double now)
{
    const QMutexLocker locker(&lock);
    // Clears the points of the previous frame only. The pending action, update request, animation
    // and last swap times stay, as they are still to be used as starting points.
    ++frameId;
    frameBeginMs = now;
    renderBeginMs = renderEndMs = passBeginMs = passEndMs = -1;
    cycleCpuBeginMs = renderCpuBeginMs = renderCpuEndMs = -1;
    submitMs = submitCpuMs = -1;
    updateToSubmitFromMs = guiToSubmitFromMs = actionToSubmitFromMs = -1;
}

void PerformanceDiagnostics::FrameState::beforeSynchronizing(double now)
{
    const QMutexLocker locker(&lock);
    syncBeginMs = now;
    // Moves the pending starts into this frame. It has to follow beforeFrameBegin(), which would
    // otherwise wipe them. With a request at 10 and animation at 12, update_to_submit runs from
    // 10.
    guiToSubmitFromMs = afterAnimatingMs;
    // An update requested after the animation step belongs to a later frame.
    if (afterAnimatingMs >= updateRequestMs)
        updateToSubmitFromMs = updateRequestMs;
    actionToSubmitFromMs = actionMs;
    // An action armed from here on is measured with the next synchronized frame.
    actionMs = updateRequestMs = afterAnimatingMs = -1;
}

void PerformanceDiagnostics::FrameState::afterSynchronizing(double now)
{
    const QMutexLocker locker(&lock);
    add(QStringLiteral("frame.sync"), syncBeginMs, now);
    syncBeginMs = -1;
}

void PerformanceDiagnostics::FrameState::beforeRendering(double now)
{
    const QMutexLocker locker(&lock);
    renderBeginMs = now;
    renderCpuBeginMs = -1;
}

void PerformanceDiagnostics::FrameState::beforeRenderPassRecording(double now)
{
    const QMutexLocker locker(&lock);
    passBeginMs = now;
    add(QStringLiteral("frame.render_prepare"), renderBeginMs, now);
}

void PerformanceDiagnostics::FrameState::afterRenderPassRecording(double now)
{
    const QMutexLocker locker(&lock);
    passEndMs = now;
    add(QStringLiteral("frame.pass_record"), passBeginMs, now);
}

// The "*_thread_cpu" stages would be sampled where their CPU points are both
// valid; render-thread CPU time is not measured here, so they never are.
void PerformanceDiagnostics::FrameState::afterRendering(double now)
{
    const QMutexLocker locker(&lock);
    renderEndMs = now;
    renderCpuEndMs = -1;
    add(QStringLiteral("frame.render_cpu"), renderBeginMs, now);
    // Without a recorded pass passEndMs is still -1, and no finalize sample is added.
    add(QStringLiteral("frame.render_finalize"), passEndMs, renderEndMs);
}

void PerformanceDiagnostics::FrameState::frameSwapped(double now)
{
    const QMutexLocker locker(&lock);
    submitMs = now;
    submitCpuMs = -1;
    // After the first swap, or the first since the window was shown or hidden, lastSubmitMs is -1
    // and no interval is added.
    add(presentInterval(), lastSubmitMs, now);
    add(QStringLiteral("frame.submit_wait"), renderEndMs, now);
    add(QStringLiteral("frame.gui_to_submit"), guiToSubmitFromMs, now);
    add(QStringLiteral("frame.update_to_submit"), updateToSubmitFromMs, now);
    add(QStringLiteral("frame.action_to_submit"), actionToSubmitFromMs, now);
    // The starts are used up here, so another swap without a synchronization in between does not
    // sample them twice. renderEndMs stays for the slow frame record.
    actionToSubmitFromMs = -1;
    lastSubmitMs = now;
    updateToSubmitFromMs = guiToSubmitFromMs = -1;
}

void PerformanceDiagnostics::FrameState::afterFrameEnd(double now)
{
    const QMutexLocker locker(&lock);
    add(QStringLiteral("frame.render_cycle"), frameBeginMs, now);
    // The record is built without add(), so the unseen or reversed start is ruled out here. Phases
    // this frame did not go through appear in it as -1, and submit_ms needs frameSwapped() to have
    // run first.
    if (frameBeginMs >= 0 && now >= frameBeginMs && now - frameBeginMs > slowMs)
        keepSlow({
            {QStringLiteral("type"), QStringLiteral("slow_frame")},
            {QStringLiteral("window_id"), windowId},
            {QStringLiteral("frame_id"), frameId},
            {QStringLiteral("started_ms"), frameBeginMs},
            {QStringLiteral("elapsed_ms"), now},
            {QStringLiteral("duration_ms"), now - frameBeginMs},
            {QStringLiteral("thread_cpu_ms"), -1},
            {QStringLiteral("render_ms"), phase(renderBeginMs, renderEndMs)},
            {QStringLiteral("render_thread_cpu_ms"), phase(renderCpuBeginMs, renderCpuEndMs)},
            {QStringLiteral("submit_ms"), phase(renderEndMs, submitMs)},
            {QStringLiteral("submit_thread_cpu_ms"), phase(renderCpuEndMs, submitCpuMs)},
            {QStringLiteral("prepare_ms"), phase(renderBeginMs, passBeginMs)},
            {QStringLiteral("pass_record_ms"), phase(passBeginMs, passEndMs)},
            {QStringLiteral("finalize_ms"), phase(passEndMs, renderEndMs)},
        });
    frameBeginMs = -1;
}

void PerformanceDiagnostics::FrameState::windowEvent(QEvent::Type type, double now)
{
    const QMutexLocker locker(&lock);
    // Any type other than UpdateRequest and Show marks the window hidden, so the caller must pass
    // on no unrelated events.
    if (type == QEvent::UpdateRequest) {
        updateRequestMs = now;
        return;
    }
    // Shown or hidden: measurements start afresh, so the hidden time is no
    // present interval.
    visible = type == QEvent::Show;
    actionMs = lastSubmitMs = updateRequestMs = afterAnimatingMs = -1;
}

void PerformanceDiagnostics::FrameState::armAction(double now)
{
    const QMutexLocker locker(&lock);
    // The earliest action wins: armed at 5 and again at 8 before a synchronization, the latency
    // counts from 5. Actions on a hidden window are ignored.
    if (visible && actionMs < 0)
        actionMs = now;
}

PerformanceDiagnostics::FrameState::Taken PerformanceDiagnostics::FrameState::take()
{
    const QMutexLocker locker(&lock);
    Taken taken;
    // Swapping with the empty result resets the totals under the same lock, so no sample is lost
    // or reported twice. Points of a frame in progress stay, and its remaining stages go into the
    // next call's result.
    taken.stages.swap(stages);
    taken.slowRecords.swap(slowRecords);
    taken.droppedSlowRecords = std::exchange(droppedSlowRecords, 0);
    return taken;
}
