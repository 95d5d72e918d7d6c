// Starting and stopping a record of the current route point. The checks run
// in a fixed order and the first that fails names the fault; the WAV file,
// its sidecar and the records model are the point recorder's work.

#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/project_host.h"

#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>
#include <kvrd/data/customTypes.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/tacho_options.h>
#include <kvrd/engine/daemon_recorder.h>
#include <kvrd/hardware/hardware_device.h>

#include <QTimer>

#include <cmath>
#include <iterator>
#include <vector>

using kvrd::data::pointModels::points_item;

namespace {

// Both limits are inclusive and apply to the "custom" mode alone. The refusal text in startRecord
// spells out the same 1 and 86400, so the constants and that text have to change together.
constexpr int minimumCustomSeconds = 1;
constexpr int maximumCustomSeconds = 86400;

// How long a record runs and whether a live diagnostic goes with it.
struct RecordPlan
{
    // 0 means no planned end: the record runs until it is stopped by hand, by a script or by the
    // storage check, and updateClock leaves the progress at 0.
    int seconds = 0;
    bool scriptStop = false;
    bool diagnostic = false;
    bool customOutOfRange = false;
};

// The order of the branches is the rule: an explicit "point", "custom" or "continuous" wins over
// the point's own stopRecorderFromScript, which counts only for a mode not named before it. With
// that flag set, "point" still gives a timed record, while an unknown mode gives seconds 0 and
// scriptStop true.
RecordPlan planRecord(const QString& mode, int customSeconds, bool runDiagnostic, const points_item& point)
{
    // A negative stored time becomes 0, so -5 plans an open-ended record and not a negative
    // length.
    const int pointSeconds = std::max(point.defaultRecordTime, 0);
    RecordPlan plan;
    if (mode == QLatin1String("point")) {
        plan.seconds = pointSeconds;
    } else if (mode == QLatin1String("custom")) {
        plan.customOutOfRange = customSeconds < minimumCustomSeconds || customSeconds > maximumCustomSeconds;
        plan.seconds = customSeconds;
        plan.diagnostic = runDiagnostic;
    } else if (mode == QLatin1String("continuous")) {
        plan.seconds = 0;
    } else if (mode == QLatin1String("script") || point.stopRecorderFromScript) {
        plan.seconds = 0;
        plan.scriptStop = true;
        // The script is what ends such a record, so the diagnostic is forced on whatever
        // runDiagnostic says.
        plan.diagnostic = true;
    } else {
        plan.seconds = pointSeconds;
        plan.diagnostic = runDiagnostic;
    }
    return plan;
}

// A block of at least two finite samples at a finite positive rate.
bool usableBlock(const std::vector<double>& samples, double rate)
{
    // NaN needs the isfinite test, because NaN <= 0.0 is false and would pass the second
    // comparison.
    if (samples.size() < 2 || !std::isfinite(rate) || rate <= 0.0)
        return false;
    for (double value : samples) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

} // namespace

// Steps 3 to 5 of a start: no diagnostic runs and the current route point
// belongs to the connected device.
QString RecorderController::recordStartRefusal(points_item** found) const
{
    if (m_diagnosticRunning || runnerRunning())
        return tr("Сначала завершите или остановите диагностику.");
    if (m_currentIndex < 0 || m_currentIndex >= m_route.size())
        return tr("Выберите маршрут с точкой для записи.");
    points_item* point = pointByUuid(m_route.at(m_currentIndex).pointUuid);
    // The selected uuid is compared as text without braces; a change of format on either side
    // would refuse every point.
    if (!point || !point->getIsDeviceSelected() || !point->deviceItem ||
        point->deviceItem->uuid.toString(QUuid::WithoutBraces) != m_selectedDeviceUuid)
        return tr("Точка не связана с подключённым устройством.");
    *found = point;
    // The point is handed out on this path alone, so the caller may use it only when the returned
    // text is empty.
    return {};
}

// Steps 6 to 11, on the channel list just rebuilt.
QString RecorderController::recordChannelRefusal(const points_item* point) const
{
    const QSet<int> selected = selectedChannelIndexes();
    if (selected.isEmpty())
        return tr("У точки нет доступных каналов для записи. Каналы точки «%1» отмечаются в редакторе "
                  "проекта: «Точки измерения» → «Каналы записи».")
            .arg(point->label);
    // The driver is used unchecked here and in recordDataRefusal: startRecord has already refused
    // a missing device or driver.
    const int inputs = m_device->driver->channel_count();
    // Only the counts are compared: three selected channels against two signals found for the
    // driver's input count refuse the start.
    if (point->getSignalsByCountAI(inputs).size() != selected.size())
        return tr("Состав каналов изменился. Выберите доступные каналы заново.");
    for (const QVariant& value : m_availableChannels) {
        const QVariantMap channel = value.toMap();
        if (channel.value(QStringLiteral("selected")).toBool() &&
            !channel.value(QStringLiteral("available")).toBool())
            return tr("Выбранный канал «%1» недоступен. Снимите выбор или восстановите подключение.")
                .arg(channel.value(QStringLiteral("name")).toString());
    }
    if (!receiving())
        return tr("Нет новых данных устройства. Дождитесь потока перед началом записи.");
    const kvrd::data::signalModels::tacho_options* tacho = point->tachoOptions;
    // A tacho that is disabled, or whose state is not fromSignal, needs no input among the
    // channels and is passed over.
    if (tacho && tacho->isTachoEnabled && tacho->tachoState == kvrd::customTypes::fromSignal &&
        !point->getTachoSignalByCountAI(inputs))
        return tr("Тахоканал точки не выбран для записи или недоступен. Проверьте настройки точки.");
    // This check comes last because it locks inputs and copies their samples, which the cheaper
    // refusals above avoid.
    return recordDataRefusal();
}

// Each selected channel's current block is copied under its input's device
// lock and judged after the lock is released.
QString RecorderController::recordDataRefusal() const
{
    const QSet<int> selected = selectedChannelIndexes();
    kvr::hw::adc* driver = m_device->driver;
    std::vector<double> samples;
    for (const QVariant& value : m_availableChannels) {
        const QVariantMap channel = value.toMap();
        if (!selected.contains(channel.value(QStringLiteral("index")).toInt()))
            continue;
        kvr::hw::analog_input* input = driver->ai(channel.value(QStringLiteral("port")).toInt());
        double rate = 0.0;
        // One buffer serves all channels and back_inserter only appends. Without the clear, an
        // input that delivers nothing would be judged by the samples of the channel before it.
        samples.clear();
        if (input) {
            // The samples and the rate are read under one lock so that they belong together;
            // nothing returns between lock and unlock.
            input->lock_device(QString());
            input->get_data(std::back_inserter(samples));
            rate = input->get_rate();
            input->unlock_device(QString());
        }
        if (!input || !usableBlock(samples, rate))
            return tr("Нет корректных данных канала «%1». Проверьте поток и калибровку.")
                .arg(channel.value(QStringLiteral("name")).toString());
    }
    return {};
}

bool RecorderController::startRecord(const QString& durationMode, int customSeconds, const QString& comment,
                                     bool runDiagnostic)
{
    if (!m_project || !m_connected || !m_device || !m_device->driver) {
        setError(tr("Сначала подключите устройство."));
        return false;
    }
    // A second start during a record is refused without a message, and the running record's state
    // is left alone.
    if (m_recording)
        return false;
    points_item* point = nullptr;
    QString refusal = recordStartRefusal(&point);
    if (refusal.isEmpty()) {
        updateChannels();
        refusal = recordChannelRefusal(point);
    }
    if (!refusal.isEmpty()) {
        setError(refusal);
        return false;
    }

    // Cleared here so that the text added to the status line further down comes from this start
    // and not from an earlier error.
    m_errorMessage.clear();
    // Objects left from an earlier record go before new ones are made. This also resets
    // m_scriptStop and the running flags, so they are set again only after the recorder has
    // started.
    clearRecordingObjects();
    m_recordWarning.clear();
    for (const QVariant& value : std::as_const(m_availableChannels)) {
        const QVariantMap channel = value.toMap();
        const QString warning = channel.value(QStringLiteral("warning")).toString();
        if (channel.value(QStringLiteral("selected")).toBool() && !warning.isEmpty())
            appendRecordWarning(channel.value(QStringLiteral("name")).toString() + QStringLiteral(": ") +
                                warning);
    }

    const RecordPlan plan = planRecord(durationMode, customSeconds, runDiagnostic, *point);
    if (plan.customOutOfRange) {
        setError(tr("Длительность должна быть от 1 до 86400 с."));
        return false;
    }
    QString scriptText;
    bool diagnostic = false;
    if (plan.diagnostic) {
        QString message;
        diagnostic = prepareDiagnostic(point, &scriptText, &message);
        // A diagnostic that cannot be prepared stops the start only when its script has to end the
        // record. Otherwise the record goes ahead without it and the reason is shown in the
        // status.
        if (!diagnostic && plan.scriptStop) {
            setError(message);
            return false;
        }
        if (!diagnostic)
            m_errorMessage = message;
    }

    const int channels = int(selectedChannelIndexes().size());
    // For 600 s, 4 channels and 51200 Hz the estimate is 600 * 51200 * 4 * 4 = 491520000 bytes
    // plus the header room. An open-ended plan passes 0 seconds and relies on the check repeated
    // by updateClock.
    if (QString message; !checkRecordStorage(plan.seconds, channels, &message)) {
        setError(message);
        return false;
    }
    if (!m_session->saveProject()) {
        setError(tr("Запись не начата: не удалось сохранить проект. %1").arg(m_session->errorMessage()));
        return false;
    }

    // No elapsed second equals -1, so the first clock tick, at second 0, already checks the
    // storage.
    m_lastCheckedSecond = -1;
    auto* recorder = new kvrd::engine::daemon_recorder(m_device->driver, m_project, point, 0, this);
    // Set before the signals are connected, because both handlers compare their recorder with this
    // pointer.
    m_pointRecorder = recorder;
    // Only the recorder of this record is heard; a start refused at once is
    // reported below, not as a failed record.
    connect(recorder, &kvrd::engine::daemon_recorder::finishedRecord, this,
            [this, recorder](points_item* stored, kvrd::data::recordModels::records_item* record) {
                if (recorder == m_pointRecorder && !m_recorderStarting)
                    finishRecord(stored, record);
            });
    connect(recorder, &kvrd::engine::daemon_recorder::recordFailed, this,
            [this, recorder](const QString& message) {
                if (recorder == m_pointRecorder && !m_recorderStarting)
                    failRecord(message);
            });
    m_recorderStarting = true;
    const bool started = recorder->startRecord(plan.seconds, comment.trimmed());
    m_recorderStarting = false;
    if (!started) {
        clearRecordingObjects();
        setError(tr("SDK не смог начать запись."));
        return false;
    }

    m_scriptStop = plan.scriptStop;
    m_recording = true;
    m_progress = 0.0;
    m_durationSeconds = plan.seconds;
    m_elapsedSeconds = 0;
    m_recordPath = recorder->path();
    m_diagnosticResults.clear();
    emit diagnosticChanged();
    m_recordClock.start();
    // recordElapsedMs adds only the skew gained since this moment: 500 ms now and 2500 ms later
    // add 2000 ms.
    m_recordSkewMs = m_clockSkewMs.load(std::memory_order_relaxed);
    m_clockTimer->start();
    QString status;
    if (plan.seconds > 0)
        status = tr("Идёт запись точки «%1» · %2 с.").arg(point->label).arg(plan.seconds);
    else if (plan.scriptStop)
        status = tr("Идёт запись точки «%1» до остановки скриптом.").arg(point->label);
    else
        status = tr("Идёт запись точки «%1» до ручной остановки.").arg(point->label);
    if (!m_errorMessage.isEmpty())
        status += QStringLiteral(" · ") + m_errorMessage;
    m_status = status;
    emit stateChanged();

    // The diagnostic starts once the record is running. If it fails and the script was to end the
    // record, the file already begun is closed through stopRecord; in the other modes recording
    // continues and the result is true.
    if (diagnostic && !startDiagnostic(point, scriptText) && plan.scriptStop) {
        stopRecord();
        return false;
    }
    return true;
}

// Missing preferences fall back to the point's own time and 10 s. A diagnostic runs here only if
// the script ends the record.
bool RecorderController::startConfiguredRecord()
{
    const QVariantMap& preferences = m_measurementPreferences;
    return startRecord(preferences.value(QStringLiteral("durationMode"), QStringLiteral("point")).toString(),
                       preferences.value(QStringLiteral("durationSeconds"), 10).toInt(),
                       preferences.value(QStringLiteral("comment")).toString(), false);
}

void RecorderController::stopRecord()
{
    if (!m_recording || !m_pointRecorder || m_stopping)
        return;
    // Set before the signal and the recorder call, so a repeated stop returns at once and
    // updateClock skips its storage check. m_recording stays true until finishRecord or failRecord
    // clears it.
    m_stopping = true;
    m_status = tr("Остановка записи и завершение WAV…");
    emit stateChanged();
    m_pointRecorder->stopRecord();
}
