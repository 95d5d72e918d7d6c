#pragma once

#include "kvrd/data/sync/sync_process.h"
#include "kvrd/kvrd_global.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QNetworkReply;

namespace kvrd::data {
class project;
}
namespace kvrd::data::pointModels {
class points_item;
}
namespace kvrd::data::recordModels {
class records_item;
}

namespace kvrd::data::sync {

class point_publication_client;
class r_device;
class r_file;
class r_object_structure;
class r_point;
class r_project;
class r_record;

// Drives the synchronisation of one open project (borrowed) with its
// synchronisation server. Owns the project's sync container, turns every
// operation into sync processes and runs them strictly one at a time; when
// the queue has run empty after work that changed the server it publishes
// the point configurations (with `publishAfterSync` set), then runs a
// requested record inventory, then emits workFinished().
//
// The queue holds guarded pointers: a process that its caller cancels or
// deletes while it waits is dropped and never started. Only the end of the
// process that the controller started moves it on, once.
//
// The controller never sets the "sessionManaged" or "verifiedDownload"
// flags, so its downloads are plain and their recordings are stored with the
// unchecked save. A caller may set either flag in the options of a process
// that uploadRecord(), downloadRecord() or dropRecord() returned, before it
// starts (while it waits in the queue behind other work).
//
// Operations that take a record or a recording refuse null (and an upload
// for a point that only the server has) with a warning: they queue nothing
// and return null.
//
// Lives in the thread of the project; nothing here locks.
class KVRD_EXPORT sync_controller : public QObject
{
    Q_OBJECT

public:
    // The time after which an inventory request or a migrator payload is
    // aborted.
    static constexpr int directRequestTimeoutMs = 30000;

    sync_controller(kvrd::data::project* project, QObject* parent);
    ~sync_controller() override;

    // The sync container, for views of its records.
    const r_project* container() const { return syncProject; }
    // Nothing runs and nothing waits.
    bool isIdle() const { return idle == 1 && queue.isEmpty(); }
    QString lastError() const { return lastErrorCode; }
    QString lastErrorText() const { return lastErrorMessage; }

    // Queued work.
    void getProjectInfo();
    void postProjectInfo();
    void postPoint(r_point* point);
    void postDevice(r_device* device);
    void postObjectStructure(r_object_structure* structure);
    void postFile(r_file* file);
    void uploadAllPoints();
    void uploadAllDevices();
    void uploadAllScripts();
    void uploadAllDaemonConfigs();
    void uploadAll();
    void dropDeviceFromServer(r_device* device);
    void dropPointFromServer(r_point* point);
    void dropObjectStructureFromServer(r_object_structure* structure);
    void dropFileFromServer(r_file* file);
    void dropAllDevicesFromServer();
    void dropAllPointsFromServer();
    void dropAllScriptsFromServer();
    void dropAllDaemonConfigsFromServer();
    void dropAllFromServer();
    // The returned process is valid until its end signal, or until a server
    // failure of earlier work discards it; hold it through a QPointer.
    sync_process* uploadRecord(r_point* point, r_record* record);
    sync_process* downloadRecord(r_point* point, r_record* record);
    sync_process* dropRecord(r_point* point, r_record* record);

    // Asks the server which recordings it holds, point by point, and lets
    // every point record reconcile with its list, all or nothing; runs once
    // the queued work (and a due publication) has ended.
    void refreshRecordInventory();
    // Announces a recording to its point's migrator, through the queue.
    sync_process* postMigratorRecordMeta(kvrd::data::pointModels::points_item* point,
                                         kvrd::data::recordModels::records_item* recording);
    // Posts `payload` to the migrator of its "point_uuid" at once, outside
    // the queue: "/cancelMigratorRecordMeta" when `cancel`, otherwise
    // "/postMigratorRecordMeta". Null for an unknown point or a migrator URL
    // that is invalid or neither http nor https. The caller reads and
    // deletes the reply.
    QNetworkReply* sendMigratorPayload(const QJsonObject& payload, bool cancel);

    // Server versions into the project, at once.
    void savePointToLocal(r_point* point);
    void saveDeviceToLocal(r_device* device);
    void saveObjectStructureToLocal(r_object_structure* structure);
    void saveProjectOptionsToLocal();
    void saveFileToLocal(r_file* file);
    void saveAllPointsToLocal();
    void saveAllDevicesToLocal();
    void saveAllScriptsToLocal();
    void saveAllDaemonConfigToLocal();
    void saveAll();

    // Publishes again after a failed, refused or incomplete publication,
    // when `publishAfterSync` is set and nothing runs or waits.
    void retryConfigurationPublication();

    // Publish the point configurations when work that changed the server
    // ends. The tool sets it; the controller only reads it.
    bool publishAfterSync = false;

signals:
    void serverFailed();
    void processFinished(kvrd::data::sync::sync_process::processType type);
    void workFinished();
    void monitoring(QJsonObject event);
    void requestFailed(QString code, QString message);
    void publicationStarted();
    void publicationFinished(QJsonObject result);
    void publicationWarning(QString message);
    void publicationFailed(QString code, QString message);
    void recordInventoryFinished(bool success);

private:
    void _startNext();
    void _publishConfiguration();
    void _readNextRecordInventory();
    void _finishRecordInventory(bool success);
    void startRecordInventory();
    void inventoryReply(QNetworkReply* reply, const QString& pointUuid, bool projectCheck);

    // Queues a process of `type` with `options` and moves the work on.
    sync_process* enqueue(sync_process::processType type, const QJsonObject& options);
    // Connects the process's signals and starts it.
    void run(sync_process* process);
    void processEnded();
    QString projectUuidText() const;

    int idle = 1;
    r_project* syncProject;
    kvrd::data::project* project;
    QList<QPointer<sync_process>> queue;
    point_publication_client* publicationClient;
    bool changesSent = false;
    bool workStopped = false;
    bool lastPublicationFailed = false;
    QString lastErrorCode;
    QString lastErrorMessage;
    bool inventoryRequested = false;
    bool inventoryProjectCheck = false;
    QString inventorySyncUrl;
    QStringList inventoryPointUuids;
    QMap<QString, QJsonArray> inventoryRecords;
    QMap<QString, QPointer<r_point>> inventoryPoints;
    // The process that the controller started and that has not ended.
    QPointer<sync_process> running;
};

} // namespace kvrd::data::sync
