/*
 * Runs one synchronization operation as a queue of HTTP tasks, one at a time, and applies each
 * reply to the project. start() queues the first task; its reply goes through handleReply() to a
 * parser, which may change records or append tasks, and _startNext() then takes the next task or
 * ends the process. Every ending passes through end(), which emits one closing signal and
 * schedules deletion, so an owner must let go of the object then. currentTask is the task that
 * cancel() can still stop.
 */
#include <kvrd/data/sync/sync_process.h>

#include "sync_record_support.h"

#include <kvrd/data/sync/r_project.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTime>

namespace kvrd::data::sync {

namespace support = record_support;

namespace {

// The kind of the first request of each process type; false for a type
// outside the protocol.
bool firstTask(sync_process::processType type, sync_task::taskType& kind)
{
    using P = sync_process;
    using T = sync_task;
    // kind is written only when the result is true, so the caller must test the result before
    // using it.
    switch (type) {
    case P::GET_PROJECT_INFO:
        kind = T::GET_PROJECT_INFO;
        return true;
    // Both types send the same request. They part in handleReply(), where only POST_PROJECT_INFO
    // records the result in the project.
    case P::POST_PROJECT_INFO:
    case P::SEND_PROJECT_INFO:
        kind = T::POST_PROJECT_INFO;
        return true;
    case P::POST_POINT_INFO:
        kind = T::POST_POINT_INFO;
        return true;
    case P::SEND_DEVICE_INFO:
        kind = T::POST_DEVICE_INFO;
        return true;
    case P::SEND_OBJECT_STRUCTURE:
        kind = T::POST_OBJECT_STRUCTURE;
        return true;
    case P::SEND_FILE:
        kind = T::POST_FILE;
        return true;
    case P::POST_MIGRATOR_RECORD_META:
        kind = T::POST_MIGRATOR_RECORD_META;
        return true;
    case P::DROP_DEVICE_INFO:
        kind = T::DROP_DEVICE_INFO;
        return true;
    case P::DROP_POINT_INFO:
        kind = T::DROP_POINT_INFO;
        return true;
    case P::DROP_OBJECT_STRUCTURE:
        kind = T::DROP_OBJECT_STRUCTURE;
        return true;
    case P::DROP_FILE:
        kind = T::DROP_FILE;
        return true;
    case P::DROP_RECORD:
        kind = T::DROP_RECORD;
        return true;
    case P::RECEIVE_RECORD:
        kind = T::DOWNLOAD_RECORD;
        return true;
    case P::SEND_RECORD:
        kind = T::POST_RECORD_META;
        return true;
    }
    return false;
}

QString text(const QJsonObject& options, const QString& key)
{
    // Goes through QVariant so that a number becomes text too, 5 giving "5";
    // QJsonValue::toString() alone would give an empty string for it.
    return options.value(key).toVariant().toString();
}

// The reply as a JSON array; anything else gives an empty one.
QJsonArray arrayOf(QNetworkReply* reply)
{
    return QJsonDocument::fromJson(reply->readAll()).array();
}

// Callers set the new state first, so that a receiver reading the record sees it.
void announce(r_base* record)
{
    emit record->changed();
}

} // namespace

sync_process::sync_process(processType processKind, r_project* project, QObject* parent)
    : QObject(parent), type(processKind), syncProject(project)
{
}

sync_process::~sync_process()
{
    support::debug(
        QStringLiteral("%1 [SYNC][sync_process] sync_process::~sync_process()").arg(support::now()));
}

// The process is the parent, so tasks still queued or running are deleted with it. The task gets
// its own copy of the options: a later change to those of the process does not reach it.
sync_task* sync_process::newTask(sync_task::taskType kind, const QJsonObject& taskOptions)
{
    auto* task = new sync_task(kind, syncProject, this);
    task->options = taskOptions;
    return task;
}

void sync_process::start()
{
    sync_task::taskType kind;
    // A second call, or one after cancel(), does nothing.
    if (started || ended || !firstTask(type, kind))
        return;
    started = true;
    // Reading a project starts with empty options; the other types pass on the options of the
    // process, which the task turns into its body or query.
    tasks.append(newTask(kind, type == GET_PROJECT_INFO ? QJsonObject() : options));
    _startNext();
}

void sync_process::cancel()
{
    support::debug(QStringLiteral("%1 [SYNC][sync_process] cancel called")
                       .arg(QTime::currentTime().toString(Qt::TextDate)));
    if (ended)
        return;
    if (currentTask) {
        sync_task* const task = currentTask;
        // Cleared before the task is touched, so a nested or repeated cancel() does not reach it
        // again and goes straight to end().
        currentTask = nullptr;
        // Only a request with a reply in flight reports its cancellation; one
        // that has none deletes itself silently.
        const bool inFlight = task->reply && !task->reply->isFinished();
        // A session-managed process announces its end only when the aborted task has reported or
        // died. In the other cases the process has ended by the time this call returns.
        if (inFlight && options.value(QLatin1String("sessionManaged")).toBool()) {
            // Its taskFailed() ends the process, at once or later; should it
            // die without reporting, its end does.
            connect(task, &QObject::destroyed, this, [this] { end(ending::canceled); });
            task->cancel();
            return;
        }
        // May report taskFailed() at once, which ends the process here.
        task->cancel();
    }
    end(ending::canceled);
}

// The one way out of the process. ended is set before a signal is emitted, so a receiver that
// calls cancel(), or a late signal of a task, changes nothing: the first ending wins.
void sync_process::end(ending how)
{
    if (ended)
        return;
    ended = true;
    currentTask = nullptr;
    switch (how) {
    case ending::finished:
        emit processFinished(type);
        break;
    case ending::failed:
        emit serverFailed();
        break;
    case ending::canceled:
        emit processCanceled();
        break;
    }
    // Deferred, since end() often runs inside a signal of a task, and that task is a child of this
    // process; deleting at once would destroy the sender in the middle of its signal.
    deleteLater();
}

// Tasks run strictly one after another in the order they were appended. An empty queue is what
// makes the process finish successfully.
void sync_process::_startNext()
{
    if (ended)
        return;
    if (tasks.isEmpty()) {
        end(ending::finished);
        return;
    }
    sync_task* const task = tasks.takeFirst();
    currentTask = task;
    // taskFailed also comes from a task that could not begin, for example because its source file
    // is absent; the process then ends as canceled, not as failed.
    connect(task, &sync_task::taskFailed, task, [this] {
        currentTask = nullptr;
        end(ending::canceled);
    });
    connect(task, &sync_task::taskFinished, task,
            [this](QNetworkReply* reply, sync_task::taskType kind, const QJsonObject& taskOptions) {
                handleReply(reply, kind, taskOptions);
            });
    // Events are passed on only while the process is open, so that none follows the closing
    // signal.
    connect(task, &sync_task::monitoring, this, [this](const QJsonObject& event) {
        if (!ended)
            emit monitoring(event);
    });
    connect(task, &sync_task::requestFailed, this, [this](const QString& code, const QString& message) {
        if (!ended)
            emit requestFailed(code, message);
    });
    // A task that also emits requestFailed does so first, so the code and message are out before
    // the process ends.
    connect(task, &sync_task::serverFailed, task, [this] {
        currentTask = nullptr;
        end(ending::failed);
    });
    // Receivers of the task's events run inside start() and may end the process; the guard turns
    // null should the task be deleted meanwhile.
    const QPointer<sync_task> guard(task);
    task->start();
    // Cancelled from inside the request's own start (its first monitoring
    // event), before it had a reply to abort: abort the one it made since.
    if (ended && guard && guard->reply && !guard->reply->isFinished())
        guard->cancel();
}

void sync_process::handleReply(QNetworkReply* reply, sync_task::taskType kind, const QJsonObject& taskOptions)
{
    if (ended)
        return;
    // From here on cancel() has no request to abort and just ends the process; _startNext() then
    // sees ended and starts nothing more.
    currentTask = nullptr;
    // Invalid when no HTTP answer came. The attribute is kept beside the number because toInt()
    // would turn that case into a plain 0.
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.toInt();

    // A verified download has its own success test and its own error event, so it bypasses the
    // checks and parsers below.
    if (type == RECEIVE_RECORD && taskOptions.value(QLatin1String("verifiedDownload")).toBool()) {
        verifiedDownload(reply, taskOptions, status);
        return;
    }
    // The switch below does nothing for this type, so a bad answer has to be turned into a failure
    // here.
    if (kind == sync_task::POST_MIGRATOR_RECORD_META) {
        if (!statusAttribute.isValid() || status < 200 || status > 299 ||
            reply->error() != QNetworkReply::NoError) {
            end(ending::failed);
            return;
        }
    }
    if (!statusAttribute.isValid()) {
        _startNext();
        return;
    }
    // Checked before anything is merged and before the follow-up reads are queued, so bad settings
    // leave the project as it was.
    if (type == GET_PROJECT_INFO && kind == sync_task::GET_PROJECT_INFO && status == 200) {
        QJsonParseError error;
        // peek() leaves the bytes in the reply; the parser reads them again with readAll() and
        // would otherwise get nothing.
        const QJsonDocument document = QJsonDocument::fromJson(reply->peek(reply->bytesAvailable()), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject() ||
            !r_project_options::isValidProjectOptions(
                document.object().value(QLatin1String("project_options_json")))) {
            const QString message = tr("Invalid remote project settings; synchronization was stopped.");
            support::warning(u"sync_process", message);
            emit requestFailed(QStringLiteral("INVALID_PROJECT_OPTIONS"), message);
            end(ending::failed);
            return;
        }
    }

    switch (type) {
    case GET_PROJECT_INFO:
        _getProjectInfoParser(reply, kind, taskOptions, status);
        break;
    case POST_PROJECT_INFO:
        _createProjectParser(reply, kind, taskOptions, status);
        break;
    case POST_POINT_INFO:
    case DROP_POINT_INFO:
        _pointProcessesParser(reply, kind, taskOptions, status);
        break;
    case SEND_DEVICE_INFO:
    case DROP_DEVICE_INFO:
        _deviceProcessesParser(reply, kind, taskOptions, status);
        break;
    case SEND_OBJECT_STRUCTURE:
    case DROP_OBJECT_STRUCTURE:
        _objectStructureParser(reply, kind, taskOptions, status);
        break;
    case SEND_FILE:
    case DROP_FILE:
        _fileProcessesParser(reply, kind, taskOptions, status);
        break;
    case DROP_RECORD:
    case RECEIVE_RECORD:
        _getRecordProcessesParser(reply, kind, taskOptions, status);
        break;
    case SEND_RECORD:
        _uploadRecordProcessesParser(reply, kind, taskOptions, status);
        break;
    case SEND_PROJECT_INFO:
    case POST_MIGRATOR_RECORD_META:
        break;
    }
    // Reached also when a parser ignored the reply. If it appended no task and none was waiting,
    // the process ends as finished.
    _startNext();
}

// Success is announced only after the record itself has accepted the file through
// saveToLocalChecked(). A failure here is marked as not retryable, and its event goes out before
// the process ends.
void sync_process::verifiedDownload(QNetworkReply* reply, const QJsonObject& taskOptions, int status)
{
    QString error;
    r_point* const point = syncProject ? syncProject->points.value(text(taskOptions, "point_uuid")) : nullptr;
    r_record* const record = point ? point->records.value(text(taskOptions, "record_uuid")) : nullptr;
    if (record && record->saveToLocalChecked(&error)) {
        emit monitoring({{"event", "downloadVerified"}, {"record_uuid", taskOptions.value("record_uuid")}});
        _startNext();
        return;
    }
    // Still empty when the point or record could not be found, or when the check failed without
    // giving a reason.
    if (error.isEmpty())
        error = tr("The downloaded record is no longer available in the project.");
    emit monitoring({{"event", "error"},
                     {"message", error},
                     {"retryable", false},
                     {"httpStatus", status},
                     {"networkError", int(reply->error())}});
    end(ending::failed);
}

// The project reply queues four reads, and the points reply appends one records read per point
// behind those still waiting. With 3 points the process makes 1 + 4 + 3 = 8 requests.
void sync_process::_getProjectInfoParser(QNetworkReply* reply, sync_task::taskType kind,
                                         const QJsonObject& taskOptions, int status)
{
    // A 410 answer to the project request arrives here as a finished task. Nothing is merged or
    // queued then, so the process ends as finished after this one request.
    if (status != 200 || !syncProject)
        return;
    switch (kind) {
    case sync_task::GET_PROJECT_INFO:
        syncProject->projectOptions->setRemoteData(QJsonDocument::fromJson(reply->readAll()).object());
        syncProject->state = BOTH;
        for (const auto next : {sync_task::GET_POINTS, sync_task::GET_DEVICES, sync_task::GET_FILES,
                                sync_task::GET_OBJECT_STRUCTURE})
            tasks.append(newTask(next, QJsonObject()));
        break;
    case sync_task::GET_DEVICES:
        syncProject->setDevicesSyncState(arrayOf(reply));
        break;
    case sync_task::GET_POINTS:
        syncProject->setPointsSyncState(arrayOf(reply));
        // Walked after the merge, so points only the server has are asked too.
        for (const r_point* point : std::as_const(syncProject->points))
            tasks.append(newTask(sync_task::GET_RECORDS_META, {{"point_uuid", point->uuid}}));
        break;
    case sync_task::GET_OBJECT_STRUCTURE:
        syncProject->objectStructure->setRemoteData(QJsonDocument::fromJson(reply->readAll()).object());
        break;
    case sync_task::GET_FILES:
        syncProject->setFilesSyncState(arrayOf(reply));
        break;
    case sync_task::GET_RECORDS_META:
        // Looked up by UUID again, since the point may have left the project while the request
        // ran.
        if (r_point* point = syncProject->points.value(text(taskOptions, "point_uuid")))
            point->setRecordsSyncState(arrayOf(reply));
        break;
    default:
        break;
    }
}

void sync_process::_createProjectParser(QNetworkReply*, sync_task::taskType kind,
                                        const QJsonObject& taskOptions, int status)
{
    if (status != 200 || kind != sync_task::POST_PROJECT_INFO || !syncProject)
        return;
    syncProject->state = BOTH;
    // What was just sent becomes the remote copy.
    syncProject->projectOptions->setRemoteData(
        QJsonObject{{"project_options_json", taskOptions.value("project_options_json")}});
}

// An accepted upload puts the point in state BOTH. After an accepted drop, a point in state REMOTE
// leaves the project, while one in another state stays and becomes LOCAL. Devices and files follow
// the same rules in their parsers below.
void sync_process::_pointProcessesParser(QNetworkReply*, sync_task::taskType kind,
                                         const QJsonObject& taskOptions, int status)
{
    if (status != 200 || !syncProject)
        return;
    r_point* const point = syncProject->points.value(text(taskOptions, "point_uuid"));
    if (!point)
        return;
    if (kind == sync_task::POST_POINT_INFO) {
        point->state = BOTH;
        announce(point);
    } else if (kind == sync_task::DROP_POINT_INFO) {
        if (point->state == REMOTE) {
            // No announcement follows, and the point is not touched again after it has been handed
            // to dropPoint().
            syncProject->dropPoint(point);
        } else {
            point->state = LOCAL;
            announce(point);
        }
    }
}

// The state rules of _pointProcessesParser(), with device_uuid as the key.
void sync_process::_deviceProcessesParser(QNetworkReply*, sync_task::taskType kind,
                                          const QJsonObject& taskOptions, int status)
{
    if (status != 200 || !syncProject)
        return;
    r_device* const device = syncProject->devices.value(text(taskOptions, "device_uuid"));
    if (!device)
        return;
    if (kind == sync_task::POST_DEVICE_INFO) {
        device->state = BOTH;
        announce(device);
    } else if (kind == sync_task::DROP_DEVICE_INFO) {
        if (device->state == REMOTE) {
            syncProject->dropDevice(device);
        } else {
            device->state = LOCAL;
            announce(device);
        }
    }
}

// A project has one structure, so no key is read from the options, and one in state REMOTE is
// emptied in place where a point would be dropped.
void sync_process::_objectStructureParser(QNetworkReply*, sync_task::taskType kind, const QJsonObject&,
                                          int status)
{
    if (status != 200 || !syncProject || !syncProject->objectStructure)
        return;
    r_object_structure* const structure = syncProject->objectStructure;
    if (kind == sync_task::POST_OBJECT_STRUCTURE) {
        structure->state = BOTH;
        announce(structure);
    } else if (kind == sync_task::DROP_OBJECT_STRUCTURE) {
        if (structure->state == REMOTE) {
            structure->clear();
        } else {
            structure->state = LOCAL;
            announce(structure);
        }
    }
}

// A file is identified by location and name together, so the task's options must hold both keys.
void sync_process::_fileProcessesParser(QNetworkReply*, sync_task::taskType kind,
                                        const QJsonObject& taskOptions, int status)
{
    if (status != 200 || !syncProject)
        return;
    r_file* const file =
        syncProject->getFileByNameLocation(text(taskOptions, "location"), text(taskOptions, "file_name"));
    if (!file)
        return;
    if (kind == sync_task::POST_FILE) {
        file->state = BOTH;
        announce(file);
    } else if (kind == sync_task::DROP_FILE) {
        if (file->state == REMOTE) {
            syncProject->dropFile(file);
        } else {
            file->state = LOCAL;
            announce(file);
        }
    }
}

void sync_process::_getRecordProcessesParser(QNetworkReply*, sync_task::taskType kind,
                                             const QJsonObject& taskOptions, int status)
{
    if (status != 200 || !syncProject)
        return;
    r_point* const point = syncProject->points.value(text(taskOptions, "point_uuid"));
    r_record* const record = point ? point->records.value(text(taskOptions, "record_uuid")) : nullptr;
    if (!record)
        return;
    if (kind == sync_task::DROP_RECORD) {
        if (record->state == REMOTE) {
            // The point hands the record over; it is no longer anyone's.
            point->dropRecord(record);
            record->deleteLater();
        } else {
            record->state = LOCAL;
            announce(record);
        }
    } else if (kind == sync_task::DOWNLOAD_RECORD) {
        // The task commits the downloaded file before it emits taskFinished, so the file is in
        // place by now.
        record->saveToLocal();
    }
}

// Sending a record takes two requests. The metadata reply supplies a link, and the upload is
// queued only then, because its URL is built from that link; _startNext() picks it up as soon as
// this returns.
void sync_process::_uploadRecordProcessesParser(QNetworkReply* reply, sync_task::taskType kind,
                                                const QJsonObject& taskOptions, int status)
{
    if (status != 200)
        return;
    if (kind == sync_task::POST_RECORD_META) {
        const QString link =
            QJsonDocument::fromJson(reply->readAll()).object().value(QLatin1String("link")).toString();
        // Stored in the options of the process before newTask() copies them.
        options.insert(QStringLiteral("link"), link);
        tasks.append(newTask(sync_task::UPLOAD_RECORD, options));
    } else if (kind == sync_task::UPLOAD_RECORD && syncProject) {
        r_point* const point = syncProject->points.value(text(taskOptions, "point_uuid"));
        r_record* const record = point ? point->records.value(text(taskOptions, "record_uuid")) : nullptr;
        // A record that is not LOCAL is left as it is, so a NOT_EQ one does not turn into BOTH
        // through an upload.
        if (record && record->state == LOCAL) {
            record->state = BOTH;
            announce(record);
        }
    }
}

} // namespace kvrd::data::sync
