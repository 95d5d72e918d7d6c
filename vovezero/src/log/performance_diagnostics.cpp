/*
 * Writes a performance report as JSON lines when KVRD_PROFILE is set to a nonzero number, and
 * otherwise stays idle. Timings from begin()/end(), record(), GUI events and the lateness probe
 * meet in sample(), which keeps totals per stage and a bounded list of slow cases. A timer calls
 * flush(), which writes these and resets them, so a summary covers the time since the previous
 * flush and not the whole run. Frame timings are gathered per window in a FrameState, fed directly
 * by the window's signals, and are written by the same flush.
 */
#include "vovezero/log/performance_diagnostics.h"

#include "vovezero/log/frame_state.h"
#include "vovezero/startup/startup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QQuickWindow>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// A QPointer, so current() gives null after the object is gone. It is set once the report file is
// open, so callers also get null when profiling is off.
QPointer<PerformanceDiagnostics> activeDiagnostics;

// Returns references to static strings, which stay valid and spare building a string for each
// event. Types without a case, key presses for example, fall under "gui.event.other".
const QString& stageForEvent(int type)
{
    static const QString timer = QStringLiteral("gui.event.timer");
    static const QString mouse = QStringLiteral("gui.event.mouse");
    static const QString wheel = QStringLiteral("gui.event.wheel");
    static const QString metacall = QStringLiteral("gui.event.metacall");
    static const QString update = QStringLiteral("gui.event.update");
    static const QString other = QStringLiteral("gui.event.other");
    switch (type) {
    case QEvent::Timer:
        return timer;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return mouse;
    case QEvent::Wheel:
        return wheel;
    case QEvent::MetaCall:
        return metacall;
    case QEvent::UpdateRequest:
        return update;
    default:
        return other;
    }
}

// The name joins the UTC time in milliseconds with the process id, so two processes started
// together do not collide. A collision would cost the report, as the constructor refuses an
// existing file.
QString defaultReportPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/performance/%1-%2.jsonl")
               .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
               .arg(QCoreApplication::applicationPid());
}

// Divides by the count, so the statistics must hold at least one sample. For stages_ this holds
// because sample() creates an entry and adds to it in the same call.
QJsonObject summary(const QString& stage, double now, const PerformanceDiagnostics::Statistics& s)
{
    return {
        {QStringLiteral("type"), QStringLiteral("summary")},
        {QStringLiteral("stage"), stage},
        {QStringLiteral("elapsed_ms"), now},
        {QStringLiteral("count"), s.count},
        {QStringLiteral("total_ms"), s.totalMs},
        {QStringLiteral("mean_ms"), s.totalMs / double(s.count)},
        {QStringLiteral("max_ms"), s.maxMs},
        {QStringLiteral("over_16ms"), s.over16},
    };
}

// Hash order can differ between runs; sorting gives the summaries a stable order within a flush.
template <typename Hash>
QStringList sortedKeys(const Hash& hash)
{
    QStringList keys = hash.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

// Durations of 10 and 30 give count 2, total 40 and maximum 30, from which summary() derives a
// mean of 20. A duration equal to slowMs does not count as slow.
void PerformanceDiagnostics::Statistics::add(double durationMs)
{
    ++count;
    totalMs += durationMs;
    maxMs = std::max(maxMs, durationMs);
    if (durationMs > slowMs)
        ++over16;
}

// Each early return leaves enabled_ false, which turns the recording methods into no-ops and makes
// begin() return -1.
PerformanceDiagnostics::PerformanceDiagnostics(QObject* parent) : QObject(parent)
{
    flushTimer_.setInterval(flushIntervalMs);
    // An unset or non-numeric value reads as 0, so "1" enables profiling and "yes" does not.
    if (qEnvironmentVariableIntValue("KVRD_PROFILE") == 0)
        return;

    QString path = qEnvironmentVariable("KVRD_PROFILE_FILE");
    if (path.isEmpty())
        path = defaultReportPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qWarning().noquote() << "[performance] Cannot create output directory:" << path;
        return;
    }
    // NewOnly: an existing file is refused and left untouched.
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qWarning().noquote() << "[performance] Cannot create report:" << path << file_.errorString();
        return;
    }

    enabled_ = true;
    // The zero point for the elapsed and started times in the report; it has to run before the
    // first record is stamped.
    clock_.start();
    activeDiagnostics = this;
    QCoreApplication* const app = QCoreApplication::instance();
    // A filter on the application object sees events for objects in the main thread, which is how
    // windows shown later are found.
    if (app)
        app->installEventFilter(this);
    // Put off until the event loop runs, so windows created during start-up after this constructor
    // are picked up as well.
    QTimer::singleShot(0, this, &PerformanceDiagnostics::watchAllWindows);
    writeSession();
    qInfo().noquote() << "[performance] Report:" << QFileInfo(file_).absoluteFilePath();

    connect(&flushTimer_, &QTimer::timeout, this, &PerformanceDiagnostics::flush);
    flushTimer_.start();
    probeTimer_.setInterval(probeIntervalMs);
    probeTimer_.setTimerType(Qt::PreciseTimer);
    // Gives the first probe a starting point to measure its lateness from.
    lastProbe_ = clockMs();
    connect(&probeTimer_, &QTimer::timeout, this, &PerformanceDiagnostics::probe);
    probeTimer_.start();
    if (app)
        connect(app, &QCoreApplication::aboutToQuit, this, &PerformanceDiagnostics::shutDown);
}

// Flushes once more for samples taken after shutDown(). This must precede close(), since flush()
// does nothing on a closed file.
PerformanceDiagnostics::~PerformanceDiagnostics()
{
    if (activeDiagnostics == this)
        activeDiagnostics = nullptr;
    if (!enabled_)
        return;
    if (QCoreApplication* const app = QCoreApplication::instance())
        app->removeEventFilter(this);
    flush();
    file_.close();
}

PerformanceDiagnostics* PerformanceDiagnostics::current()
{
    return activeDiagnostics.data();
}

double PerformanceDiagnostics::clockMs() const
{
    return double(clock_.nsecsElapsed()) / 1e6;
}

// The -1 returned when disabled is a marker that end() and recordModel() ignore, so callers can
// pair the calls without checking whether profiling is on.
double PerformanceDiagnostics::begin() const
{
    return enabled_ ? clockMs() : -1;
}

void PerformanceDiagnostics::end(const QString& stage, double started)
{
    if (enabled_ && started >= 0)
        sample(stage, clockMs() - started, -1);
}

// Takes a duration measured elsewhere. Infinite, NaN and negative values are ignored, and the end
// of the interval is taken to be the moment of this call.
void PerformanceDiagnostics::record(const QString& stage, double milliseconds)
{
    if (enabled_ && std::isfinite(milliseconds) && milliseconds >= 0)
        sample(stage, milliseconds, -1);
}

// Written at once instead of at the next flush, so an action appears in the file ahead of the
// summaries that cover it.
void PerformanceDiagnostics::mark(const QString& action)
{
    if (!enabled_)
        return;
    const double now = clockMs();
    write({
        {QStringLiteral("type"), QStringLiteral("action")},
        {QStringLiteral("name"), action},
        {QStringLiteral("elapsed_ms"), now},
    });
    // The clock is read again for each window, which keeps the time spent writing the record out
    // of what is measured from the action.
    for (const std::shared_ptr<FrameState>& state : std::as_const(windows_))
        state->armAction(clockMs());
}

void PerformanceDiagnostics::recordBatching(const QString& layer, int elements, int batches, int texturePages)
{
    if (!enabled_)
        return;
    write({
        {QStringLiteral("type"), QStringLiteral("geometry_batch")},
        {QStringLiteral("layer"), layer},
        {QStringLiteral("elapsed_ms"), clockMs()},
        {QStringLiteral("elements"), elements},
        {QStringLiteral("batches"), batches},
        {QStringLiteral("texture_pages"), texturePages},
    });
}

// Keeps two results under one stage name: the duration, through end(), and the row counters, which
// flush() writes as "model_summary". The counters add up, while peakRows keeps the maximum:
// updates with 10 and then 4 rows leave 10.
void PerformanceDiagnostics::recordModel(const QString& stage, double started, int inserted, int removed,
                                         int moved, int changed, int rows)
{
    // The negated form also turns away NaN, which a plain "started < 0" would let through.
    if (!enabled_ || !(started >= 0))
        return;
    end(stage, started);
    ModelStatistics& m = models_[stage];
    ++m.updates;
    m.inserted += inserted;
    m.removed += removed;
    m.moved += moved;
    m.changed += changed;
    m.peakRows = std::max(m.peakRows, rows);
}

// The common path for stage timings outside the windows. A negative "ended" means the end is not
// known and the current time is used; the start is worked out from it, so a 30 ms duration ending
// at 120 is reported as started at 90.
void PerformanceDiagnostics::sample(const QString& stage, double duration, double ended)
{
    if (!std::isfinite(duration) || duration < 0)
        return;
    auto it = stages_.find(stage);
    if (it == stages_.end()) {
        // Limits memory when stage names vary. At the limit, known stages go on counting, but a
        // new name is ignored, slow event included, until flush() empties the table.
        if (stages_.size() >= maxStages)
            return;
        it = stages_.insert(stage, Statistics());
    }
    it->add(duration);
    if (duration > slowMs) {
        if (ended < 0)
            ended = clockMs();
        slowEvent({
            {QStringLiteral("type"), QStringLiteral("slow_stage")},
            {QStringLiteral("stage"), stage},
            {QStringLiteral("duration_ms"), duration},
            {QStringLiteral("started_ms"), ended - duration},
            {QStringLiteral("elapsed_ms"), ended},
        });
    }
}

// Keeps the first maxSlowEvents records of an interval and merely counts the rest; flush() reports
// that count.
void PerformanceDiagnostics::slowEvent(const QJsonObject& record)
{
    if (slowEvents_.size() < maxSlowEvents)
        slowEvents_.append(record);
    else
        ++droppedSlowEvents_;
}

// Compact JSON contains no line breaks, so each record takes one line and can be parsed alone.
// There is no check of enabled_ or of the file here; callers must have made it.
void PerformanceDiagnostics::write(const QJsonObject& record)
{
    file_.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
}

void PerformanceDiagnostics::probe()
{
    if (!enabled_)
        return;
    const double now = clockMs();
    // Shows how long the GUI thread was too busy to serve a timer. If the interval were 50 ms, a
    // tick at 180 after one at 100 would be 30 late. Early ticks count as 0.
    sample(QStringLiteral("gui.timer_lateness"), std::max(0.0, now - lastProbe_ - probeIntervalMs), -1);
    // Set to the actual time and not to the planned one, so one late tick does not make the
    // following ones look late.
    lastProbe_ = now;
}

void PerformanceDiagnostics::recordEvent(int type, const char* receiverClass, double started)
{
    if (!enabled_)
        return;
    const QString& stage = stageForEvent(type);
    const double now = clockMs();
    const double duration = now - started;
    // Passing "now" gives both records of a slow event the same end. Such an event is listed
    // twice: as "slow_stage" by sample(), and below with its type and receiver class.
    sample(stage, duration, now);
    if (duration > slowMs)
        slowEvent({
            {QStringLiteral("type"), QStringLiteral("slow_gui_event")},
            {QStringLiteral("stage"), stage},
            {QStringLiteral("event_type"), type},
            {QStringLiteral("receiver_class"), QString::fromLatin1(receiverClass)},
            {QStringLiteral("started_ms"), started},
            {QStringLiteral("elapsed_ms"), now},
            {QStringLiteral("duration_ms"), duration},
        });
}

void PerformanceDiagnostics::flush()
{
    if (!enabled_ || !file_.isOpen())
        return;
    // Windows come first, and one later time stamp then serves the remaining records of this
    // flush.
    for (const std::shared_ptr<FrameState>& state : std::as_const(windows_))
        drainWindow(state);

    const double now = clockMs();
    for (const QString& stage : sortedKeys(stages_))
        write(summary(stage, now, stages_.value(stage)));
    stages_.clear();
    for (auto it = models_.cbegin(); it != models_.cend(); ++it)
        write({
            {QStringLiteral("type"), QStringLiteral("model_summary")},
            {QStringLiteral("stage"), it.key()},
            {QStringLiteral("elapsed_ms"), now},
            {QStringLiteral("updates"), it->updates},
            {QStringLiteral("inserted"), it->inserted},
            {QStringLiteral("removed"), it->removed},
            {QStringLiteral("moved"), it->moved},
            {QStringLiteral("changed"), it->changed},
            {QStringLiteral("peak_rows"), it->peakRows},
        });
    models_.clear();
    for (const QJsonValue& record : std::as_const(slowEvents_))
        write(record.toObject());
    slowEvents_ = QJsonArray();
    if (droppedSlowEvents_ != 0)
        write({
            {QStringLiteral("type"), QStringLiteral("dropped_slow_events")},
            {QStringLiteral("elapsed_ms"), now},
            {QStringLiteral("count"), droppedSlowEvents_},
        });
    droppedSlowEvents_ = 0;
    // Hands the buffered lines to the operating system, so they survive if the process ends
    // abruptly later.
    file_.flush();
}

// Called on aboutToQuit. The file stays open so that the destructor can add what is recorded
// during the rest of the shut-down.
void PerformanceDiagnostics::shutDown()
{
    probeTimer_.stop();
    flushTimer_.stop();
    flush();
}

// Puts the first line in the report. Its notes tell a reader what the timings include and leave
// out, so they have to match what the stages measure.
void PerformanceDiagnostics::writeSession()
{
    write({
        {QStringLiteral("type"), QStringLiteral("session")},
        {QStringLiteral("utc"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("pid"), QCoreApplication::applicationPid()},
        {QStringLiteral("qt_version"), QString::fromLatin1(qVersion())},
        {QStringLiteral("app_version"), vovezero::startup::applicationVersion()},
        {QStringLiteral("timing"),
         QStringLiteral("wall-clock ms; nested stages overlap; GPU time not measured")},
        {QStringLiteral("schema_version"), 3},
        {QStringLiteral("render_phase_timing"),
         QStringLiteral("render_prepare: beforeRendering to beforeRenderPassRecording (scene preparation, "
                        "resource work and offscreen layers); pass_record: main render pass recording; "
                        "render_finalize: end of main pass to afterRendering; submit_wait includes command "
                        "execution/presentation, not only waiting; stages may include driver calls; compare "
                        "render_cycle when moving content to layers")},
        {QStringLiteral("thread_cpu_timing"),
         QStringLiteral("*_thread_cpu: Windows GetThreadTimes CPU ms, quantized; wall minus CPU includes "
                        "blocking and OS scheduling, not specifically GPU waiting; -1 in slow_frame means "
                        "unavailable; GPU execution and transfer times are not measured")},
        {QStringLiteral("frame_timing"),
         QStringLiteral("CPU wall times; submit is not physical display/GPU completion; present_interval "
                        "includes idle; gui_to_submit starts after polish; update_to_submit only when an "
                        "UpdateRequest was observed; action_to_submit is first synchronized submitted frame, "
                        "not async menu completion")},
        {QStringLiteral("menu_timing"),
         QStringLiteral("delegate.init_to_complete starts at profiling-property initialization, not engine "
                        "allocation; loader.wait includes asynchronous incubation/scheduling")},
        {QStringLiteral("queued_timing"),
         QStringLiteral(
             "record() durations are measured at source, but their slow-stage timestamps end at GUI "
             "receipt; frame.* timestamps are captured directly at window signals")},
        {QStringLiteral("requested_backend"), qEnvironmentVariable("QSG_RHI_BACKEND")},
        {QStringLiteral("quick_backend"), qEnvironmentVariable("QT_QUICK_BACKEND")},
        {QStringLiteral("prefer_software"), qEnvironmentVariable("QSG_RHI_PREFER_SOFTWARE_RENDERER")},
    });
}

void PerformanceDiagnostics::watchAllWindows()
{
    for (QWindow* window : QGuiApplication::allWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window))
            watchWindow(quick);
}

// Safe to call repeatedly: a window already in windows_ is skipped, so its signals are not
// connected twice. The id comes from a running counter, because a window's address may be reused
// after it is destroyed.
void PerformanceDiagnostics::watchWindow(QQuickWindow* window)
{
    if (!enabled_ || !window || windows_.contains(window))
        return;
    auto state = std::make_shared<FrameState>(clock_, ++windowCounter_, window->isVisible());
    windows_.insert(window, state);
    write({
        {QStringLiteral("type"), QStringLiteral("window")},
        {QStringLiteral("window_id"), state->windowId},
        {QStringLiteral("class"), QString::fromLatin1(window->metaObject()->className())},
        {QStringLiteral("elapsed_ms"), clockMs()},
    });

    // Each handler holds the state, so a render-thread call that is still
    // running while the window goes keeps it alive.
    using Step = void (FrameState::*)(double);
    // The direct connection runs the step on the emitting thread, which may be the render thread,
    // at the moment of the signal. A queued one would measure when the GUI thread got round to it.
    const auto handle = [&](auto signal, Step step) {
        connect(
            window, signal, window, [state, step] { (state.get()->*step)(state->now()); },
            Qt::DirectConnection);
    };
    handle(&QQuickWindow::afterAnimating, &FrameState::afterAnimating);
    handle(&QQuickWindow::beforeFrameBegin, &FrameState::beforeFrameBegin);
    handle(&QQuickWindow::beforeSynchronizing, &FrameState::beforeSynchronizing);
    handle(&QQuickWindow::afterSynchronizing, &FrameState::afterSynchronizing);
    handle(&QQuickWindow::beforeRendering, &FrameState::beforeRendering);
    handle(&QQuickWindow::beforeRenderPassRecording, &FrameState::beforeRenderPassRecording);
    handle(&QQuickWindow::afterRenderPassRecording, &FrameState::afterRenderPassRecording);
    handle(&QQuickWindow::afterRendering, &FrameState::afterRendering);
    handle(&QQuickWindow::frameSwapped, &FrameState::frameSwapped);
    handle(&QQuickWindow::afterFrameEnd, &FrameState::afterFrameEnd);
    // Writes the window's last data before dropping its state. The pointer serves just as a key
    // here; if it stayed in the map, a new window at the same address would be taken for one
    // already watched.
    connect(window, &QObject::destroyed, this, [this, window, state] {
        drainWindow(state);
        windows_.remove(window);
    });
}

void PerformanceDiagnostics::drainWindow(const std::shared_ptr<FrameState>& state)
{
    if (!enabled_ || !file_.isOpen() || !state)
        return;
    const FrameState::Taken taken = state->take();
    const double now = clockMs();
    const QString windowKey = QStringLiteral("window_id");
    for (const QString& stage : sortedKeys(taken.stages)) {
        QJsonObject record = summary(stage, now, taken.stages.value(stage));
        // Windows share stage names, so without the id their summaries could not be told apart.
        record.insert(windowKey, state->windowId);
        write(record);
    }
    for (const QJsonValue& record : taken.slowRecords)
        write(record.toObject());
    if (taken.droppedSlowRecords != 0)
        write({
            {QStringLiteral("type"), QStringLiteral("dropped_slow_events")},
            {windowKey, state->windowId},
            {QStringLiteral("elapsed_ms"), now},
            {QStringLiteral("count"), taken.droppedSlowRecords},
        });
}

bool PerformanceDiagnostics::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (enabled_ && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::UpdateRequest)) {
        // dynamic_cast, not qobject_cast: a window that is being destroyed is
        // hidden from ~QWindow, where a QML window's dynamic meta-object still
        // names its Qt Quick class although the object is a QWindow by then.
        auto* const window = watched->isWindowType() ? dynamic_cast<QQuickWindow*>(watched) : nullptr;
        if (window) {
            // Ensures that windows_ has an entry, so the value() on the next line cannot yield a
            // null state.
            watchWindow(window);
            windows_.value(window)->windowEvent(type, clockMs());
        }
    }
    return QObject::eventFilter(watched, event);
}
