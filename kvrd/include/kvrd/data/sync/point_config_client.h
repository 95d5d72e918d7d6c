#pragma once

#include <kvrd/kvrd_global.h>

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>

class QNetworkReply;

namespace kvrd::storage {
class local_storage;
}
namespace kvrd::data {
class project;
}

namespace kvrd::data::sync {

// A measuring point's link to the service that publishes its configuration.
//
// Protocol. GET <url>/getPointPublication?project_uuid&point_uuid answers 200
// with the head (project_uuid, point_uuid, revision, state, digest,
// snapshot_format_version) and "publication_utf8_base64", or 410 while the
// point has no publication. GET <url>/waitPointPublication?project_uuid&
// point_uuid&after_revision[&after_digest] is the long poll: 204 nothing
// changed, 409 or 200 with a changed head: fetch at once. Every answer is a
// JSON object with "success" true and "error" false. Redirects are never
// followed; failures retry after 5, 10, 20, 40, 60, 60 ... s by default.
//
// Work directory (absolute, bound to one project and point):
//   state/daemon-project_local_storage.sqlite  identity, applied head, kept publications
//   config/revisions/<revision>-<digest>/      one revision directory per publication
//   config/revisions/.prepare-XXXXXX/          a revision being written
//   records/<point uuid>/                      the point's recordings
// A revision directory holds exactly the publication's files ("scripts/...",
// "daemonConfigs/...") and the four files of the generated project
// "daemon-project". It is written into a temporary directory whose files
// and folders are flushed, then renamed into place, so it is either whole
// or absent. Symbolic links anywhere in the work directory are refused.
//
// Life of a revision: received and validated -> written -> stored in the
// database -> prepared (publicationPrepared(), polling pauses) -> committed
// by the owner (commitPrepared()) -> served as a generated project
// (loadAppliedProject()) -> pruned once no loaded project uses it.
//
// Downloaded code. The scripts and ".kvrlib" libraries of a publication are
// code that the point runs. Their integrity rests on the SHA-256 digest of the
// head, which comes over the same connection: authenticity rests on https
// with Qt's certificate checks, which are never relaxed. Plain http is
// accepted as the service may speak it; anyone on that network path can then
// publish code to the point.
//
// Good answers chain the next request at once, with no delay: a service that
// answers every wait with 409 is asked again as fast as it answers. A
// prepared revision that cannot be committed (a recording not finalised)
// keeps polling paused until it is committed or the client is made anew.
//
// A client whose initialize() failed stays inert: start() does nothing, and
// commitPrepared(), loadAppliedProject() and appliedPointOptions() fail with
// the initialize() message. No lock guards a work directory: one client per
// directory is the owner's duty. The client belongs to its thread.
class KVRD_EXPORT point_config_client : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maxPublicationBytes = 16777216;
    static constexpr qint64 maxBase64Bytes = 22369624;
    static constexpr qint64 maxAnswerBytes = 22435160;
    static constexpr int pingTimeoutMs = 15000;

    explicit point_config_client(QObject* parent = nullptr);
    ~point_config_client() override;

    // Request timeout, first retry delay and their upper bound, in ms; each
    // at least 1000, the bound at least the first delay.
    void configureTimeouts(int requestTimeoutMs, int retryDelayMs, int maxRetryDelayMs);
    // Binds the work directory to the project and point, opens its database
    // and checks the applied revision. One call per object.
    bool initialize(const QString& workDir, const QUuid& projectUuid, const QUuid& pointUuid,
                    QString* error = nullptr);
    void start(const QString& url);
    void stop();
    // "state" (stopped, error, connecting, retrying, waiting_publication,
    // connected), "lastSuccessMs" (number or null), "lastError", "inFlight".
    QJsonObject panelStatus() const;

    // Probes <url>/ping of the configuration URL and of the point's service
    // URLs and logs each outcome; the objects it creates are children of
    // parent. The client's own probes go through its own network manager.
    static void pingUrls(QObject* parent, const QString& configUrl, const QJsonObject& pointOptions);

    bool commitPrepared(QString* error = nullptr);
    // The applied configuration as a project owned by the caller; null with an
    // empty error when nothing or a deleted publication is applied. The ready
    // flag tells whether the point may run it.
    kvrd::data::project* loadAppliedProject(QString* error = nullptr, bool* ready = nullptr);
    // The applied point options as published.
    QJsonObject appliedPointOptions(QString* error = nullptr);
    QString appliedState() const;
    QString appliedDigest() const;
    QString appliedRevision() const;
    QString preparedRevision() const;

signals:
    void publicationPrepared();
    void diagnostic(const QString& message);

private:
    friend class point_config_client_test_access;

    void _onTimer();
    void _request(bool immediate);
    void _answer(QNetworkReply* reply, bool immediate, const QByteArray& body);
    bool _takePublication(const QJsonObject& answer);
    void _retry(const QString& message);
    void _noteSyncResponse();
    void _log(const QString& message);
    void _releaseProject(const QString& directory);
    // The probes of pingUrls through `manager`, which is deleted after the
    // last of them when `owned`.
    static void _probe(QNetworkAccessManager* manager, bool owned, const QString& configUrl,
                       const QJsonObject& pointOptions);

    QString _revisionDirectory(const QJsonObject& head) const;
    bool _validate(const QJsonObject& head, const QByteArray& bytes, QMap<QString, QByteArray>& files,
                   QString& error) const;
    bool _checkFiles(const QJsonObject& head, const QMap<QString, QByteArray>& files, QString& error) const;
    // Reads the head's stored publication and checks it and its directory.
    bool _verifyStored(const QJsonObject& head, QByteArray& bytes, QString& error) const;
    bool _materialize(const QJsonObject& head, const QMap<QString, QByteArray>& files, QString& error);
    void _pruneObsolete();

    QNetworkAccessManager _network;
    QPointer<QNetworkReply> _reply;
    QTimer _retryTimer;
    kvrd::storage::local_storage* _storage = nullptr;
    QString _workDir;
    QString _sourceProjectFileName;
    QUuid _projectUuid;
    QUuid _pointUuid;
    QUrl _url;
    QJsonObject _appliedHead;
    QJsonObject _preparedHead;
    QMap<QString, int> _inUse;
    bool _running = false;
    bool _appliedIntact = false;
    bool _waitingPublication = false;
    bool _connectionLost = false;
    qint64 _lastSuccessMs = 0;
    QString _lastError;
    int _requestTimeoutMs = 60000;
    int _initialRetryMs = 5000;
    int _maxRetryMs = 60000;
    int _retryMs = 5000;
    // Set when initialize() failed after creating the database object: the
    // client then refuses all work with this text.
    QString _initializeError;
};

} // namespace kvrd::data::sync
