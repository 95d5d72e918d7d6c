#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>

class QNetworkReply;

namespace kvrd::data {
class project;
}

namespace kvrd::data::sync {

// Asks the earlier delivery destinations what became of the recordings that a
// project identity repair holds in quarantine, and records each trustworthy
// answer in the project database.
//
// Every 60 s (and once right after construction) it collects, point by point
// in ascending UUID order, the queue entries that are quarantined, not yet
// confirmed, carry an http(s) `delivery_url` with a host and no fragment, and
// a lower-case SHA-256. It then posts the entry's first delivery payload plus
// "file_sha256" to <delivery_url path without trailing "/">/getRecordDeliveryStatus,
// one request at a time, and acts only on a 200 answer of at most 64 KiB that
// is a JSON object with "success" true, "error" false, a "status" of
// "COMMITTED", "RETAINED_OUT" or "FENCED" and safety flags that agree with it
// ("source_delete_safe" for the first two, "destination_change_safe" for the
// last, both JSON booleans). The database then confirms the delivery or
// releases the recording under the repaired identity; anything else is
// simply asked again at a later scan. Redirects are not followed; a request
// unanswered after 40 s is aborted. Plain http is allowed, as the destinations
// speak it: the answer is then only as trustworthy as the network path.
//
// The project is borrowed and must outlive this object. Everything runs in
// the thread that created it; there are no locks.
class KVRD_EXPORT identity_delivery_recovery : public QObject
{
    Q_OBJECT

public:
    static constexpr int scanIntervalMs = 60000;
    static constexpr int answerTimeoutMs = 40000;
    static constexpr qint64 maxAnswerBytes = 65536;

    identity_delivery_recovery(kvrd::data::project* project, QObject* parent);
    // Drops a reply still in flight before the members go, so that no reply
    // handler runs on a half-destroyed object.
    ~identity_delivery_recovery() override;

    // Refills the pending list and asks about its first entry; nothing while
    // a request is in flight or entries are still pending.
    void scan();
    // Asks about the first pending entry; nothing while a request is in
    // flight or when nothing is pending.
    void next();

private:
    void answered(QNetworkReply* reply, const QString& pointUuid, const QJsonObject& entry);

    kvrd::data::project* _project;
    QNetworkAccessManager _network;
    QTimer _scanTimer;
    QPointer<QNetworkReply> _reply;
    QList<QPair<QString, QJsonObject>> _pending;
};

} // namespace kvrd::data::sync
