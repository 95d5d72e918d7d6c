#pragma once

#include <kvrd/kvrd_global.h>

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class QLockFile;
class QNetworkReply;
class QThread;

namespace kvrd::data {
class project;
}

namespace kvrd::data::sync {

class result_transfer_client;

// Moves diagnostic results between one project's database and its results
// server (the project's syncURL).
//
// Queue. Jobs (upload, download, delete_local, delete_remote) are kept in
// "queue.json" under projectDir + ".result-sync/" + the project UUID, behind
// "queue.lock", which a service that is not counts-only holds for its whole
// life; the file is rewritten atomically on every change and survives
// restarts, unfinished jobs coming back "paused". `resume` runs the jobs one
// at a time in queue order until none is left, one fails or `stop` comes.
// Each job has its own directory beside the queue file for the files it
// exports, uploads or downloads.
//
// Listings. `refresh` reads the local listing for a filter, pages through
// the server's matching results, then through every server result of the
// project, matches both inventories and marks the rows with "sync_state".
// A pass that would take more than a million rows (each page counting at
// least one) fails the refresh, so a server that pages without end cannot.
// The counts of local-only, remote-only and shared results per point and
// category are published as dynamic properties of the project object
// ("kvrdResultCounts" and its revision, "kvrdResultInventoryRefresh",
// "kvrdResultInventoryReady"), shared by every service of the project.
//
// Threads. Every member runs on the owner's thread; each database step runs
// on one worker thread at a time, created per step, which shares only the
// cancel flag with the service. Failures are reported by `failed(text)`;
// nothing is thrown. A service that cannot take the lock, or whose server URL
// or queue file is invalid, is unusable and says so on the next event-loop
// turn.
class KVRD_EXPORT result_sync_service : public QObject
{
    Q_OBJECT

public:
    result_sync_service(kvrd::data::project* project, QObject* parent, bool countsOnly);
    result_sync_service(kvrd::data::project* project, QObject* parent);
    ~result_sync_service() override;

    bool isRunning() const;
    void enqueueUpload(const QJsonObject& metadata, bool remove);
    void enqueueDownload(const QJsonObject& metadata, bool remove);
    void enqueueDeleteLocal(const QJsonObject& metadata);
    void enqueueDeleteRemote(const QJsonObject& metadata);
    void resume();
    void stop();
    void discard(const QString& id);
    void resolveConflict(bool overwrite, bool remember);
    void refresh(const QJsonObject& filter);
    void refreshCounts();

signals:
    void listingsReady(QJsonArray local, QJsonArray remote);
    void queueChanged(QJsonArray queue);
    void progress(QString operationId, qint64 done, qint64 total, QString stage);
    void failed(QString message);
    void overwriteRequested(QJsonObject local, QJsonObject remote);
    void localResultsChanged();

private:
    using Work = std::function<QJsonObject(std::atomic<bool>*)>;
    using Done = std::function<void(const QJsonObject&)>;

    // Queue and worker.
    QJsonObject _job() const;
    void _setJob(const QJsonObject& job);
    QString _directory(const QJsonObject& job) const;
    bool _save();
    void _load();
    void _notify();
    void _enqueue(const QString& direction, const QJsonObject& metadata, bool remove);
    void _next();
    void _finish(const QString& message);
    void _fail(const QString& message);
    void _work(Work work, Done done);
    void _dropRequest();
    bool _currentValid() const;
    // Compact JSON length of `_jobs`; refreshes the cache of record texts.
    qint64 _jobsSize();

    // Operations.
    void _execute();
    void _preparedUpload(const QJsonObject& exported);
    void _uploaded(const QJsonObject& receipt);
    void _prepareDownload();
    void _importDownload(const QJsonObject& downloaded);
    void _deleteRemote(const QJsonObject& record);
    // Removes the exported local version on the worker, then ends the job.
    void _removeLocal(const QJsonObject& snapshot);
    void _transferProgress(qint64 done, qint64 total, const QString& stage);
    void _transferFailed(const QString& code, const QString& message);
    void _transferFinished(const QJsonObject& object);

    // Server requests and listings.
    void _request(const QByteArray& method, const QString& path, const QJsonObject& query,
                  std::function<void(const QJsonObject&)> callback);
    void _listPage(const QString& after);
    void _countPage(const QString& after);

    // Counts.
    void _beginCounts(bool loading);
    void _publishCounts();
    void _requestCountsRefresh();
    void _compareInventory();

    QJsonObject _counts;
    QPointer<kvrd::data::project> _project;
    QUrl _server;
    QString _projectUuid;
    QString _databasePath;
    QString _queueDirectory;
    std::unique_ptr<QLockFile> _lock;
    QJsonArray _jobs;
    QJsonArray _localResults;
    QJsonArray _remoteResults;
    QJsonArray _localInventory;
    QJsonArray _remoteInventory;
    QJsonObject _filter;
    QSet<QString> _seenCursors;
    // Rows taken by the current pass, each page counting at least one.
    qsizetype _passRows = 0;
    QNetworkAccessManager _network;
    QPointer<QNetworkReply> _reply;
    result_transfer_client* _transfer = nullptr;
    QThread* _worker = nullptr;
    std::atomic<bool> _cancel{false};
    int _current = -1;
    bool _processing = false;
    bool _loading = false;
    bool _stopping = false;
    bool _available = true;
    int _overwriteChoice = -1;
    bool _countsOnly = false;
    quint64 _countsRevision = 0;
    // Compact JSON of each job record by id, reused while the record is
    // unchanged: a save rewrites the whole file but serialises only the
    // records that changed.
    QHash<QString, std::pair<QJsonObject, QByteArray>> _jobTexts;
};

} // namespace kvrd::data::sync
