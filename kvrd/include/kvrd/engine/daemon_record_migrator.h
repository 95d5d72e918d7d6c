#pragma once

#include <kvrd/data/sync/record_upload_client.h>
#include <kvrd/kvrd_global.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

namespace kvrd::data {
class project;
}
namespace kvrd::data::pointModels {
class points_item;
}

namespace kvrd::engine {

// The record delivery queue of one measuring point. Every recording made
// while the queue is attached to the point's recorder is registered before
// its WAV is written ("recording"), completed when the file is finished
// ("pending"), fingerprinted, and delivered to the point's delivery server
// over "MIGRATOR_SHARED" or "HTTP_UPLOAD" (record_upload_client). The local
// WAV and ".info" are deleted only when the server answers that the source
// may be deleted, or by retention.
//
// Entries are rows of the project database's daemon_migration_queue, one
// compact JSON object per point and recording, written before the request
// that follows from them. An entry that was sent once ("attempts" >= 1) is
// never sent again before the server answered a status query, also after a
// crash. Failures are retried after 5, 10, 20, 40, then 60 s per send; an
// entry on hold ("delivery_hold") waits 60 s and never holds back later
// entries; "blocked" entries wait for something outside the queue;
// quarantined entries ("identity_quarantine") belong to the project
// database's identity repair and are never touched.
//
// The first tick after start() recovers interrupted recordings and adopts
// the point's recordings that have no entry; until both succeed the queue
// refuses new recordings, then ready() is emitted once. With the point's
// retention on, the queue keeps at most "RRDSize" entries: surplus entries
// never sent are erased, sent ones are cancelled at the server first.
//
// Every text the queue logs or stores in "last_error" has credentials
// stripped from the URLs it quotes; "delivery_url" is never logged.
//
// Threads: the queue, its client, the recorder and the project share one
// thread, and the queue uses the project database's own connection.
class KVRD_EXPORT daemon_record_migrator : public QObject
{
    Q_OBJECT

public:
    // Neither pointer may be null; both must outlive the queue.
    daemon_record_migrator(kvrd::data::project* project, kvrd::data::pointModels::points_item* point,
                           QObject* parent = nullptr);
    ~daemon_record_migrator() override;

    void configureDelivery(bool daemonWork, const QString& daemonSyncUrl);
    QString destinationUrl() const;
    bool deliveryEnabled() const;
    void start();
    void stop();

    // For the recorder: false means the recording must not start.
    bool prepareRecord(const QString& recordUuid, const QString& relativeFile, const QJsonObject& payload);
    // False leaves the entry unchanged; the recorder may call again later.
    bool completeRecord(const QString& recordUuid, const QJsonObject& payload);
    void abandonRecord(const QString& recordUuid, const QString& message);

    // {"pending": n, "failed": n}, both null when the queue cannot be read.
    QJsonObject panelStatus() const;

    // The absolute WAV path of an entry, empty when its "relative_file" is
    // not a ".wav" directly in records/{point}/ of the project or the file is
    // not safe to read, send or delete.
    QString path(const QJsonObject& entry) const;
    bool sameDestination(const QJsonObject& entry) const;

    // One pass over the queue: start-up until it succeeded, retention, then
    // every entry that is due. The timer runs it every second while running.
    void tick();

signals:
    void ready();

private:
    using Operation = kvrd::data::sync::record_upload_client::Operation;

    void send(QJsonObject entry, bool cancel);
    void request(QJsonObject entry, Operation operation);
    void hashed(const QString& sha256, const QString& error);
    void linked(const QString& link);
    void completed(bool validResponse, int httpStatus, const QJsonObject& response, const QString& error);
    void retry(QJsonObject entry, const QString& message, bool block);
    bool erase(QJsonObject entry);
    bool trim(int reserve);
    bool recover();
    bool adoptLocalRecords();
    bool assignDestination(QJsonObject& entry) const;
    // The payload names this project, this point, the entry's recording and
    // the file name of the entry's WAV path.
    bool identityMatches(const QJsonObject& payload, const QJsonObject& entry, const QString& file) const;
    bool load(QJsonArray& entries) const;
    bool save(const QJsonObject& entry);
    void report(const QString& text) const;
    QString pointText() const;

    kvrd::data::project* project;
    kvrd::data::pointModels::points_item* point;
    kvrd::data::sync::record_upload_client* client;
    QTimer timer;
    QString activeRecordUuid;
    QString daemonSyncUrl;
    QJsonObject activeEntry;
    Operation activeOperation = kvrd::data::sync::record_upload_client::Send;
    bool running = false;
    bool startupDone = false;
    bool daemonWork = false;
};

// The recorder's WAV header with consistent sizes: "RIFF", "WAVE", "JUNK",
// "ds64" with the RIFF size (file size - 8) and a data size (file size - 124,
// not 0, whole blocks), "fmt " with a block alignment not 0, "data" at 116.
// A file cut off before its sizes were written fails.
KVRD_EXPORT bool completeWav(const QString& path);

} // namespace kvrd::engine
