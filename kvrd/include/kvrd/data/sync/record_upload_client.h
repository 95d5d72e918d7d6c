#pragma once

#include <kvrd/kvrd_global.h>

#include <QDateTime>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

class QCryptographicHash;
class QFile;
class QNetworkReply;
class QUrl;

namespace kvrd::data::sync {

// The HTTP client by which a measuring point delivers a finished recording to
// a delivery server, one job at a time: it posts the recording's metadata,
// uploads the WAV file where the transport asks for it, asks for a delivery's
// status, cancels a delivery, and computes the SHA-256 that names the file on
// the server.
//
// Transports: "MIGRATOR_SHARED" posts the metadata only; "HTTP_UPLOAD" posts
// the metadata, whose answer names an upload link, then uploads the file as
// the single part ("file", "record.wav", audio/wav) of a multipart body to
// <base>/uploadRecord/<link>. Endpoint URLs are the base URL's decoded path
// without trailing "/" followed by "/" and the endpoint name; the query stays
// and the fragment goes.
//
// An answer is valid only with HTTP 200, no network error, at most 65536
// bytes of body (a longer body is aborted while it arrives), a JSON object
// whose "error" is false and whose "success" is true (both JSON booleans);
// the metadata post of "HTTP_UPLOAD" also needs a string "link". Redirects
// are never followed: a 3xx is an ordinary failed answer.
//
// The protocol has no authentication and allows plain "http"; credentials in
// the URL are sent as the URL carries them but never appear in an error text.
//
// Jobs: send() or hashFile() returning true is followed by exactly one
// finished() or fileHashed() (or one uploadPrepared(), which the caller
// answers with continueUpload() or stop()); stop() abandons the job silently.
// Hashing reads 1 MiB per event-loop turn, so a long file never blocks the
// thread. The client belongs to its thread; there are no locks.
class KVRD_EXPORT record_upload_client : public QObject
{
    Q_OBJECT

public:
    enum Operation
    {
        Send = 0,
        Status = 1,
        Cancel = 2
    };

    explicit record_upload_client(QObject* parent = nullptr);
    ~record_upload_client() override;

    bool send(Operation operation, const QString& transport, const QString& deliveryUrl, bool daemonWork,
              const QJsonObject& payload, const QString& fileSha256, const QString& filePath,
              const QString& uploadLink);
    bool hashFile(const QString& path);
    void continueUpload(const QString& link);
    void stop();

    bool isBusy() const { return busy; }

    // The endpoint URL of a strictly parsed base URL; an invalid URL when the
    // base does not parse.
    static QUrl endpointUrl(const QString& baseUrl, const QString& endpoint);
    // An upload link is letters, digits and "_{}.-", and neither "." nor "..".
    static bool isValidLink(const QString& link);

signals:
    void fileHashed(QString sha256, QString error);
    void uploadPrepared(QString link);
    void finished(bool validResponse, int httpStatus, QJsonObject response, QString error);

private:
    void postJson(const QString& endpoint, const QJsonObject& body, bool preparing);
    void startUpload(const QString& link);
    void watch(QNetworkReply* request, qint64 limitMs, bool preparing);
    void answered(QNetworkReply* request, bool preparing);
    void hashStep();
    void endHashing();
    void endJob(bool valid, int status, const QJsonObject& answer, const QString& error);

    QNetworkAccessManager network;
    QPointer<QNetworkReply> reply;
    bool busy = false;
    QString deliveryUrl;
    QString filePath;
    QString fileSha256;
    QJsonObject payload;
    QFile* hashFileHandle = nullptr;
    QCryptographicHash* hasher = nullptr;
    qint64 expectedSize = 0;
    QDateTime expectedModified;
    // Bumped by every job end and stop: a scheduled hash step of an older
    // job finds a different value and does nothing.
    quint64 generation = 0;
};

} // namespace kvrd::data::sync
