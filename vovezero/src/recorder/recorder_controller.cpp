/*
 * Holds the recorder's state for one project at a time and announces its changes through signals.
 * A change of project runs through setProject, which tears the old state down with shutdown,
 * stores the new pointer, rebuilds the device list in refresh and then restores the route. Timers
 * drive the live data, clock and connection updates, while metrics work has a thread pool of its
 * own. The small setters and queries at the end serve these paths, and the two test setters put
 * state in directly.
 */
#include "vovezero/recorder/recorder_controller.h"

#include "recorder/live_frame_job.h"

#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/editor/project_editor.h"
#include "vovezero/session/project_host.h"

#include <kvr_hw/hw.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/signalModels/devices_signals_model.h>
#include <kvrd/engine/daemon_recorder.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>

RecorderController::RecorderController(ProjectHost* session, DiagnosticRunner* runner, QObject* parent)
    : QObject(parent), m_session(session), m_runner(runner)
{
    m_loader = std::make_unique<kvr::hw::hw>(QCoreApplication::applicationDirPath() + QStringLiteral("/hw"),
                                             nullptr);
    // The timers are children of the controller, which deletes them with itself. They are only
    // configured here, not started.
    const auto makeTimer = [this](int interval, void (RecorderController::*slot)()) {
        auto* timer = new QTimer(this);
        timer->setInterval(interval);
        connect(timer, &QTimer::timeout, this, slot);
        return timer;
    };
    m_liveTimer = makeTimer(liveIntervalMs, &RecorderController::updateLiveData);
    m_clockTimer = makeTimer(clockIntervalMs, &RecorderController::updateClock);
    m_connectionTimer = makeTimer(connectionIntervalMs, &RecorderController::updateConnection);
    // The mnemonic metrics' own threads, so that the shared queue's long jobs
    // never hold a live tick back; one core is left to the GUI and data threads.
    m_metricsPool = std::make_unique<QThreadPool>();
    // One thread at least, even where a single core is reported, and four at most: 4 cores give 3
    // threads, 16 give 4.
    m_metricsPool->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
    // The device change notice names the added channels that the current
    // point does not record: another current point or ticked channels change it.
    connect(this, &RecorderController::routeChanged, this, &RecorderController::announceDeviceChangeNotice);
}

RecorderController::~RecorderController()
{
    shutdown();
    if (m_mnemonicJob)
        m_mnemonicJob->cancel();
    if (m_frameJob)
        m_frameJob->cancel();
    // Blocks until the pool's tasks have ended, so that members are not destroyed under a running
    // one. The cancels come first, so the wait starts with both jobs already told to stop.
    m_metricsPool->waitForDone();
}

void RecorderController::setProject(kvrd::data::project* project)
{
    // Called before the comparison below, so the hook also sees calls that repeat the current
    // project.
    if (setProjectHook)
        setProjectHook(project);
    // The same pointer only refreshes the lists; going through shutdown would stop a running
    // recording and drop the route.
    if (project == m_project) {
        refresh();
        return;
    }
    // Must come before the assignment: shutdown ends the recording while the old project is still
    // set, and it sets m_project to null itself, which would wipe a pointer stored earlier.
    shutdown();
    m_project = project;
    loadMeasurementPreferences();
    refresh();
    restoreRoute();
}

void RecorderController::refresh()
{
    ++m_refreshCount;
    // Built in a local list and assigned once complete. Without a project or a device model the
    // list becomes empty, which clears the entries of the previous project.
    QVariantList devices;
    if (m_project && m_project->devicesModel) {
        for (const kvrd::data::signalModels::devices_item* item : m_project->devicesModel->items()) {
            if (!item)
                continue;
            devices.append(QVariantMap{
                {QStringLiteral("uuid"), item->uuid.toString(QUuid::WithoutBraces)},
                {QStringLiteral("label"), item->alias.isEmpty() ? item->deviceName : item->alias},
                {QStringLiteral("alias"), item->alias},
                {QStringLiteral("model"), item->deviceName},
                {QStringLiteral("driver"), deviceDriverStatus(item->deviceName)},
                {QStringLiteral("identifier"), item->deviceId},
                {QStringLiteral("rate"), item->rate},
                {QStringLiteral("mobile"), item->isMobile},
                {QStringLiteral("connectRefusal"), item->isMobile ? mobileDeviceRefusal() : QString()},
                {QStringLiteral("routeRefusal"), item->isMobile ? mobileRouteRefusal() : QString()},
                {QStringLiteral("channelCount"),
                 int(item->signalsModel ? item->signalsModel->items().size() : 0)},
            });
        }
    }
    m_devices = devices;
    updateChannels();
    // The selected device may have been removed from the model since the last refresh. Its route
    // can't be kept then, so it is cleared, while a route whose device still exists has only its
    // points rebuilt.
    if (!m_selectedDeviceUuid.isEmpty() && !deviceByUuid(m_selectedDeviceUuid)) {
        clearRoute();
        emit routeChanged();
    } else if (!m_route.isEmpty()) {
        rebuildRoutePoints();
    } else {
        emit routeChanged();
    }
}

void RecorderController::shutdown()
{
    // The recorder is stopped before clearRecordingObjects and clearHardware take away what
    // belongs to the recording.
    if (m_pointRecorder && m_pointRecorder->isRecording())
        m_pointRecorder->stopRecord();
    clearRecordingObjects();
    clearHardware();
    clearRoute();
    m_previewPorts.clear();
    m_project = nullptr;
    // Runs with m_project already null, unlike the call in setProject, so the old project's
    // preferences are not read again.
    loadMeasurementPreferences();
    m_status.clear();
    m_errorMessage.clear();
    m_deviceChanges.clear();
    m_addedChannels.clear();
    m_connectionError.clear();
    m_connectionDeviceUuid.clear();
    m_episodeStartMs = -1;
    m_linkWasUp = false;
    m_toldFailure.clear();
    m_recordWarning.clear();
    m_recordPath.clear();
    m_elapsedSeconds = 0;
    m_durationSeconds = 0;
    m_progress = 0.0;
    m_recordClock.invalidate();
    m_streamAddress = defaultStreamAddress;
    // Emitted after the fields above are reset, so slots connected to these signals read the
    // finished idle state and not a mixture.
    emit streamAddressChanged();
    emit connectionChanged();
    emit stateChanged();
}

bool RecorderController::busy() const
{
    return hasDevice() || m_connecting || m_recording || m_diagnosticRunning;
}

void RecorderController::setError(const QString& text)
{
    // The text goes into both fields, so a view that shows only the status still displays the
    // error.
    m_errorMessage = text;
    m_status = text;
    emit stateChanged();
}

void RecorderController::setStatus(const QString& text)
{
    // m_errorMessage is left alone, so an earlier error stays readable after a new status.
    m_status = text;
    emit stateChanged();
}

void RecorderController::markProjectChanged()
{
    m_session->markProjectChanged();
}

kvrd::data::signalModels::devices_item* RecorderController::deviceByUuid(const QString& text) const
{
    if (!m_project || !m_project->devicesModel)
        return nullptr;
    // Text that is no valid UUID parses to a null one and is refused here, before the model is
    // asked. fromString accepts the form without braces that refresh publishes.
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull())
        return nullptr;
    return m_project->devicesModel->getItemByUuid(uuid);
}

bool RecorderController::runnerRunning() const
{
    return m_runner && m_runner->running();
}

bool RecorderController::exchangeBusy() const
{
    return m_editor && m_editor->exchangeBusy();
}

qint64 RecorderController::monotonicMs() const
{
    using namespace std::chrono;
    // The steady clock doesn't jump when the system time is changed, so differences between two
    // results are usable as durations; a single result is no calendar time. The skew is an
    // independent number that orders no other data, so a relaxed load is enough.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() +
           m_clockSkewMs.load(std::memory_order_relaxed);
}

void RecorderController::appendRecordWarning(const QString& text)
{
    // Warnings accumulate instead of replacing each other: "a" followed by "b" reads "a; b".
    // shutdown empties the text.
    if (m_recordWarning.isEmpty())
        m_recordWarning = text;
    else
        m_recordWarning += QStringLiteral("; ") + text;
}

void RecorderController::setTestState(const State& state)
{
    // Overwrites the flags only; no device is opened and no recording is started. busy() follows
    // the connecting, recording and diagnostic flags at once.
    m_recording = state.recording;
    m_connected = state.connected;
    m_connecting = state.connecting;
    m_diagnosticRunning = state.diagnosticRunning;
    m_testDeviceOpen = state.deviceOpen;
    m_testReceiving = state.receiving;
    emit stateChanged();
}

void RecorderController::setTestLive(const QVariantList& channels, bool receiving)
{
    // Dropped before the channels are replaced, so that a frame job begun on the earlier data is
    // not still current when the given list is announced.
    dropFrameJob();
    m_liveChannels = channels;
    m_testReceiving = receiving;
    emit liveChanged();
}
