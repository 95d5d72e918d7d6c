#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace kvrd::data::sync {

// Moves the two files of one result ("result.json" and "debug.json") between
// a transfer directory and the results server, one transfer at a time.
//
// An upload creates the upload on the server, sends the 8 MiB blocks that the
// server's status still asks for, commits and checks the receipt. A download
// fetches the server's metadata, then each file by HTTP range into a ".part"
// file that only grows (the content identity is confirmed by If-Match and
// ETag), verifies it by size and SHA-256 on a worker thread and moves it to
// its final name. Retryable failures are retried three times with back-off;
// a stall (60 s without progress) or the per-request deadline aborts a reply.
//
// Every outcome ends with exactly one of `finished` or `failed`, emitted after
// the client has stopped; `stop` and the destructor end a transfer silently.
// Requests never carry the server URL's user information. Used from the
// owning thread only.
class KVRD_EXPORT result_transfer_client : public QObject
{
    Q_OBJECT

public:
    explicit result_transfer_client(QObject* parent = nullptr);
    ~result_transfer_client() override;

    void upload(const QUrl& server, const QJsonObject& manifest, const QString& directory);
    void download(const QUrl& server, const QJsonObject& metadata, const QString& directory);
    void stop();
    bool isRunning() const;

signals:
    void progress(qint64 done, qint64 total, QString stage);
    void finished(QJsonObject metadataOrReceipt);
    void failed(QString code, QString message);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kvrd::data::sync
