// Construction, the job queue and its file, the processing loop and the
// worker thread of the result sync service.
#include <kvrd/data/sync/result_sync_service.h>

#include "result_sync_paths.h"

#include <kvrd/data/project.h>
#include <kvrd/data/sync/result_transfer_client.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QNetworkReply>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace kvrd::data::sync {

namespace {

// Checked in bytes both before queue.json is written and before it is read, so _save() does not
// produce a file that _load() would refuse for its size.
constexpr qint64 queue_file_limit = 67108864;
// Applies when a job is added and lies 16777216 bytes below the file limit, which leaves room for
// queued jobs to grow as their state, stage and message change.
constexpr qint64 metadata_budget = 50331648;
constexpr int compaction_threshold = 255;

const QLatin1String completed_state("completed");

QString state(const QJsonValue& job)
{
    return job.toObject().value(QLatin1String("state")).toString();
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

result_sync_service::result_sync_service(kvrd::data::project* project, QObject* parent)
    : result_sync_service(project, parent, false)
{
}

result_sync_service::result_sync_service(kvrd::data::project* project, QObject* parent, bool countsOnly)
    : QObject(parent), _project(project), _network(this), _countsOnly(countsOnly)
{
    if (project) {
        _server = result_sync_paths::serverUrl(project->syncURL);
        _projectUuid = project->projectUUID.toString();
        const QDir directory(project->projectDir);
        _databasePath = directory.filePath(project->projectName + QStringLiteral("_local_storage.sqlite"));
        _queueDirectory = directory.filePath(QStringLiteral(".result-sync/") +
                                             project->projectUUID.toString(QUuid::WithoutBraces));
    }
    _transfer = new result_transfer_client(this);

    // The address must be a plain http or https URL with a host. Embedded credentials, a query or
    // a fragment make the service unavailable.
    _available = project && _server.isValid() && !_server.host().isEmpty() && _server.userInfo().isEmpty() &&
                 !_server.hasQuery() && !_server.hasFragment() &&
                 (_server.scheme() == QLatin1String("http") || _server.scheme() == QLatin1String("https"));
    // A counts-only service needs none of this: it creates no queue directory, takes no lock and
    // reads no queue, so it can exist beside the service that owns the queue.
    if (!countsOnly) {
        if (!project || !QDir().mkpath(_queueDirectory))
            _available = false;
        _lock = std::make_unique<QLockFile>(QDir(_queueDirectory).filePath(QStringLiteral("queue.lock")));
        // Zero turns off expiry by age. The lock is held for the whole life of the service, far
        // beyond what QLockFile's default stale time is meant for.
        _lock->setStaleLockTime(0);
        if (!project || !_lock->tryLock(0))
            _available = false;
        // Reads the queue only once the lock is held. Loading can itself clear _available, so the
        // check for the failure message has to come after it.
        if (_available)
            _load();
    }
    if (!_available) {
        // Deferred to the event loop because nobody can be connected to failed() while the
        // constructor is still running.
        QTimer::singleShot(0, this, [this] {
            emit failed(tr("Results synchronization is unavailable: check the server URL, project directory "
                           "and another open manager."));
        });
    }
    connect(_transfer, &result_transfer_client::progress, this, &result_sync_service::_transferProgress);
    connect(_transfer, &result_transfer_client::failed, this, &result_sync_service::_transferFailed);
    connect(_transfer, &result_transfer_client::finished, this, &result_sync_service::_transferFinished);
}

result_sync_service::~result_sync_service()
{
    // The order matters: stop() raises the cancel flag and saves the queue while the lock is still
    // held. The worker must then be waited for, because it holds a pointer to the _cancel member.
    // This blocks until the running work returns.
    stop();
    if (_worker) {
        _worker->wait();
        delete _worker;
        _worker = nullptr;
    }
    _requestCountsRefresh();
    _lock.reset();
    _transfer->disconnect(this);
}

bool result_sync_service::isRunning() const
{
    // A cancelled worker still counts as running until its finished handler has cleared _worker,
    // so resume() and discard() do nothing during that time.
    return _processing || _loading || _worker || _transfer->isRunning() || _reply;
}

void result_sync_service::enqueueUpload(const QJsonObject& metadata, bool remove)
{
    _enqueue(QStringLiteral("upload"), metadata, remove);
}

void result_sync_service::enqueueDownload(const QJsonObject& metadata, bool remove)
{
    _enqueue(QStringLiteral("download"), metadata, remove);
}

void result_sync_service::enqueueDeleteLocal(const QJsonObject& metadata)
{
    _enqueue(QStringLiteral("delete_local"), metadata, false);
}

void result_sync_service::enqueueDeleteRemote(const QJsonObject& metadata)
{
    _enqueue(QStringLiteral("delete_remote"), metadata, false);
}

bool result_sync_service::_currentValid() const
{
    return _current >= 0 && _current < _jobs.size();
}

QJsonObject result_sync_service::_job() const
{
    return _currentValid() ? _jobs[_current].toObject() : QJsonObject();
}

void result_sync_service::_setJob(const QJsonObject& job)
{
    // _job() hands out a copy, so a change to a job takes effect only once it is stored back here.
    // Without a valid current job the call does nothing.
    if (_currentValid())
        _jobs[_current] = job;
}

QString result_sync_service::_directory(const QJsonObject& job) const
{
    return QDir(_queueDirectory).filePath(job.value(QLatin1String("id")).toString());
}

void result_sync_service::_enqueue(const QString& direction, const QJsonObject& metadata, bool remove)
{
    if (_countsOnly || !_available)
        return;
    // With 256 jobs in the list, the next request first drops the completed ones. This is refused
    // while the loop is processing, since _current is a position in _jobs and removing earlier
    // entries would make it point at another job.
    if (_jobs.size() > compaction_threshold) {
        QJsonArray kept;
        for (const QJsonValue& job : std::as_const(_jobs)) {
            if (state(job) != completed_state)
                kept.append(job);
        }
        if (_processing || kept.size() > compaction_threshold) {
            emit failed(tr("The transfer queue is full. Finish existing operations first."));
            return;
        }
        _jobs = kept;
        _current = -1;
    }
    const QJsonObject job{
        {QLatin1String("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QLatin1String("server"), _server.toString()},
        {QLatin1String("direction"), direction},
        {QLatin1String("metadata"), metadata},
        {QLatin1String("remove"), remove},
        {QLatin1String("state"), QStringLiteral("waiting")},
        {QLatin1String("stage"), tr("Waiting")},
    };
    const qint64 used = _jobsSize();
    const QByteArray record = compact(job);
    const qint64 added = record.size();
    // Reserves four times the record's size for later growth. With 50000000 bytes in use, a record
    // of 100000 bytes is refused, because 50400000 exceeds the budget.
    if (used + 4 * added > metadata_budget) {
        emit failed(
            tr("The transfer queue metadata limit has been reached. Remove completed operations first."));
        return;
    }
    // The queue file must read back: a record nested deeper than the JSON
    // reader takes (a server's result listed just within it) would make every
    // later service of the project unusable.
    if (QJsonDocument::fromJson("{\"jobs\":[" + record + "]}").isNull()) {
        emit failed(tr("The result metadata is nested too deeply for the transfer queue."));
        return;
    }
    _jobs.append(job);
    _notify();
}

bool result_sync_service::_save()
{
    if (_countsOnly)
        return true;
    if (!_available)
        return false;
    // The bytes of QJsonDocument's compact form of {"version", "project_uuid",
    // "jobs"}, whose members it writes in name order; unchanged records come
    // from the cache.
    const QByteArray tail = ",\"project_uuid\":\"" + _projectUuid.toLatin1() + "\",\"version\":1}";
    // The 8 counts the characters of {"jobs": before the array, while _jobsSize() covers the
    // brackets and commas. That call also refreshes _jobTexts, from which the loop below takes its
    // texts.
    const qint64 size = 8 + _jobsSize() + tail.size();
    if (size <= queue_file_limit) {
        QByteArray text;
        text.reserve(size);
        text += "{\"jobs\":[";
        for (qsizetype i = 0; i < _jobs.size(); ++i) {
            const QJsonObject job = _jobs[i].toObject();
            const auto cached = _jobTexts.constFind(job.value(QLatin1String("id")).toString());
            if (i > 0)
                text += ',';
            // The cache holds one text per id, so the comparison is needed: should two loaded jobs
            // share an id, the one that differs from the cached job is serialised afresh.
            text += cached != _jobTexts.cend() && cached->first == job ? cached->second : compact(job);
        }
        text += ']';
        text += tail;
        // Qt 6.4's commit() ignores a failed flush of buffered bytes (a full
        // disk or a file size limit) and would replace the queue with a
        // truncated one: the flush is checked first.
        QSaveFile file(QDir(_queueDirectory).filePath(QStringLiteral("queue.json")));
        if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush() &&
            file.commit())
            return true;
    }
    // Reached when the queue is too large or a write step failed. An uncommitted QSaveFile leaves
    // the previous queue.json in place. Clearing _available makes later saves return at once, so
    // the message is not repeated, and _stopping makes the finished handler of a live worker drop
    // its result.
    _processing = false;
    _loading = false;
    _cancel.store(true);
    _stopping = _worker != nullptr;
    _transfer->stop();
    _available = false;
    _dropRequest();
    _beginCounts(false);
    emit failed(tr("Cannot save the results transfer queue. Transfers have been stopped."));
    return false;
}

void result_sync_service::_load()
{
    QFile file(QDir(_queueDirectory).filePath(QStringLiteral("queue.json")));
    // No file means an empty queue, and the service stays available.
    if (!file.exists())
        return;
    // An unreadable, oversized, malformed or foreign queue disables the service instead of
    // starting an empty one. Since _save() refuses to write without _available, the existing file
    // is not overwritten.
    if (!file.open(QIODevice::ReadOnly) || file.size() > queue_file_limit) {
        _available = false;
        return;
    }
    QJsonParseError parse{};
    // The read is bounded as well, in case the file grows after the size check.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(queue_file_limit + 1), &parse);
    const QJsonObject root = document.object();
    if (parse.error != QJsonParseError::NoError || !document.isObject() ||
        root.value(QLatin1String("version")) != QJsonValue(1) ||
        root.value(QLatin1String("project_uuid")) != QJsonValue(_projectUuid) ||
        !root.value(QLatin1String("jobs")).isArray()) {
        _available = false;
        return;
    }
    for (const QJsonValue& value : root.value(QLatin1String("jobs")).toArray()) {
        QJsonObject job = value.toObject();
        // One bad id rejects the whole queue, because ids become the names of directories that
        // removeTree() deletes.
        if (!result_sync_paths::validJobId(job.value(QLatin1String("id")))) {
            _available = false;
            return;
        }
        // Jobs saved as waiting, running or error all come back as paused, so loading never starts
        // a transfer; that takes a call to resume().
        if (state(job) != completed_state)
            job.insert(QLatin1String("state"), QStringLiteral("paused"));
        _jobs.append(job);
    }
}

// Returns the byte length of the compact jobs array and serialises only jobs that changed since
// the last call. Two jobs of 300 and 200 bytes give 2 brackets + 1 comma + 500 = 503.
qint64 result_sync_service::_jobsSize()
{
    QHash<QString, std::pair<QJsonObject, QByteArray>> texts;
    texts.reserve(_jobs.size());
    qint64 size = 2 + std::max<qint64>(0, _jobs.size() - 1);
    for (const QJsonValue& value : std::as_const(_jobs)) {
        const QJsonObject job = value.toObject();
        const QString id = job.value(QLatin1String("id")).toString();
        auto cached = _jobTexts.constFind(id);
        if (cached == _jobTexts.cend() || cached->first != job)
            cached = _jobTexts.insert(id, {job, compact(job)});
        size += cached->second.size();
        texts.insert(id, *cached);
    }
    // The new map holds just the ids still in _jobs, so the swap drops the texts of removed jobs.
    _jobTexts.swap(texts);
    return size;
}

void result_sync_service::_notify()
{
    // The result is ignored and queueChanged() goes out even after a failed save. Callers that go
    // on to start work must therefore check _available afterwards.
    _save();
    emit queueChanged(_jobs);
}

void result_sync_service::resume()
{
    if (_countsOnly || !_available || isRunning())
        return;
    if (_project && result_sync_paths::serverUrl(_project->syncURL) == _server) {
        // A remembered overwrite answer lasts for one run; -1 stands for no answer yet.
        _overwriteChoice = -1;
        _processing = true;
        _next();
        return;
    }
    emit failed(tr("The project server changed. Reopen the manager; saved operations remain bound to their "
                   "original server."));
}

void result_sync_service::_next()
{
    if (!_processing)
        return;
    _current = -1;
    // Takes the first job that is not completed, so with the states completed, error, waiting the
    // failed one is retried before the waiting one.
    for (int i = 0; i < _jobs.size(); ++i) {
        if (state(_jobs[i]) != completed_state) {
            _current = i;
            break;
        }
    }
    if (_current < 0) {
        _processing = false;
        _notify();
        return;
    }
    QJsonObject job = _job();
    // Failing here ends the run, and the jobs behind this one wait too. The next resume() meets
    // the same job again until it is discarded or the service is opened for its server.
    if (QUrl(job.value(QLatin1String("server")).toString()) != _server) {
        _fail(
            tr("This operation belongs to a different sync server. Select the original server to continue."));
        return;
    }
    job.insert(QLatin1String("state"), QStringLiteral("running"));
    job.insert(QLatin1String("message"), QString());
    job.insert(QLatin1String("stage"), tr("Preparing"));
    _setJob(job);
    _notify();
    if (_available)
        _execute();
}

void result_sync_service::_finish(const QString& message)
{
    // The completed state is saved before the job's directory is removed. An interruption in
    // between leaves surplus files, not an unfinished job whose files are gone; after a failed
    // save the directory is kept.
    _beginCounts(false);
    QJsonObject job = _job();
    job.insert(QLatin1String("state"), QStringLiteral("completed"));
    job.insert(QLatin1String("stage"), tr("Completed"));
    job.insert(QLatin1String("message"), message);
    _setJob(job);
    _notify();
    if (_available && !result_sync_paths::removeTree(_directory(job)))
        emit failed(tr("The transfer completed, but its temporary files could not be removed."));
    // Going through the event loop keeps a run of short jobs from nesting calls ever deeper. If
    // stop() comes first, _next() sees _processing cleared and returns.
    QTimer::singleShot(0, this, [this] { _next(); });
}

void result_sync_service::_fail(const QString& message)
{
    // A failure while counts are loading belongs to the refresh, not to a job, so it only clears
    // the loading marks and leaves the queue as it is.
    if (_loading) {
        _loading = false;
        for (const char* key : {"local_loading", "remote_loading", "both_loading"})
            _counts.insert(QLatin1String(key), false);
        _publishCounts();
        emit failed(message);
        return;
    }
    if (_processing)
        _beginCounts(false);
    // One failed job ends the whole run; the jobs after it do not start until resume() is called.
    _processing = false;
    if (_currentValid()) {
        QJsonObject job = _job();
        job.insert(QLatin1String("state"), QStringLiteral("error"));
        job.insert(QLatin1String("stage"), tr("Waiting for retry"));
        job.insert(QLatin1String("message"), message);
        _setJob(job);
        _notify();
    }
    emit failed(message);
}

void result_sync_service::_dropRequest()
{
    if (!_reply)
        return;
    QNetworkReply* reply = _reply;
    // Cleared and disconnected before abort(), which emits finished() synchronously and would
    // otherwise re-enter this object's handlers. deleteLater() keeps the reply alive in case this
    // runs inside one of its signals.
    _reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void result_sync_service::stop()
{
    if (_processing)
        _beginCounts(false);
    _processing = false;
    _loading = false;
    _cancel.store(true);
    for (const char* key : {"local_loading", "remote_loading", "both_loading"})
        _counts.insert(QLatin1String(key), false);
    _publishCounts();
    // The worker is only asked to end, not waited for. _stopping tells its finished handler to
    // throw the result away.
    _stopping = _worker != nullptr;
    _transfer->stop();
    _dropRequest();
    // Between _finish() and the deferred _next(), _current still points at a completed job, which
    // must not be turned back into a paused one.
    if (_currentValid() && state(_jobs[_current]) != completed_state) {
        QJsonObject job = _job();
        job.insert(QLatin1String("state"), QStringLiteral("paused"));
        job.insert(QLatin1String("stage"), tr("Stopped"));
        _setJob(job);
    }
    _notify();
}

void result_sync_service::discard(const QString& id)
{
    if (_countsOnly || !_available || isRunning())
        return;
    for (int i = 0; i < _jobs.size(); ++i) {
        const QJsonObject job = _jobs[i].toObject();
        if (job.value(QLatin1String("id")).toString() != id)
            continue;
        _jobs.removeAt(i);
        // Removal shifts the positions behind it, so the old index can't be kept.
        _current = -1;
        // The files go only after the shorter queue is on disk. Otherwise a failed save would
        // leave a queued job without its directory.
        if (!_save())
            return;
        if (!result_sync_paths::removeTree(_directory(job)))
            emit failed(tr("The operation was removed, but its temporary files could not be removed."));
        emit queueChanged(_jobs);
        return;
    }
}

void result_sync_service::resolveConflict(bool overwrite, bool remember)
{
    if (!_currentValid() || !_processing)
        return;
    if (remember)
        _overwriteChoice = overwrite ? 1 : 0;
    if (!overwrite) {
        // A skipped job ends as completed, so the loop moves on and does not offer it again.
        _finish(tr("Skipped by user"));
        return;
    }
    QJsonObject job = _job();
    job.insert(QLatin1String("overwrite"), true);
    job.insert(QLatin1String("state"), QStringLiteral("running"));
    _setJob(job);
    _notify();
    if (_available)
        _transfer->download(_server, job.value(QLatin1String("metadata")).toObject(), _directory(job));
}

void result_sync_service::_work(Work work, Done done)
{
    // Only one worker may exist at a time. Resetting _cancel below while an earlier one was still
    // winding down would withdraw its cancel request.
    if (_worker) {
        _fail(tr("Another local result operation is still stopping."));
        return;
    }
    _cancel.store(false);
    // Shared by the thread and the handler. The worker writes it before finished() is emitted and
    // the handler reads it afterwards, so it needs no lock.
    auto result = std::make_shared<QJsonObject>();
    std::atomic<bool>* flag = &_cancel;
    _worker = QThread::create([work = std::move(work), flag, result] { *result = work(flag); });
    QThread* thread = _worker;
    // With this as context the handler runs in the service's own thread, so it can touch members
    // without locking. _worker is cleared before done() is called, which lets done() start the
    // next piece of work.
    connect(thread, &QThread::finished, this, [this, thread, result, done = std::move(done)] {
        if (_worker == thread)
            _worker = nullptr;
        thread->wait(); // past `finished`: returns at once
        thread->deleteLater();
        // After a stop or a failed save, done() is not called and the result is dropped. The queue
        // is saved and announced again, and a counts refresh is requested.
        if (_stopping || !_available) {
            _loading = false;
            _stopping = false;
            _notify();
            _requestCountsRefresh();
            return;
        }
        done(*result);
    });
    thread->start(QThread::InheritPriority);
}

} // namespace kvrd::data::sync
