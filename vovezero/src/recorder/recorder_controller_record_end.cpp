// The end of a record: the stored record marked on the route and kept in the
// preferences, a failure with the recorder's own text, and the release of the
// recorder and the diagnostic engine.

#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/project_host.h"

#include <kvr_core/device.h>
#include <kvr_hw/adc.h>
#include <kvrd/data/customTypes.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/engine/daemon_engine.h>
#include <kvrd/engine/daemon_recorder.h>
#include <kvrd/hardware/hardware_device.h>

#include <QDateTime>
#include <QDir>
#include <QTimer>

#include <algorithm>

namespace {

QString nowText()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

} // namespace

void RecorderController::finishRecord(kvrd::data::pointModels::points_item* point,
                                      kvrd::data::recordModels::records_item* record)
{
    if (!point || !record) {
        failRecord(tr("Рекордер не вернул сохранённую запись точки."));
        return;
    }
    m_clockTimer->stop();
    m_diagnosticRunning = false;
    m_recording = false;
    m_stopping = false;
    m_progress = 1.0;
    updateClock();
    // The stopwatch starts after the recorder, which ends a timed record by
    // its samples: the stored length is what was recorded (a prehistory in
    // the file is not counted beyond the planned length).
    const int stored =
        m_durationSeconds > 0 ? std::min(record->playerTime, m_durationSeconds) : record->playerTime;
    if (stored > m_elapsedSeconds) {
        m_elapsedSeconds = stored;
        emit stateChanged();
    }
    m_recordPath = QDir(record->recordPath).filePath(record->recordFileName);
    releaseRecordingObjects(true);

    const QString pointUuid = point->uuid.toString(QUuid::WithoutBraces);
    QString nodeUuid;
    bool first = true;
    for (RouteEntry& entry : m_route) {
        if (entry.pointUuid != pointUuid)
            continue;
        if (first)
            nodeUuid = entry.nodeUuid;
        first = false;
        entry.recorded = true;
    }
    rebuildRoutePoints();

    noteLinkLossAtEnd();
    m_status = tr("Запись точки «%1» сохранена.").arg(point->label);
    const QString recordUuid = record->uuid.toString(QUuid::WithoutBraces);
    m_lastRecord = QVariantMap{
        {QStringLiteral("state"), QStringLiteral("saved")},
        {QStringLiteral("recordUuid"), recordUuid},
        {QStringLiteral("pointUuid"), pointUuid},
        {QStringLiteral("nodeUuid"), nodeUuid},
        {QStringLiteral("pointName"), point->label},
        {QStringLiteral("path"), m_recordPath},
        {QStringLiteral("time"), nowText()},
        {QStringLiteral("message"), m_status},
        {QStringLiteral("warning"), m_recordWarning},
    };
    if (!m_recordWarning.isEmpty())
        m_recordWarnings.insert(recordUuid, m_recordWarning);
    saveMeasurementPreferences();

    emit recordFinished(pointUuid, m_recordPath);
    m_session->notifyRecordCollectionChanged(pointUuid);
    markProjectChanged();
    emit stateChanged();
    if (!m_connectionError.isEmpty())
        scheduleConnectionCleanup(m_connectionError);
}

// A stream driver that loses its link rebuilds its inputs, and the recorder
// ends the record by itself before the device's new state (delivered queued)
// reaches the controller: the state is read from the driver here, so that the
// stored record still carries the loss.
void RecorderController::noteLinkLossAtEnd()
{
    const kvr::device* node = m_device && m_device->driver ? m_device->driver->kvr_device() : nullptr;
    if (!m_connected || !node || node->status_() == kvrd::customTypes::OK)
        return;
    const QString text = tr("Связь прервалась во время записи. Проверьте полноту сохранённого файла.");
    if (!m_recordWarning.contains(text))
        appendRecordWarning(text);
}

void RecorderController::failRecord(const QString& message)
{
    m_clockTimer->stop();
    m_diagnosticRunning = false;
    m_recording = false;
    m_stopping = false;
    m_progress = 0.0;
    releaseRecordingObjects(false);

    const QString text = message.isEmpty() ? tr("Не удалось завершить запись.") : message;
    m_lastRecord = QVariantMap{
        {QStringLiteral("state"), QStringLiteral("failed")},
        {QStringLiteral("message"), text},
        {QStringLiteral("time"), nowText()},
    };
    saveMeasurementPreferences();
    setError(text);
    if (!m_connectionError.isEmpty())
        scheduleConnectionCleanup(m_connectionError);
}

// A stored record takes the engine's results once more; a signal of either
// object that is already on its way finds them disconnected.
void RecorderController::releaseRecordingObjects(bool takeResults)
{
    if (kvrd::engine::daemon_engine* engine = m_diagnosticEngine.data()) {
        if (takeResults) {
            takeDiagnosticResults();
        }
        disconnect(engine, nullptr, this, nullptr);
        engine->deleteLater();
        m_diagnosticEngine.clear();
    }
    if (kvrd::engine::daemon_recorder* recorder = m_pointRecorder.data()) {
        disconnect(recorder, nullptr, this, nullptr);
        recorder->deleteLater();
        m_pointRecorder.clear();
    }
}

// Destroys the engine and the recorder at once and clears the record flags.
void RecorderController::clearRecordingObjects()
{
    if (kvrd::engine::daemon_engine* engine = m_diagnosticEngine.data()) {
        disconnect(engine, nullptr, this, nullptr);
        m_diagnosticEngine.clear();
        delete engine;
    }
    if (kvrd::engine::daemon_recorder* recorder = m_pointRecorder.data()) {
        disconnect(recorder, nullptr, this, nullptr);
        m_pointRecorder.clear();
        delete recorder;
    }
    m_recording = false;
    m_stopping = false;
    m_diagnosticRunning = false;
    m_scriptStop = false;
    m_clockTimer->stop();
}
