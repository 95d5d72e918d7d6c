#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

class QNetworkReply;

namespace kvrd::data::sync {

// Asks the synchronisation server to publish the project's point
// configurations for the point runtimes. A publication first asks for the
// server's capabilities; a server without the publication interface (404 on
// the capabilities) is checked with a ping and reported as unsupported. The
// publication answer is validated point by point before it is handed on.
//
// Every publish() that is not dropped (a publish while busy is ignored)
// reports exactly one of finished(), unsupported() or failed(). Redirects are
// never followed; each request is limited to 120 s in total, 60 s without
// data moving and 16 MiB of answer. The client belongs to its thread.
class KVRD_EXPORT point_publication_client : public QObject
{
    Q_OBJECT

public:
    enum Operation
    {
        CAPABILITIES = 0,
        PING = 1,
        PUBLISH = 2
    };

    static constexpr int totalTimeoutMs = 120000;
    static constexpr int transferTimeoutMs = 60000;
    static constexpr qint64 maxAnswerBytes = 16777216;

    explicit point_publication_client(QObject* parent = nullptr);

    void publish(const QString& url, const QUuid& projectUuid);
    bool isBusy() const { return busy; }

    // True when a publication answer passes the per-point validation.
    static bool isConsistent(const QJsonObject& answer);

signals:
    void finished(QJsonObject result);
    void unsupported(QString message);
    void failed(QString code, QString message);

private:
    void _request(Operation operation);
    void _fail(const QString& code, const QString& message);
    void handleAnswer(QNetworkReply* reply, Operation operation);

    QNetworkAccessManager network;
    QUrl url;
    QUuid projectUuid;
    bool busy = false;
};

} // namespace kvrd::data::sync
