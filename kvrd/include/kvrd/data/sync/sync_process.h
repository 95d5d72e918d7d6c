#pragma once

#include "kvrd/data/sync/sync_task.h"
#include "kvrd/kvrd_global.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

class QNetworkReply;

namespace kvrd::data::sync {

class r_project;

// One synchronisation operation: an ordered list of sync requests that run
// one after another, and the parsers that apply each successful reply to the
// records of the project's sync container. The creator fills `options`
// (the body of a POST, or the values of a GET's or DELETE's query), then
// calls start() once.
//
// A process ends exactly once, with processFinished(), serverFailed() or
// processCanceled(), whichever comes first; anything a request reports
// after that end is ignored. Each end schedules the process's deletion. A
// process that is never started (or whose type is unknown) stays until its
// parent deletes it, and cancel() before start() ends it as cancelled.
//
// Two flags in `options` change how the requests run: "sessionManaged" (the
// request reports its own cancellation and a monitoring "error" event for
// every failure) and "verifiedDownload" (RECEIVE_RECORD downloads into a
// save file checked against "expectedSize" and confirms the recording with
// r_record::saveToLocalChecked()). The sync controller sets neither; a caller
// sets them in a returned process's options before it starts.
//
// Lives in the thread of its container; nothing here locks.
class KVRD_EXPORT sync_process : public QObject
{
    Q_OBJECT

public:
    enum processType : int
    {
        GET_PROJECT_INFO = 1,
        POST_PROJECT_INFO = 101,
        SEND_PROJECT_INFO = 102,
        POST_POINT_INFO = 103,
        SEND_DEVICE_INFO = 104,
        SEND_OBJECT_STRUCTURE = 105,
        SEND_FILE = 106,
        POST_MIGRATOR_RECORD_META = 107,
        DROP_DEVICE_INFO = 202,
        DROP_POINT_INFO = 203,
        DROP_OBJECT_STRUCTURE = 204,
        DROP_FILE = 205,
        DROP_RECORD = 206,
        RECEIVE_RECORD = 500,
        SEND_RECORD = 501
    };
    Q_ENUM(processType)

    sync_process(processType type, kvrd::data::sync::r_project* project, QObject* parent);
    ~sync_process() override;

    // Creates the first request and runs the list; once only. An unknown
    // type does nothing.
    void start();
    // Cancels the running request (a session-managed one reports its own
    // cancellation) and ends the process as cancelled. Nothing after its end.
    void cancel();

    // Started and not ended yet.
    bool isRunning() const { return started && !ended; }
    // One of the three end signals has been emitted.
    bool hasEnded() const { return ended; }

    const processType type;
    // Requests still to run, in run order; children of the process.
    QList<sync_task*> tasks;
    kvrd::data::sync::r_project* syncProject;
    QJsonObject options;
    sync_task* currentTask = nullptr;

signals:
    void requestFailed(QString code, QString message);
    void serverFailed();
    void processFinished(kvrd::data::sync::sync_process::processType type);
    void monitoring(QJsonObject event);
    void processCanceled();

private:
    enum class ending
    {
        finished,
        failed,
        canceled
    };

    void _startNext();
    void handleReply(QNetworkReply* reply, sync_task::taskType kind, const QJsonObject& taskOptions);
    void verifiedDownload(QNetworkReply* reply, const QJsonObject& taskOptions, int status);
    // Emits the end signal unless the process has ended already, and
    // schedules the deletion.
    void end(ending how);

    void _getProjectInfoParser(QNetworkReply* reply, sync_task::taskType kind, const QJsonObject& taskOptions,
                               int status);
    void _createProjectParser(QNetworkReply* reply, sync_task::taskType kind, const QJsonObject& taskOptions,
                              int status);
    void _pointProcessesParser(QNetworkReply* reply, sync_task::taskType kind, const QJsonObject& taskOptions,
                               int status);
    void _deviceProcessesParser(QNetworkReply* reply, sync_task::taskType kind,
                                const QJsonObject& taskOptions, int status);
    void _objectStructureParser(QNetworkReply* reply, sync_task::taskType kind,
                                const QJsonObject& taskOptions, int status);
    void _fileProcessesParser(QNetworkReply* reply, sync_task::taskType kind, const QJsonObject& taskOptions,
                              int status);
    void _getRecordProcessesParser(QNetworkReply* reply, sync_task::taskType kind,
                                   const QJsonObject& taskOptions, int status);
    void _uploadRecordProcessesParser(QNetworkReply* reply, sync_task::taskType kind,
                                      const QJsonObject& taskOptions, int status);

    sync_task* newTask(sync_task::taskType kind, const QJsonObject& taskOptions);

    bool started = false;
    bool ended = false;
};

} // namespace kvrd::data::sync
