// Recording the current point's channels to WAV. Until recording lands no
// record can start; releasing the recording objects already clears its state.

#include "vovezero/recorder_controller.h"

#include <kvrd/engine/daemon_recorder.h>

#include <QTimer>

bool RecorderController::startRecord(const QString& durationMode, int customSeconds, const QString& comment,
                                     bool runDiagnostic)
{
    Q_UNUSED(durationMode);
    Q_UNUSED(customSeconds);
    Q_UNUSED(comment);
    Q_UNUSED(runDiagnostic);
    return false;
}

bool RecorderController::startConfiguredRecord()
{
    return false;
}

void RecorderController::stopRecord()
{
    if (m_pointRecorder && m_pointRecorder->isRecording())
        m_pointRecorder->stopRecord();
}

void RecorderController::finishRecord(kvrd::data::pointModels::points_item* point,
                                      kvrd::data::recordModels::records_item* record)
{
    Q_UNUSED(point);
    Q_UNUSED(record);
}

void RecorderController::failRecord(const QString& message)
{
    Q_UNUSED(message);
}

bool RecorderController::checkRecordStorage(int seconds, int channels, QString* error) const
{
    Q_UNUSED(seconds);
    Q_UNUSED(channels);
    Q_UNUSED(error);
    return true;
}

// Destroys the engine and the recorder at once and clears the record flags.
void RecorderController::clearRecordingObjects()
{
    delete m_diagnosticEngine.data();
    delete m_pointRecorder.data();
    m_recording = false;
    m_stopping = false;
    m_diagnosticRunning = false;
    m_scriptStop = false;
    m_clockTimer->stop();
}

void RecorderController::updateClock() {}
