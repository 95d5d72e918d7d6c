/*
 * Runs requests against the project's server one at a time and applies server versions to the
 * local project. The post, drop and record methods pack their arguments into a sync_process and
 * pass it to enqueue(); _startNext() then starts the next one whenever idle is 1. Each way a
 * process or publication can end sets idle back to 1, and this is what keeps the queue moving.
 * Once the queue is empty, changes sent to the server may trigger one publication of the
 * configuration before workFinished. The save methods bypass the queue and act at once.
 */
#include <kvrd/data/sync/sync_controller.h>

#include "sync_record_support.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/project.h>
#include <kvrd/data/sync/point_publication_client.h>
#include <kvrd/data/sync/r_project.h>

#include <QFile>
#include <QJsonDocument>
#include <QTime>
#include <QTimer>

namespace kvrd::data::sync {

namespace support = record_support;

namespace {

// Whether a finished process of this type wrote to or deleted on the server.
bool changesServer(sync_process::processType type)
{
    // The ranges test raw enum values, so renumbering a processType, or adding one outside them,
    // decides whether its success leads to a publication. 103 and 204 count as changes; 107 and
    // 201 do not.
    const int value = int(type);
    return (value >= 101 && value <= 106) || (value >= 202 && value <= 205);
}

void refuse(const QString& operation)
{
    support::warning(u"sync_controller",
                     QStringLiteral("%1: no record given, nothing queued").arg(operation));
}

} // namespace

sync_controller::sync_controller(kvrd::data::project* openProject, QObject* parent)
    : QObject(parent), syncProject(new r_project(openProject, this)), project(openProject),
      publicationClient(new point_publication_client(this))
{
    // An answer without a "complete" value counts as failed, since toBool() then gives false, and
    // so can be retried. In all three handlers idle is 1 before the signal goes out, so work
    // queued by a slot starts at once and the _startNext() that follows returns without effect.
    connect(publicationClient, &point_publication_client::finished, this, [this](const QJsonObject& result) {
        lastPublicationFailed = !result.value(QLatin1String("complete")).toBool();
        idle = 1;
        emit publicationFinished(result);
        _startNext();
    });
    connect(publicationClient, &point_publication_client::unsupported, this, [this](const QString& message) {
        idle = 1;
        lastPublicationFailed = true;
        emit publicationWarning(message);
        _startNext();
    });
    connect(publicationClient, &point_publication_client::failed, this,
            [this](const QString& code, const QString& message) {
                // The error is stored before the signal, so a slot can read it from the
                // controller. It stays until the next process or publication starts.
                lastPublicationFailed = true;
                lastErrorCode = code;
                lastErrorMessage = message;
                idle = 1;
                emit publicationFailed(code, message);
                _startNext();
            });
}

sync_controller::~sync_controller()
{
    // The processes go before the container whose records they name.
    for (const QPointer<sync_process>& process : std::as_const(queue))
        delete process.data();
    // Clearing the queue and deleting the running process by hand fixes the order; as children of
    // this object they would otherwise outlive syncProject, which is deleted below.
    queue.clear();
    delete running.data();
    delete syncProject;
    syncProject = nullptr;
}

QString sync_controller::projectUuidText() const
{
    return project ? project->projectUUID.toString(QUuid::WithBraces) : QString();
}

// The controller owns the returned process, which may already have been started when the caller
// gets it. The options are a snapshot: later edits to the record are not sent.
sync_process* sync_controller::enqueue(sync_process::processType type, const QJsonObject& options)
{
    auto* process = new sync_process(type, syncProject, this);
    process->options = options;
    queue.append(process);
    _startNext();
    return process;
}

// Called after every enqueue and every ending, so it must be harmless while something is running;
// the idle test ensures that. Example: one uploaded point sets changesSent, the queue is empty,
// and a publication starts, which clears changesSent. When that ends, the second pass finds
// nothing to publish and emits workFinished.
void sync_controller::_startNext()
{
    if (idle != 1)
        return;
    while (!queue.isEmpty()) {
        const QPointer<sync_process> next = queue.takeFirst();
        if (!next || next->hasEnded()) {
            // Cancelled or deleted by its caller while it waited.
            workStopped = true;
            continue;
        }
        lastErrorCode.clear();
        lastErrorMessage.clear();
        run(next);
        return;
    }
    // A cancelled process or an unreadable file sets workStopped, which withholds publication for
    // the whole batch, even if other requests in it succeeded.
    if (publishAfterSync && changesSent && !workStopped) {
        _publishConfiguration();
        return;
    }
    // Both flags describe one batch and are reset only when the queue has drained, so a stop
    // recorded before the first request still counts for the requests that follow it.
    changesSent = false;
    workStopped = false;
    if (inventoryRequested)
        startRecordInventory();
    else
        emit workFinished();
}

void sync_controller::run(sync_process* process)
{
    running = process;
    connect(process, &sync_process::monitoring, this, &sync_controller::monitoring);
    // A failed request does not end the process. idle stays 0 until one of the three ending
    // signals below arrives.
    connect(process, &sync_process::requestFailed, this,
            [this, process](const QString& code, const QString& message) {
                // Signals from a process that is no longer the running one are ignored; otherwise
                // a late one could release the queue while another process is at work.
                if (running != process)
                    return;
                lastErrorCode = code;
                lastErrorMessage = message;
                emit requestFailed(code, message);
            });
    connect(process, &sync_process::processCanceled, process, [this, process] {
        if (running != process)
            return;
        running = nullptr;
        // Only this process is dropped. The rest of the queue still runs, but without a
        // publication at the end.
        workStopped = true;
        lastPublicationFailed = false;
        idle = 1;
        _startNext();
    });
    connect(process, &sync_process::processFinished, process,
            [this, process](sync_process::processType type) {
                if (running != process)
                    return;
                running = nullptr;
                if (changesServer(type)) {
                    changesSent = true;
                    lastPublicationFailed = false;
                }
                // Emitted while idle is still 0, so a slot that queues more work only appends it.
                // That work then runs before any publication or workFinished.
                emit processFinished(type);
                idle = 1;
                _startNext();
            });
    connect(process, &sync_process::serverFailed, process, [this, process] {
        if (running != process)
            return;
        running = nullptr;
        // The waiting list is taken out and cleared before serverFailed is emitted. Work queued by
        // a slot in response therefore lands in a fresh queue, starts at once and is not discarded
        // with the old entries.
        const QList<QPointer<sync_process>> discarded = queue;
        queue.clear();
        idle = 1;
        changesSent = false;
        workStopped = false;
        lastPublicationFailed = false;
        emit serverFailed();
        // Never started, so they emit nothing.
        for (const QPointer<sync_process>& waiting : discarded) {
            if (waiting)
                waiting->deleteLater();
        }
        // No workFinished follows a server failure. A requested inventory is still started, but
        // from the event loop, after this handler has returned; if a slot has started new work by
        // then, the call does nothing and the inventory waits for the queue to drain.
        if (inventoryRequested)
            QTimer::singleShot(0, this, [this] { _startNext(); });
    });
    // Must come before start(): if the process ended inside that call, setting idle to 0
    // afterwards would block the queue for good.
    idle = 0;
    process->start();
}

void sync_controller::_publishConfiguration()
{
    // Cleared here so that the _startNext() after the publication does not publish again. Setting
    // idle to 0 before publicationStarted makes work queued by a slot wait until the publication
    // has ended.
    changesSent = false;
    idle = 0;
    lastErrorCode.clear();
    lastErrorMessage.clear();
    emit publicationStarted();
    publicationClient->publish(project->syncURL, project->projectUUID);
}

void sync_controller::retryConfigurationPublication()
{
    // Needs no new change on the server, only a failed last publication. A cancelled process, a
    // server failure or a later successful change resets that flag, and then this does nothing.
    if (publishAfterSync && lastPublicationFailed && isIdle())
        _publishConfiguration();
}

// --- queued work ---

void sync_controller::getProjectInfo()
{
    enqueue(sync_process::GET_PROJECT_INFO, QJsonObject());
}

void sync_controller::postProjectInfo()
{
    // Refreshed first because localJson is copied into the request right here.
    syncProject->projectOptions->refresh();
    enqueue(sync_process::POST_PROJECT_INFO,
            {{"project_uuid", projectUuidText()},
             {"project_file_name", project->projectName},
             {"project_options_json", syncProject->projectOptions->localJson}});
}

void sync_controller::postPoint(r_point* point)
{
    if (!point)
        return refuse(QStringLiteral("postPoint"));
    enqueue(sync_process::POST_POINT_INFO, {{"point_uuid", point->uuid},
                                            {"project_uuid", projectUuidText()},
                                            {"point_options_json", point->localJson}});
}

void sync_controller::postDevice(r_device* device)
{
    if (!device)
        return refuse(QStringLiteral("postDevice"));
    enqueue(sync_process::SEND_DEVICE_INFO, {{"device_uuid", device->uuid},
                                             {"project_uuid", projectUuidText()},
                                             {"device_options_json", device->localJson}});
}

void sync_controller::postObjectStructure(r_object_structure*)
{
    // There is one structure per project: the container's own.
    enqueue(sync_process::SEND_OBJECT_STRUCTURE,
            {{"project_uuid", projectUuidText()},
             {"object_structure_json", syncProject->objectStructure->localJson}});
}

void sync_controller::postFile(r_file* file)
{
    if (!file)
        return refuse(QStringLiteral("postFile"));
    // The content is read when the request is queued, not when it is sent. On failure nothing is
    // queued and the batch will not be published, but the other files of an upload loop still go
    // out.
    if (!file->refreshLocal()) {
        workStopped = true;
        lastErrorCode = QStringLiteral("LOCAL_FILE_READ_FAILED");
        lastErrorMessage = file->lastError;
        emit requestFailed(lastErrorCode, lastErrorMessage);
        return;
    }
    // JSON strings cannot hold arbitrary bytes, so modules travel as Base64: the bytes FF 00 10
    // become "/wAQ". fromUtf8() replaces invalid sequences, so binary content sent through the
    // other branch would arrive changed.
    const QString content = file->isModule() ? QString::fromLatin1(file->localContent.toBase64())
                                             : QString::fromUtf8(file->localContent);
    enqueue(sync_process::SEND_FILE, {{"file_name", file->fileName},
                                      {"location", file->location},
                                      {"project_uuid", projectUuidText()},
                                      {"file_content", content}});
}

void sync_controller::uploadAllPoints()
{
    // Uploads take records the server lacks or holds in a different version; for NOT_EQ the local
    // version wins. BOTH and REMOTE are skipped. The other upload loops choose in the same way.
    for (const syncState state : {LOCAL, NOT_EQ})
        for (r_base* record : r_project::_getRbaseBySyncState(&syncProject->points, state))
            postPoint(static_cast<r_point*>(record));
}

void sync_controller::uploadAllDevices()
{
    for (const syncState state : {LOCAL, NOT_EQ})
        for (r_base* record : r_project::_getRbaseBySyncState(&syncProject->devices, state))
            postDevice(static_cast<r_device*>(record));
}

void sync_controller::uploadAllScripts()
{
    for (const syncState state : {LOCAL, NOT_EQ})
        for (r_base* record : r_project::_getRbaseBySyncState(&syncProject->scripts, state))
            postFile(static_cast<r_file*>(record));
}

void sync_controller::uploadAllDaemonConfigs()
{
    for (const syncState state : {LOCAL, NOT_EQ})
        for (r_base* record : r_project::_getRbaseBySyncState(&syncProject->daemonConfigs, state))
            postFile(static_cast<r_file*>(record));
}

// The structure and the project information are queued without a state check. Two LOCAL scripts
// and one NOT_EQ point thus give five requests, and a project with no differences still gives two.
void sync_controller::uploadAll()
{
    uploadAllDaemonConfigs();
    uploadAllScripts();
    uploadAllDevices();
    uploadAllPoints();
    postObjectStructure(syncProject->objectStructure);
    postProjectInfo();
}

void sync_controller::dropDeviceFromServer(r_device* device)
{
    if (!device)
        return refuse(QStringLiteral("dropDeviceFromServer"));
    enqueue(sync_process::DROP_DEVICE_INFO, {{"device_uuid", device->uuid}});
}

void sync_controller::dropPointFromServer(r_point* point)
{
    if (!point)
        return refuse(QStringLiteral("dropPointFromServer"));
    enqueue(sync_process::DROP_POINT_INFO, {{"point_uuid", point->uuid}});
}

void sync_controller::dropObjectStructureFromServer(r_object_structure*)
{
    enqueue(sync_process::DROP_OBJECT_STRUCTURE, QJsonObject());
}

void sync_controller::dropFileFromServer(r_file* file)
{
    if (!file)
        return refuse(QStringLiteral("dropFileFromServer"));
    // A file is identified by project, name and location together, where devices and points need
    // only their uuid.
    enqueue(
        sync_process::DROP_FILE,
        {{"project_uuid", projectUuidText()}, {"file_name", file->fileName}, {"location", file->location}});
}

void sync_controller::dropAllDevicesFromServer()
{
    // Every state with a server copy is dropped; LOCAL records have none and are skipped.
    for (const syncState state : {BOTH, NOT_EQ, REMOTE})
        for (r_base* record : r_project::_getRbaseBySyncState(&syncProject->devices, state))
            dropDeviceFromServer(static_cast<r_device*>(record));
}

void sync_controller::dropAllPointsFromServer()
{
    for (const syncState state : {BOTH, NOT_EQ, REMOTE})
        for (r_base* record : r_project::_getRbaseBySyncState(&syncProject->points, state))
            dropPointFromServer(static_cast<r_point*>(record));
}

void sync_controller::dropAllScriptsFromServer()
{
    for (const syncState state : {BOTH, NOT_EQ, REMOTE})
        for (r_base* record : r_project::_getRbaseBySyncState(&syncProject->scripts, state))
            dropFileFromServer(static_cast<r_file*>(record));
}

void sync_controller::dropAllDaemonConfigsFromServer()
{
    for (const syncState state : {BOTH, NOT_EQ, REMOTE})
        for (r_base* record : r_project::_getRbaseBySyncState(&syncProject->daemonConfigs, state))
            dropFileFromServer(static_cast<r_file*>(record));
}

// The structure is dropped whatever its state, and no request is made for the project information.
void sync_controller::dropAllFromServer()
{
    dropAllDaemonConfigsFromServer();
    dropAllScriptsFromServer();
    dropAllDevicesFromServer();
    dropAllPointsFromServer();
    dropObjectStructureFromServer(syncProject->objectStructure);
}

sync_process* sync_controller::uploadRecord(r_point* point, r_record* record)
{
    // The local point is required because the path below uses its uuid, while the request carries
    // the uuid of the r_point.
    if (!point || !record || !point->pointItem) {
        support::warning(
            u"sync_controller",
            QStringLiteral("uploadRecord: no recording or no local point given, nothing queued"));
        return nullptr;
    }
    // projectDir must end with a slash, as "records/" is appended directly: "/p/" and the file
    // name "r1" give "/p/records/{uuid}/r1.info".
    const QString infoPath = project->projectDir + QStringLiteral("records/") +
                             point->pointItem->uuid.toString(QUuid::WithBraces) + QLatin1Char('/') +
                             record->localFileName + QStringLiteral(".info");
    // Stays empty if the info file is missing or is not a valid JSON object; the recording is
    // queued all the same.
    QJsonObject info;
    QFile file(infoPath);
    if (file.open(QIODevice::ReadOnly))
        info = QJsonDocument::fromJson(file.readAll()).object();
    else
        support::debug(QStringLiteral("%1 [SYNC][sync_controller][ERROR] info file not found [ %2 ]")
                           .arg(QTime::currentTime().toString(Qt::TextDate), infoPath));
    return enqueue(sync_process::SEND_RECORD, {{"project_uuid", projectUuidText()},
                                               {"point_uuid", point->uuid},
                                               {"record_uuid", record->uuid},
                                               {"record_info_json", info},
                                               {"record_options_json", record->localOptionsJson},
                                               {"file_name", record->localFileName},
                                               {"record_date", record->localDate.toSecsSinceEpoch()}});
}

// Returns null when refused, so callers must check before connecting to the process.
sync_process* sync_controller::downloadRecord(r_point* point, r_record* record)
{
    if (!point || !record) {
        refuse(QStringLiteral("downloadRecord"));
        return nullptr;
    }
    return enqueue(sync_process::RECEIVE_RECORD, {{"point_uuid", point->uuid},
                                                  {"record_uuid", record->uuid},
                                                  {"target", record->remoteFileName},
                                                  {"source", record->remoteLink}});
}

sync_process* sync_controller::dropRecord(r_point* point, r_record* record)
{
    if (!point || !record) {
        refuse(QStringLiteral("dropRecord"));
        return nullptr;
    }
    return enqueue(sync_process::DROP_RECORD, {{"point_uuid", point->uuid}, {"record_uuid", record->uuid}});
}

// --- server versions into the project ---

void sync_controller::savePointToLocal(r_point* point)
{
    if (point)
        point->saveToLocal();
}

void sync_controller::saveDeviceToLocal(r_device* device)
{
    if (device)
        device->saveToLocal();
}

void sync_controller::saveObjectStructureToLocal(r_object_structure* structure)
{
    // Null means the container's own structure, so the method always has something to save.
    r_object_structure* const target = structure ? structure : syncProject->objectStructure;
    target->saveToLocal();
    project->projectEntryModified();
}

void sync_controller::saveProjectOptionsToLocal()
{
    // In state LOCAL there is no server version to take over.
    if (syncProject->projectOptions->state != LOCAL)
        syncProject->projectOptions->saveToLocal();
}

void sync_controller::saveFileToLocal(r_file* file)
{
    if (!file || file->state == LOCAL)
        return;
    file->saveToLocal();
    // Failure is recognised by a non-empty lastError. Unlike in postFile(), workStopped is left
    // alone, so a failed local save does not hold back a publication. In the loops below each
    // failing file emits its own signal, and the stored error is that of the last one.
    if (!file->lastError.isEmpty()) {
        lastErrorCode = QStringLiteral("LOCAL_FILE_SAVE_FAILED");
        lastErrorMessage = file->lastError;
        emit requestFailed(lastErrorCode, lastErrorMessage);
    }
}

void sync_controller::saveAllPointsToLocal()
{
    // The mirror image of the upload loops: for NOT_EQ the server version now replaces the local
    // one, so the caller's choice of method decides which side wins.
    for (const syncState state : {REMOTE, NOT_EQ})
        for (r_base* record : r_project::_getRbaseBySyncState(&syncProject->points, state))
            savePointToLocal(static_cast<r_point*>(record));
}

void sync_controller::saveAllDevicesToLocal()
{
    for (const syncState state : {REMOTE, NOT_EQ})
        for (r_base* record : r_project::_getRbaseBySyncState(&syncProject->devices, state))
            saveDeviceToLocal(static_cast<r_device*>(record));
}

void sync_controller::saveAllScriptsToLocal()
{
    for (const syncState state : {REMOTE, NOT_EQ})
        for (r_base* record : r_project::_getRbaseBySyncState(&syncProject->scripts, state))
            saveFileToLocal(static_cast<r_file*>(record));
}

void sync_controller::saveAllDaemonConfigToLocal()
{
    for (const syncState state : {REMOTE, NOT_EQ})
        for (r_base* record : r_project::_getRbaseBySyncState(&syncProject->daemonConfigs, state))
            saveFileToLocal(static_cast<r_file*>(record));
}

// Runs to its end within the call and queues nothing, so no workFinished results from it.
void sync_controller::saveAll()
{
    saveAllDaemonConfigToLocal();
    saveAllScriptsToLocal();
    saveAllDevicesToLocal();
    saveAllPointsToLocal();
    syncProject->objectStructure->saveToLocal();
    saveProjectOptionsToLocal();
}

} // namespace kvrd::data::sync
