#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class QFile;
class QNetworkAccessManager;
class QSaveFile;

namespace kvrd::data {
class project;
}

namespace kvrd::data::sync {

class r_project;

// One HTTP request of the project synchronisation protocol: reads, sends or
// deletes one project item, or moves one recording file. The creator fills
// `options` after construction, connects, and calls start() once; the
// request reports exactly one of taskFinished(), serverFailed() (after
// requestFailed()) or taskFailed(), then deletes itself. A kind outside the
// protocol sends and reports nothing.
//
// A reply is judged by its HTTP status, its network error and the JSON
// envelope of its body ("success", "error", "code", "message"). A request
// that moves no data for its transfer timeout is aborted and reported as a
// timeout (network error 4); only cancel() counts as a cancellation, and a
// session-managed request also needs the cancel flag that cancel() sets.
//
// Recordings: UPLOAD_RECORD posts the point's file as one multipart part;
// DOWNLOAD_RECORD writes into the point's recordings folder, plainly or, with
// "verifiedDownload", checked against "expectedSize". Both modes write
// through a save file, so an existing recording is replaced only by a whole
// accepted download.
class KVRD_EXPORT sync_task : public QObject
{
    Q_OBJECT

public:
    enum taskType
    {
        GET_PROJECT_INFO = 1,
        GET_DEVICES = 2,
        GET_POINTS = 3,
        GET_OBJECT_STRUCTURE = 4,
        GET_FILES = 5,
        GET_RECORDS_META = 6,
        POST_PROJECT_INFO = 101,
        POST_DEVICE_INFO = 102,
        POST_POINT_INFO = 103,
        POST_OBJECT_STRUCTURE = 104,
        POST_FILE = 105,
        POST_RECORD_META = 106,
        POST_MIGRATOR_RECORD_META = 107,
        DROP_DEVICE_INFO = 202,
        DROP_POINT_INFO = 203,
        DROP_OBJECT_STRUCTURE = 204,
        DROP_FILE = 205,
        DROP_RECORD = 206,
        DOWNLOAD_RECORD = 301,
        UPLOAD_RECORD = 302
    };
    Q_ENUM(taskType)

    // Transfer timeouts (no data moving) and the envelope's reading limit.
    static constexpr int requestTimeoutMs = 60000;
    static constexpr int transferUnlimitedMs = 2147483647;
    static constexpr qint64 envelopeBytes = 1048576;

    sync_task(taskType type, kvrd::data::sync::r_project* syncProject, QObject* parent);
    ~sync_task() override;

    void start();
    void cancel();

    // Whether a failed reply is worth retrying.
    static bool sessionRetryable(QNetworkReply::NetworkError error, int httpStatus);
    // A recording's file name: not empty, not "." or "..", no "/" or "\".
    static bool isPlainFileName(const QString& name);
    // The value of a multipart "filename" parameter: '"', CR and LF
    // percent-encoded, everything else as it is.
    static QString multipartFileName(const QString& name);

    const taskType type;
    kvrd::data::project* project;
    kvrd::data::sync::r_project* syncProject;
    QNetworkAccessManager* network;
    QJsonObject options;
    QNetworkReply* reply = nullptr;
    qint64 receivedTotal = 0;
    QSaveFile* downloadFile = nullptr;
    QFile* uploadFile = nullptr;

signals:
    void requestFailed(QString code, QString message);
    void taskFinished(QNetworkReply* reply, kvrd::data::sync::sync_task::taskType type, QJsonObject options);
    void serverFailed();
    void monitoring(QJsonObject event);
    void taskFailed();

private:
    void _uploadRecord();
    void _downloadRecord();
    void _verifiedDownload();
    void _wrapReply();
    void handleReply();
    void refuseLater(const QString& code, const QString& message, bool errorEvent);
    void failTask(const QString& log);
    QString pointFolder(const QString& pointUuid) const;

    // Plain download: the first local write failure and the head of a body
    // answered with another status than 200 (read for its envelope only).
    QString writeError;
    QByteArray refusedHead;
    // cancel() came before any reply: start() sends and reports nothing.
    bool cancelRequested = false;
};

} // namespace kvrd::data::sync
