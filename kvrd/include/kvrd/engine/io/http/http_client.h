#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonValue>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace kvrd::engine::io::http {

// HTTP client of a point script: posts JSON and forgets it. The body is the
// value as indented JSON for an object or an array and empty otherwise, with
// "Content-Type: application/json"; a post gives up after 5 s and redirects
// are not followed. The reply is never read and is deleted when it finishes.
//
// Threads: sendPostRequest runs in the client's thread (the point engine
// queues it there).
class KVRD_EXPORT http_client : public QObject
{
    Q_OBJECT

public:
    explicit http_client(QObject* parent = nullptr);
    ~http_client() override;

    static constexpr int transferTimeoutMs = 5000;

public slots:
    void sendPostRequest(QString url, QJsonValue json);

private:
    QNetworkAccessManager* _manager;
};

} // namespace kvrd::engine::io::http
