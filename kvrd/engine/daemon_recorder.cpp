/*
 * Records a point's analog channels to WAV files and carries each recording from its start to the
 * local model or the migration queue. startRecord claims recordingFlag from any thread, and the
 * rest of the start runs on the object's own thread, where the queue entry is prepared before the
 * writer starts. The writer's completion comes back as a queued call to _finishRecord, which
 * checks the WAV and its sidecar before handing them on. The flag stays claimed until
 * _finishRecord succeeds or _failRecord runs, so one recording exists at a time. Without a queue,
 * finished recordings go into the point's model, where retention removes the oldest; a timer stops
 * a recording when disk space runs low.
 */
#include "kvrd/engine/daemon_recorder.h"

#include "completed_wav_recorder.h"
#include "data/sync/delivery_seams.h"
#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/project.h"
#include "kvrd/data/recordModels/records_item.h"
#include "kvrd/data/recordModels/records_model.h"
#include "kvrd/data/signalModels/records_signals_model.h"
#include "kvrd/data/signalModels/tacho_options.h"
#include "kvrd/engine/daemon_record_migrator.h"
#include "kvrd/storage/local_storage.h"
#include "kvrd_log.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_core/device_hold.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <memory>

namespace kvrd::engine {

using kvrd::data::recordModels::records_item;
using kvrd::data::signalModels::records_signals_model;
using kvrd::data::signalModels::tacho_options;

namespace {

const QString tag = QStringLiteral("daemon_recorder");
// Appended to a recording's files while retention removes its row: no scan
// takes such a name for a recording, a refused delete renames them back, and
// the records model finishes or undoes a removal that a crash interrupted.
const QString asideSuffix = kvrd::data::recordModels::records_model::removalSuffix();

} // namespace

// Sets up the channel model, then the inputs and columns, then the writer, which _init builds from
// those two lists. A negative pre-history is raised to 0. Without an adc the lists stay empty and
// _startRecord refuses to record.
daemon_recorder::daemon_recorder(kvr::hw::adc* adc, kvrd::data::project* project,
                                 kvrd::data::pointModels::points_item* point, int preHistorySeconds,
                                 QObject* parent)
    : QObject(parent), project(project), point(point), adc(adc), preHistory(std::max(preHistorySeconds, 0))
{
    qRegisterMetaType<kvrd::customTypes::recordType>("kvrd::customTypes::recordType");
    const kvr::device* device = adc ? adc->kvr_device() : nullptr;
    inputCount = device ? int(device->count_ai()) : 0;
    // The destructor deletes this model whichever branch supplied it.
    channelModel =
        point ? point->getRecorderSignalsModel(inputCount) : new records_signals_model(QJsonArray());
    if (adc) {
        const QJsonArray entries = channelModel->modelToJson();
        for (qsizetype i = 0; i < channelModel->items().size(); ++i) {
            kvr::analog_data* input = adc->ai(channelModel->items().at(i)->portNumber);
            if (!input)
                continue;
            // Both lists grow together, so index i means the same channel in each. If ports 0, 7
            // and 2 are configured and ai(7) gives null, both hold two items, for ports 0 and 2.
            inputs.append(input);
            columns.append(entries.at(i));
        }
    }
    _init();
    watchdog = new QTimer(this);
    watchdog->setInterval(1000);
    connect(watchdog, &QTimer::timeout, this, &daemon_recorder::_watchdog);
    watchdog->start();
}

daemon_recorder::~daemon_recorder()
{
    if (writer) {
        // The writer drops its callback first and then finishes its file.
        kvr::device_hold hold(writer->recording_device());
        delete writer;
        writer = nullptr;
    }
    delete channelModel;
}

// A QPointer turns null when its input is destroyed. One lost input empties the whole result,
// because a shorter list would no longer line up with columns; _startRecord takes an empty list as
// a refusal.
std::vector<kvr::analog_data*> daemon_recorder::liveInputs() const
{
    std::vector<kvr::analog_data*> out;
    for (const QPointer<kvr::analog_data>& input : inputs) {
        if (!input)
            return {};
        out.push_back(input.data());
    }
    return out;
}

// Builds a writer from the current inputs and preHistory. It overwrites the pointer, so callers
// delete the old writer first.
void daemon_recorder::_init()
{
    writer = new completed_wav_recorder(liveInputs(), preHistory, this);
    writer->started = false;
    // The sidecar names each column as the point's channel is named, not by
    // the driver's input that delivers it.
    QStringList names;
    for (const QJsonValue& column : std::as_const(columns))
        names.append(column.toObject().value(QStringLiteral("name")).toString());
    writer->set_channel_names(names);
    writer->completionCallback = [this](const QString& path, bool ok) {
        // Queued, so _finishRecord runs later from this object's event loop, whichever thread the
        // writer calls back on, and not inside the writer's own call.
        QMetaObject::invokeMethod(
            this, [this, path, ok] { _finishRecord(path, ok); }, Qt::QueuedConnection);
    };
}

// Returns false at once if a recording is in progress. On the object's thread the result is that
// of the start itself; from another thread true only means the start was posted, and a later
// failure arrives through recordFailed.
bool daemon_recorder::startRecord(double time, QString comment, kvrd::customTypes::recordType recordType,
                                  QString customPath)
{
    bool expected = false;
    // The exchange lets one of several simultaneous callers through. From here the flag must be
    // given back on each failing path: below if posting fails, otherwise in _failRecord.
    if (!recordingFlag.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        return false;
    if (QThread::currentThread() == thread())
        return _startRecord(time, comment, recordType, customPath);
    const bool posted = QMetaObject::invokeMethod(
        this,
        [this, time, comment, recordType, customPath] {
            _startRecord(time, comment, recordType, customPath);
        },
        Qt::QueuedConnection);
    if (!posted)
        recordingFlag.store(false, std::memory_order_release);
    return posted;
}

bool daemon_recorder::startRecord(int time, QString comment)
{
    // localFile is the one record type that _startRecord accepts when a migrator is set.
    return startRecord(double(time), comment, kvrd::customTypes::localFile, QString());
}

void daemon_recorder::stopRecord()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this] { stopRecord(); }, Qt::QueuedConnection);
        return;
    }
    // A second stop does nothing while the first is being completed. The flag stays claimed here
    // and is released once _finishRecord has dealt with the file.
    if (!isRecording() || stopRequested)
        return;
    stopRequested = true;
    kvr::device_hold hold(writer->recording_device());
    writer->finish_writing(true);
}

QString daemon_recorder::path() const
{
    // _startRecord replaces the path on the object's thread while other threads may ask for it, so
    // both sides take the mutex and the caller gets a copy.
    const QMutexLocker lock(&pathMutex);
    return currentPath;
}

void daemon_recorder::setPreHistory(double value)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, value] { setPreHistory(value); }, Qt::QueuedConnection);
        return;
    }
    // During a recording the new value is dropped, not kept for later, since applying it means
    // replacing the writer. NaN, infinite and negative values are dropped as well.
    if (isRecording() || !std::isfinite(value) || value < 0)
        return;
    // The device is asked of the writer before that writer is deleted, and the hold lasts until
    // its successor is in place.
    kvr::device_hold hold(writer->recording_device());
    delete writer;
    writer = nullptr;
    preHistory = value;
    _init();
}

bool daemon_recorder::_startRecord(double time, const QString& comment,
                                   kvrd::customTypes::recordType recordType, const QString& customPath)
{
    // Cleared before the first check: _failRecord abandons the queue entry named here, and an
    // early refusal must not hit the entry of the previous recording.
    currentRecordUuid.clear();
    stopRequested = false;
    finalizationReported = false;

    const std::vector<kvr::analog_data*> live = liveInputs();
    if (live.empty() || !std::isfinite(time) || time < 0) {
        _failRecord(tr("Recording skipped: invalid duration or no selected signals."));
        return false;
    }
    if (migrator && recordType != kvrd::customTypes::localFile) {
        _failRecord(tr("Migration requires a record in the project directory."));
        return false;
    }

    QString folder;
    // customPath counts only for a link without a migrator. Otherwise the folder is records/ plus
    // the point's uuid below the project, and with no project or point it stays empty and the
    // start is refused.
    if (recordType == kvrd::customTypes::link && !migrator)
        folder = customPath;
    else if (project && point)
        folder =
            QDir(project->projectDir).absoluteFilePath(QStringLiteral("records/") + point->uuid.toString());
    if (folder.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        _failRecord(tr("Recording skipped: the output directory is unavailable."));
        return false;
    }
    // Made absolute because _finishRecord compares the finished file's absolute path with
    // currentPath as text.
    folder = QFileInfo(folder).absoluteFilePath();

    const QUuid uuid = QUuid::createUuid();
    currentRecordUuid = uuid.toString();
    // The uuid keeps two recordings started within the same second apart. The writer gets this
    // name without its extension, and the file it reports must match fileName.
    const QString baseName = QStringLiteral("record_") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss")) +
                             QLatin1Char('_') + uuid.toString(QUuid::WithoutBraces);
    const QString fileName = baseName + QStringLiteral(".wav");
    {
        const QMutexLocker lock(&pathMutex);
        currentPath = QDir(folder).absoluteFilePath(fileName);
    }
    currentRecordType = recordType;

    QJsonArray signalsJson;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        QJsonObject entry = columns.at(i).toObject();
        entry.insert(QStringLiteral("scaleFactor"), 1);
        // Ports are renumbered to the column's position in the WAV: channels on ports 3 and 5 are
        // stored as 0 and 1. scaleFactor becomes 1 whatever the channel had.
        entry.insert(QStringLiteral("portNumber"), int(i));
        signalsJson.append(entry);
    }
    QJsonObject tacho;
    if (point) {
        tacho_options* completed = nullptr;
        point->getCompletedTachoOptions(inputCount, &completed);
        // The returned options belong to this function and are freed here; a null result leaves
        // tacho an empty object.
        const std::unique_ptr<tacho_options> owned(completed);
        if (owned)
            tacho = owned->toJson();
    }
    recordOptions = QJsonObject{{QStringLiteral("uuid"), currentRecordUuid},
                                {QStringLiteral("recordType"), int(currentRecordType)},
                                {QStringLiteral("recordPath"), folder + QLatin1Char('/')},
                                {QStringLiteral("recordFileName"), fileName},
                                {QStringLiteral("signalsModel"), signalsJson},
                                {QStringLiteral("tachoOptions"), tacho}};
    // A provisional payload: the date, the options and the empty info are replaced in
    // _finishRecord once the file can be read.
    deliveryPayload =
        QJsonObject{{QStringLiteral("project_uuid"), project ? project->projectUUID.toString() : QString()},
                    {QStringLiteral("point_uuid"), point ? point->uuid.toString() : QString()},
                    {QStringLiteral("record_uuid"), currentRecordUuid},
                    {QStringLiteral("file_name"), fileName},
                    {QStringLiteral("record_date"), QDateTime::currentSecsSinceEpoch()},
                    {QStringLiteral("record_options_json"), recordOptions},
                    {QStringLiteral("record_info_json"), QJsonObject()}};

    // The queue must hold the entry before any data is written, so that recover() can find the
    // start options after an interruption.
    if (migrator &&
        !migrator->prepareRecord(currentRecordUuid,
                                 QDir(project ? project->projectDir : QString()).relativeFilePath(path()),
                                 deliveryPayload)) {
        _failRecord(tr("Recording skipped: unable to persist the migration queue."));
        return false;
    }
    // A timed recording is lengthened by the pre-history: 60 seconds with 5 of pre-history asks
    // for 65. A time of 0 is passed on as 0, and the space check then covers just the reserve and
    // a fixed margin.
    const double seconds = time > 0 ? time + preHistory : 0.0;
    if (daemonConfigured && !_hasSpace(seconds, folder)) {
        _failRecord(tr("Recording skipped: insufficient free disk space."));
        return false;
    }

    bool ok = false;
    {
        // One hold spans both the replacement of the writer and its start.
        kvr::device_hold hold(adc ? adc->kvr_device() : writer->recording_device());
        // A writer that stopped for good (a rate change, a deleted channel)
        // would accept the start and never write: it is replaced first.
        if (!writer->records()) {
            delete writer;
            writer = nullptr;
            _init();
        }
        writer->started = false;
        ok = writer->start(seconds, comment, folder, baseName);
        writer->started = ok;
    }
    if (!ok) {
        _failRecord(tr("Unable to start recording."));
        return false;
    }
    kvrd::log::debug(tag, QStringLiteral("start record"));
    return true;
}

// The common exit for a failed recording. An empty uuid means no queue entry was reached, so there
// is nothing to abandon. The flag is released before the signal, so a directly connected slot may
// start the next recording.
void daemon_recorder::_failRecord(const QString& message)
{
    if (migrator && !currentRecordUuid.isEmpty())
        migrator->abandonRecord(currentRecordUuid, message);
    recordingFlag.store(false, std::memory_order_release);
    kvrd::log::warning(tag, message);
    emit recordFailed(message);
}

// Emits recordFailed and then finalizationFailed, so listeners to either signal learn of a
// recording that failed after its start.
void daemon_recorder::_failFinalization(const QString& message)
{
    finalizationReported = true;
    _failRecord(message);
    emit finalizationFailed(message);
}

void daemon_recorder::_finishRecord(const QString& wavPath, bool ok)
{
    // A completion that arrives after the flag was released, such as a repeated one, is ignored.
    if (!isRecording())
        return;
    const QFileInfo info(wavPath);
    // The file must be the very one chosen in _startRecord, a regular file with content and not a
    // symbolic link; anything else fails the recording.
    if (!ok || wavPath.isEmpty() || !info.isAbsolute() || info.isSymLink() || !info.isFile() ||
        info.size() <= 0 || info.absoluteFilePath() != path()) {
        _failFinalization(tr("Recording failed: the completed WAV file is invalid."));
        return;
    }

    QJsonObject recordJson;
    {
        QFile file(wavPath);
        const records_item fromFile(&file);
        if (!fromFile.fileReadOk || fromFile.playerChannelsCount < 1 || fromFile.playerRate <= 0) {
            _failFinalization(tr("Recording failed: unable to read WAV metadata."));
            return;
        }
        // The file's options are the base. The uuid, type, signals and tacho settings from the
        // start then replace their counterparts, so the renumbered ports survive.
        recordJson = fromFile.getOptions();
        deliveryPayload.insert(QStringLiteral("record_date"), fromFile.timestamp.toSecsSinceEpoch());
    }
    recordJson.insert(QStringLiteral("uuid"), currentRecordUuid);
    recordJson.insert(QStringLiteral("recordType"), int(currentRecordType));
    recordJson.insert(QStringLiteral("signalsModel"), recordOptions.value(QStringLiteral("signalsModel")));
    recordJson.insert(QStringLiteral("tachoOptions"), recordOptions.value(QStringLiteral("tachoOptions")));
    deliveryPayload.insert(QStringLiteral("record_options_json"), recordJson);

    QFile sidecar(wavPath + QStringLiteral(".info"));
    if (!sidecar.open(QIODevice::ReadOnly)) {
        _failFinalization(tr("Recording failed: unable to read the record information file."));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(sidecar.readAll(), &parseError);
    sidecar.close();
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        _failFinalization(tr("Recording failed: invalid record information."));
        return;
    }
    deliveryPayload.insert(QStringLiteral("record_info_json"), document.object());

    // The flag stays claimed, so the uuid and payload cannot be overwritten by a new start. Each
    // retry runs this method from the top and checks the files again, while finalizationReported
    // keeps repeated refusals by the queue from emitting the signal again.
    if (migrator && !migrator->completeRecord(currentRecordUuid, deliveryPayload)) {
        // Kept in finalising: new starts, stops and the watchdog wait until the
        // queue takes the recording.
        stopRequested = true;
        const QString text = tr("Recording saved, but migration queue finalization failed.");
        kvrd::log::warning(tag, text);
        if (!finalizationReported) {
            finalizationReported = true;
            emit finalizationFailed(text);
        }
        QTimer::singleShot(kvrd::data::sync::delivery_seams::scaled(5000), this,
                           [this, wavPath] { _finishRecord(wavPath, true); });
        return;
    }

    std::unique_ptr<records_item> item(new records_item(recordJson, nullptr));
    // recordsLocal is false when a queue is configured, so adding the row and applying retention
    // are both skipped then.
    if (recordsLocal && point && point->recordsModel) {
        QString error;
        const int stored = point->recordsModel->addItemChecked(item.get(), error);
        if (stored != 0 && stored != 1) {
            // The files and the identity stay: nothing is announced as stored.
            _failFinalization(error);
            return;
        }
        if (point->isRRDEnabled)
            _checkRRD();
    }
    kvrd::log::debug(tag, QStringLiteral("record finished"));
    // Released before the signal, so that a slot can start the next recording.
    recordingFlag.store(false, std::memory_order_release);
    records_item* announced = item.get();
    emit finishedRecord(point, announced);
    // The item outlives the emit and is destroyed from the event loop. A slot that needs its data
    // for longer has to copy it.
    item.release()->deleteLater();
}

void daemon_recorder::_checkRRD()
{
    kvrd::data::recordModels::records_model* model = point->recordsModel;
    kvrd::storage::local_storage* storage = project ? project->localStorage : nullptr;
    // A size of 0 or less keeps one recording. With a size of 3 and five rows the loop removes
    // two; each turn deletes a row or returns, so it cannot run on.
    const int keep = point->RRDSize > 0 ? point->RRDSize : 1;
    const QString pointUuid = point->uuid.toString();
    while (model->items().size() > keep) {
        // Oldest first; the recording just stored is never a candidate.
        int row = -1;
        for (int i = 0; i < model->items().size(); ++i) {
            const QString recordUuid = model->items().at(i)->uuid.toString();
            if (recordUuid == currentRecordUuid)
                continue;
            // A row whose delivery identity the storage reports as blocked is passed over for the
            // next older one that is free. Without a storage no row is protected.
            if (!storage || !storage->migrationIdentityBlocked(pointUuid, recordUuid)) {
                row = i;
                break;
            }
        }
        if (row < 0) {
            kvrd::log::warning(
                tag, tr("Retention cannot find an unprotected recording; delivery identities must be "
                        "verified first."));
            return;
        }
        const records_item* record = model->items().at(row);
        // A link's files are the user's: only its row goes.
        QList<QString> aside;
        if (record->recordType == kvrd::customTypes::localFile &&
            !_setFilesAside(record->recordPath, record->recordFileName, aside))
            return;
        // The order is rename, delete the row, remove the files. A refused delete can then still
        // be undone, which would be impossible had the files been removed first.
        if (!model->deleteItem(row)) {
            _restoreFiles(aside);
            return;
        }
        for (const QString& target : std::as_const(aside)) {
            if (!QFile::remove(target + asideSuffix)) {
                kvrd::log::warning(tag, tr("Unable to remove an old local record."));
                return;
            }
        }
    }
}

// Renames the WAV and its sidecar and lists their original names in aside. A missing file is
// passed over, so true with an empty list is possible and the row may still go.
bool daemon_recorder::_setFilesAside(const QString& folder, const QString& fileName, QList<QString>& aside)
{
    for (const QString& name : {fileName, fileName + QStringLiteral(".info")}) {
        const QString target = folder + QLatin1Char('/') + name;
        const QFileInfo file(target);
        // exists() follows a link and is false for a dangling one, so links are asked for
        // separately.
        if (!file.exists() && !file.isSymLink())
            continue;
        // Such a file is left where it is but does not stop the removal: the loop goes on and the
        // row can still be deleted.
        if (!point->isOwnRecordingFile(folder, name)) {
            kvrd::log::warning(tag, QStringLiteral("Retention kept a file outside the point's recording "
                                                   "folder: ") +
                                        target);
            continue;
        }
        // QFile::rename never replaces an existing file: a name already
        // taken fails here and nothing is lost.
        if (!QFile::rename(target, target + asideSuffix)) {
            // If the WAV was renamed and its sidecar cannot be, the WAV gets its name back, so the
            // pair stays together.
            _restoreFiles(aside);
            kvrd::log::warning(tag, tr("Unable to remove an old local record."));
            return false;
        }
        aside.append(target);
    }
    return true;
}

void daemon_recorder::_restoreFiles(const QList<QString>& aside)
{
    // A failed rename is logged and the loop goes on, so the other file still gets its chance.
    for (const QString& target : aside) {
        if (!QFile::rename(target + asideSuffix, target))
            kvrd::log::warning(tag, QStringLiteral("Retention could not restore ") + target);
    }
}

// Switches on the disk reserve and the watchdog's checks. A null queue is allowed and keeps
// recordings in the local model.
void daemon_recorder::configureDaemon(daemon_record_migrator* queue, const QJsonObject& configuration)
{
    migrator = queue;
    daemonConfigured = true;
    recordsLocal = queue == nullptr;
    // Set first, so each way out below leaves a usable reserve. A missing or non-numeric value
    // keeps 2000 silently.
    minFreeMiB = 2000;
    const QJsonValue value =
        configuration.value(QStringLiteral("recorder")).toObject().value(QStringLiteral("minFreeMiB"));
    if (!value.isDouble())
        return;
    const double mib = value.toDouble();
    // Accepts whole numbers from 0 to 2147483647. Values such as 1.5 or -1 give a warning and
    // leave 2000; 0 drops the reserve but not the estimated size of the recording.
    if (std::isfinite(mib) && mib >= 0 && mib == std::floor(mib) && mib <= 2147483647.0)
        minFreeMiB = qint64(mib);
    else
        kvrd::log::warning(tag, tr("Invalid recorder.minFreeMiB; using 2000 MiB."));
}

bool daemon_recorder::_hasSpace(double seconds, const QString& folder) const
{
    // Outside daemon mode there is no reserve to keep.
    if (!daemonConfigured)
        return true;
    const qint64 available = kvrd::data::sync::delivery_seams::available(folder);
    // A negative answer counts as no space, so the start is refused or the running recording
    // stopped.
    if (available < 0)
        return false;
    const long double s = seconds > 0 ? seconds : 0.0;
    const long double rate = adc ? adc->rate() : 0.0;
    // Four bytes per sample and input plus 4096: two inputs at 50000 samples per second for 60
    // seconds give 24004096 bytes. With the default reserve of 2097152000 bytes, 2121156096 must
    // be free. Floating point keeps the products from overflowing an integer.
    const long double estimated = (long double)(inputs.size()) * rate * s * 4.0L + 4096.0L;
    return (long double)(available) >= (long double)(minFreeMiB)*1024.0L * 1024.0L + estimated;
}

void daemon_recorder::_watchdog()
{
    if (!daemonConfigured || !isRecording() || stopRequested)
        return;
    // With 0 seconds, just the reserve and the 4096 bytes are required; the time still to be
    // recorded is not estimated. The stop is an ordinary one, so the shortened file goes through
    // _finishRecord like any other.
    if (!_hasSpace(0, QFileInfo(path()).absolutePath())) {
        kvrd::log::warning(tag, tr("Recording stopped: insufficient free disk space."));
        stopRecord();
    }
}

} // namespace kvrd::engine
