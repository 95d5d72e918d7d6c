/*
 * Carries out one HTTP request of the synchronization and reports the outcome through signals.
 * start() checks the project and the options, then sends a request from the route table or hands
 * over to the upload or download method. Replies passed to _wrapReply() end in handleReply(),
 * which tells cancelled, failed and finished apart; a verified download has handlers of its own.
 * Two watchers add an idle timeout and monitoring events. The reply member marks the request in
 * progress, and the task deletes itself after its outcome, so it must be created on the heap.
 */
#include <kvrd/data/sync/sync_task.h>

#include "sync_record_support.h"
#include "sync_time_scale.h"
#include "url_redactor.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/sync/r_project.h>
#include <kvrd/storage/local_storage.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace kvrd::data::sync {

namespace support = record_support;

namespace {

// Dynamic properties of a reply: watchTransfer() sets them, and errorOf(), errorTextOf() and
// watchReply() read them.
const char timedOutProperty[] = "syncTransferTimedOut";
const char timeoutProperty[] = "syncTransferTimeoutMs";

const QString invalidUuidMessage = QStringLiteral(
    "Project UUID is missing or invalid. Reopen the project to repair its identity before retrying.");
const QString quarantineMessage =
    QStringLiteral("This record is retained locally because its previous delivery or project identity is "
                   "unresolved. Resolve its migration identity before sending it again.");

// Shared by the handlers that watchReply() connects to one reply. The highest counts seen so far
// tell real progress from a repeated signal.
struct ReplyState
{
    QElapsedTimer timer;
    qint64 maxUploaded = 0;
    qint64 maxDownloaded = 0;
    bool done = false;
};

// State of one verified download, shared by its handlers, so the file and the counters live as
// long as a handler can still run.
struct DownloadState
{
    std::shared_ptr<QSaveFile> file;
    qint64 receivedTotal = 0;
    // Empty while all is well. The first failure is kept, since later steps run only while this is
    // empty.
    QString error;
};

// How a request kind becomes a method, a path and a query. POST kinds have no query here; start()
// sends their options as a JSON body.
struct route
{
    const char* method;
    const char* path;
    QStringList optionItems; // query items after "project_uuid", from the options
    bool projectUuid;        // "project_uuid" from the project
};

// Leaves out untouched when the result is false. Record upload and download have no entry, because
// start() sends them to their own methods before it looks here.
bool lookup(sync_task::taskType type, route& out)
{
    using T = sync_task;
    switch (type) {
    case T::GET_PROJECT_INFO:
        out = {"GET", "/getProjectInfo", {}, true};
        return true;
    case T::GET_DEVICES:
        out = {"GET", "/getDevices", {}, true};
        return true;
    case T::GET_POINTS:
        out = {"GET", "/getPoints", {}, true};
        return true;
    case T::GET_OBJECT_STRUCTURE:
        out = {"GET", "/getObjectStructure", {}, true};
        return true;
    case T::GET_FILES:
        out = {"GET", "/getFiles", {}, true};
        return true;
    case T::GET_RECORDS_META:
        out = {"GET", "/getRecordsMeta", {QStringLiteral("point_uuid")}, true};
        return true;
    case T::POST_PROJECT_INFO:
        out = {"POST", "/postProjectInfo", {}, false};
        return true;
    case T::POST_DEVICE_INFO:
        out = {"POST", "/postDeviceInfo", {}, false};
        return true;
    case T::POST_POINT_INFO:
        out = {"POST", "/postPointInfo", {}, false};
        return true;
    case T::POST_OBJECT_STRUCTURE:
        out = {"POST", "/postObjectStructure", {}, false};
        return true;
    case T::POST_FILE:
        out = {"POST", "/postFile", {}, false};
        return true;
    case T::POST_RECORD_META:
        out = {"POST", "/postRecordMeta", {}, false};
        return true;
    case T::POST_MIGRATOR_RECORD_META:
        out = {"POST", "/postMigratorRecordMeta", {}, false};
        return true;
    case T::DROP_DEVICE_INFO:
        out = {"DELETE", "/dropDeviceInfo", {QStringLiteral("device_uuid")}, true};
        return true;
    case T::DROP_POINT_INFO:
        out = {"DELETE", "/dropPointInfo", {QStringLiteral("point_uuid")}, true};
        return true;
    case T::DROP_OBJECT_STRUCTURE:
        out = {"DELETE", "/dropObjectStructure", {}, true};
        return true;
    case T::DROP_FILE:
        // All three from the options, the project's UUID included.
        out = {"DELETE",
               "/dropFile",
               {QStringLiteral("project_uuid"), QStringLiteral("file_name"), QStringLiteral("location")},
               false};
        return true;
    case T::DROP_RECORD:
        out = {"DELETE", "/dropRecord", {QStringLiteral("point_uuid"), QStringLiteral("record_uuid")}, true};
        return true;
    default:
        return false;
    }
}

// The kinds that change the server's configuration and must confirm it.
bool isConfirmedChange(sync_task::taskType type)
{
    switch (type) {
    case sync_task::POST_PROJECT_INFO:
    case sync_task::POST_DEVICE_INFO:
    case sync_task::POST_POINT_INFO:
    case sync_task::POST_OBJECT_STRUCTURE:
    case sync_task::POST_FILE:
    case sync_task::DROP_DEVICE_INFO:
    case sync_task::DROP_POINT_INFO:
    case sync_task::DROP_OBJECT_STRUCTURE:
    case sync_task::DROP_FILE:
        return true;
    default:
        return false;
    }
}

QString optionText(const QJsonObject& options, const QString& key)
{
    // Goes through QVariant so that a number is read as text too; an absent key gives an empty
    // string.
    return options.value(key).toVariant().toString();
}

QByteArray queryItem(const QString& key, const QString& value)
{
    // Encoding keeps a value from being taken for query syntax: "a&b" becomes "a%26b", and the
    // braces of a UUID are encoded as well.
    return key.toUtf8() + '=' + QUrl::toPercentEncoding(value);
}

int httpStatusOf(const QNetworkReply* reply)
{
    // Gives 0 when no HTTP answer arrived, because the attribute is invalid then.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The network error, with an expired transfer timeout as a timeout rather
// than the cancellation that the network layer reports for it.
QNetworkReply::NetworkError errorOf(const QNetworkReply* reply)
{
    if (reply->error() == QNetworkReply::OperationCanceledError && reply->property(timedOutProperty).toBool())
        return QNetworkReply::TimeoutError;
    return reply->error();
}

QString errorTextOf(const QNetworkReply* reply)
{
    // The reply's own text would speak only of a cancelled operation, so the idle time is named
    // instead.
    if (reply->property(timedOutProperty).toBool())
        return QStringLiteral("No data moved for %1 ms").arg(reply->property(timeoutProperty).toInt());
    // Qt's error text can quote the request URL, so it passes through the redactor before it
    // reaches an event.
    return url_redactor::redact(reply->errorString());
}

QString errorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

// Aborts the reply when no data moves for timeoutMs; every sign of activity
// restarts the wait.
void watchTransfer(QNetworkReply* reply, int timeoutMs)
{
    // watchReply() reads this for its requestTimeout event, so watchTransfer() has to be called
    // first on a reply.
    reply->setProperty(timeoutProperty, timeoutMs);
    // A child of the reply, so the timer goes when the reply goes.
    auto* idle = new QTimer(reply);
    idle->setSingleShot(true);
    // The timer runs on the scaled interval, while the property keeps the unscaled figure for the
    // reports.
    idle->setInterval(sync_time_scale::interval(timeoutMs));
    QObject::connect(idle, &QTimer::timeout, reply, [reply] {
        if (reply->isFinished())
            return;
        // Set before abort(), which emits finished at once; the handlers then already see a
        // timeout in errorOf().
        reply->setProperty(timedOutProperty, true);
        reply->abort();
    });
    const auto restart = [idle] {
        idle->start();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, idle, restart);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, restart);
    QObject::connect(reply, &QNetworkReply::uploadProgress, idle, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, idle, restart);
    QObject::connect(reply, &QNetworkReply::finished, idle, &QTimer::stop);
    idle->start();
}

// The monitoring handlers of one reply: activity, the finish event and its
// log line.
void watchReply(sync_task* task, QNetworkReply* reply, sync_task::taskType type)
{
    // Held by the handlers below, which run long after this function has returned.
    auto state = std::make_shared<ReplyState>();
    state->timer.start();
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QPointer<QNetworkReply> guard(reply);

    const auto activity = [task, guard, state, requestId] {
        if (!state->done && guard && !guard->isFinished())
            emit task->monitoring({{"event", "requestActivity"}, {"requestId", requestId}});
    };
    QObject::connect(reply, &QNetworkReply::readyRead, task, activity);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, task, activity);
    QObject::connect(reply, &QNetworkReply::uploadProgress, task, [state, activity](qint64 sent, qint64) {
        // Only a growing count is progress: 100, 100, 250 gives two events from this handler, not
        // three.
        if (sent > state->maxUploaded) {
            state->maxUploaded = sent;
            activity();
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, task,
                     [state, activity](qint64 received, qint64) {
                         if (received > state->maxDownloaded) {
                             state->maxDownloaded = received;
                             activity();
                         }
                     });
    // Connected before the handler that decides the outcome. Qt calls handlers in the order of
    // connection, so requestFinished goes out before taskFinished, taskFailed or serverFailed.
    QObject::connect(reply, &QNetworkReply::finished, task, [task, guard, state, requestId, type] {
        if (state->done || !guard)
            return;
        // Set before the event is emitted, so nothing a receiver does can produce a second one or
        // further activity events.
        state->done = true;
        const int status = httpStatusOf(guard);
        const int error = errorOf(guard);
        const qint64 elapsed = state->timer.elapsed();
        emit task->monitoring({{"event", "requestFinished"},
                               {"requestId", requestId},
                               {"httpStatus", status},
                               {"networkError", error},
                               {"elapsedMs", double(elapsed)}});
        support::debug(QStringLiteral("%1 [SYNC][sync_task] Network request finished [task: %2] [HTTP: %3] "
                                      "[network error: %4] [elapsed: %5 ms]")
                           .arg(support::now())
                           .arg(int(type))
                           .arg(status)
                           .arg(error)
                           .arg(elapsed));
    });
    // Announces the limit that applies to this request, not that it has expired. It gives
    // receivers the requestId before the first activity event.
    emit task->monitoring({{"event", "requestTimeout"},
                           {"requestId", requestId},
                           {"timeoutMs", reply->property(timeoutProperty).toInt()}});
}

} // namespace

// A null container leaves project null, which start() turns into a refusal.
sync_task::sync_task(taskType taskKind, r_project* container, QObject* parent)
    : QObject(parent), type(taskKind), project(container ? container->project : nullptr),
      syncProject(container), network(new QNetworkAccessManager(this))
{
}

sync_task::~sync_task()
{
    support::debug(QStringLiteral("%1 [SYNC][sync_task] sync_task::~sync_task()").arg(support::now()));
}

// The order of the tests matters. An HTTP status outranks the network error, because Qt sets an
// error for 4xx and 5xx answers as well: 404 is final, while 408, 429 and 503 may be tried again.
// Without a status the network error alone decides.
bool sync_task::sessionRetryable(QNetworkReply::NetworkError error, int httpStatus)
{
    // Callers sort out the cancels that were asked for beforehand, so one seen here came from
    // elsewhere.
    if (error == QNetworkReply::OperationCanceledError)
        return true;
    if (httpStatus >= 400 && httpStatus <= 499)
        return httpStatus == 408 || httpStatus == 429;
    if (httpStatus >= 500 && httpStatus <= 599)
        return true;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

// Keeps a name taken from the options inside the point's folder: "a.dat" passes, while "../a",
// "a\b" and ".." do not. Both separators are refused on each platform.
bool sync_task::isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// Encodes the characters that would end the quoted value or the header line; a quote inside a name
// becomes %22.
QString sync_task::multipartFileName(const QString& name)
{
    QString out = name;
    out.replace(QLatin1Char('"'), QLatin1String("%22"));
    out.replace(QLatin1Char('\r'), QLatin1String("%0D"));
    out.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    return out;
}

// Has no trailing slash, so callers add one, while projectDir must bring its own. QUuid normalises
// the text: a UUID without braces gets them, and unreadable text gives the null UUID, which is why
// callers look up the point first. project must not be null.
QString sync_task::pointFolder(const QString& pointUuid) const
{
    return project->projectDir + QStringLiteral("records/") + QUuid(pointUuid).toString(QUuid::WithBraces);
}

// Queued so that the signals come after start() has returned; sync_process still works with the
// task at that moment. If the task is deleted first, Qt drops the call.
void sync_task::refuseLater(const QString& code, const QString& message, bool errorEvent)
{
    QMetaObject::invokeMethod(
        this,
        [this, code, message, errorEvent] {
            if (errorEvent)
                emit monitoring({{"event", "error"}, {"message", message}, {"retryable", false}});
            emit requestFailed(code, message);
            emit serverFailed();
            deleteLater();
        },
        Qt::QueuedConnection);
}

// Emits directly, unlike refuseLater(), so taskFailed reaches the receivers while start() is still
// running.
void sync_task::failTask(const QString& log)
{
    support::debug(log);
    emit taskFailed();
    deleteLater();
}

void sync_task::start()
{
    // cancel() has already scheduled the deletion of such a task, so it goes without a signal.
    if (cancelRequested)
        return;
    if (!project || project->projectUUID.isNull()) {
        refuseLater(QStringLiteral("INVALID_PROJECT_UUID"), invalidUuidMessage, false);
        return;
    }
    // Requests that put a record on the server are held back while its migration identity is
    // blocked. Without a storage to ask, the record counts as blocked.
    if (type == POST_RECORD_META || type == POST_MIGRATOR_RECORD_META || type == UPLOAD_RECORD) {
        if (!project->localStorage || project->localStorage->migrationIdentityBlocked(
                                          optionText(options, QStringLiteral("point_uuid")),
                                          optionText(options, QStringLiteral("record_uuid")))) {
            refuseLater(QStringLiteral("MIGRATION_IDENTITY_QUARANTINED"), quarantineMessage, true);
            return;
        }
    }
    support::debug(QStringLiteral("%1 [SYNC][sync_task] started [ %2 ]").arg(support::now()).arg(int(type)));
    emit monitoring({{"event", "requestStarted"},
                     {"taskType", int(type)},
                     {"point_uuid", optionText(options, QStringLiteral("point_uuid"))},
                     {"location", optionText(options, QStringLiteral("location"))},
                     {"file_name", optionText(options, QStringLiteral("file_name"))}});
    // Cancelled by a receiver of the event: nothing is sent.
    if (cancelRequested)
        return;
    if (type == DOWNLOAD_RECORD) {
        _downloadRecord();
        return;
    }
    if (type == UPLOAD_RECORD) {
        _uploadRecord();
        return;
    }

    route r;
    if (!lookup(type, r))
        return;

    QUrl url;
    // This kind goes to the address kept by the point itself, the others to the project's syncURL.
    if (type == POST_MIGRATOR_RECORD_META) {
        const auto* point =
            project->pointsModel
                ? project->pointsModel->getPointByUuid(optionText(options, QStringLiteral("point_uuid")))
                : nullptr;
        if (point)
            url = QUrl(point->migratorUrl + QLatin1String(r.path), QUrl::TolerantMode);
    } else {
        url = QUrl(project->syncURL + QLatin1String(r.path), QUrl::TolerantMode);
    }
    if (r.projectUuid || !r.optionItems.isEmpty()) {
        QByteArrayList items;
        // The project's UUID comes first, then the option items in table order, so a records
        // request reads project_uuid=...&point_uuid=...
        if (r.projectUuid)
            items << queryItem(QStringLiteral("project_uuid"),
                               project->projectUUID.toString(QUuid::WithBraces));
        for (const QString& key : r.optionItems)
            items << queryItem(key, optionText(options, key));
        // queryItem() has already encoded the values; StrictMode takes the string as it is,
        // without trying to correct it.
        url.setQuery(QString::fromLatin1(items.join('&')), QUrl::StrictMode);
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray method(r.method);
    // The body is the complete options object, so every key placed there is sent to the server.
    if (method == "POST")
        reply = network->post(request, QJsonDocument(options).toJson(QJsonDocument::Indented));
    else if (method == "DELETE")
        reply = network->deleteResource(request);
    else
        reply = network->get(request);
    watchTransfer(reply, requestTimeoutMs);
    _wrapReply();
}

// With a reply, abort() makes it finish, and the finished handler reports and cleans up. Without
// one the task marks itself and goes without a signal, so a caller must not wait for one.
void sync_task::cancel()
{
    // This mark lets the finished handlers tell a requested cancel from one that merely shows up
    // as a network error.
    if (options.value(QLatin1String("sessionManaged")).toBool() ||
        options.value(QLatin1String("verifiedDownload")).toBool())
        options.insert(QStringLiteral("_sessionCancelRequested"), true);
    support::debug(QStringLiteral("%1 [SYNC][sync_task] cancel called").arg(support::now()));
    if (reply) {
        // abort() emits finished at once, and the handler sets the reply member to null, so the
        // step after it needs a pointer of its own.
        const QPointer<QNetworkReply> r = reply;
        r->abort();
        // Qt queues the start of a request with a body, and an abort before
        // that start leaves it queued: it would still send the request and
        // finish the reply a second time. The aborted reply's queued calls go.
        if (r)
            QCoreApplication::removePostedEvents(r, QEvent::MetaCall);
        return;
    }
    if (cancelRequested)
        return;
    // The deferred deletion has not run yet, so start() tests this flag on entry and again after
    // its requestStarted event.
    cancelRequested = true;
    deleteLater();
}

void sync_task::_wrapReply()
{
    watchReply(this, reply, type);
    QNetworkReply* const r = reply;
    // Only the task's current reply is handled, and only once.
    connect(r, &QNetworkReply::finished, r, [this, r] {
        // Handling a reply sets the member to null, so a second finished signal fails this
        // comparison.
        if (r == reply)
            handleReply();
    });
}

// Sorts a finished reply into one outcome, in a fixed order: local write failure, cancelled,
// failed, finished. In each branch the signals come first and finish() last, because receivers may
// still use the reply.
void sync_task::handleReply()
{
    QNetworkReply* const r = reply;
    const QNetworkReply::NetworkError error = errorOf(r);
    const int status = httpStatusOf(r);
    const bool sessionManaged = options.value(QLatin1String("sessionManaged")).toBool();
    // A plain task takes a cancellation as requested. A session-managed one also needs the mark
    // set by cancel(); without it the case counts as a failure that may be retried. An expired
    // timeout is not a cancel here, since errorOf() has already renamed it, and neither is the
    // abort that follows a write failure.
    const bool cancelled =
        error == QNetworkReply::OperationCanceledError &&
        (!sessionManaged || options.value(QLatin1String("_sessionCancelRequested")).toBool()) &&
        writeError.isEmpty();

    // Ends the life of both the reply and the task. Deletion is deferred because this runs inside
    // the reply's own finished signal.
    const auto finish = [this, r] {
        // Without effect once committed: the temporary file goes, the target stays.
        if (downloadFile)
            downloadFile->cancelWriting();
        r->deleteLater();
        reply = nullptr;
        deleteLater();
    };

    // A local write failure of the plain download outranks what the reply says.
    if (!writeError.isEmpty()) {
        emit requestFailed(QStringLiteral("LOCAL_FILE_WRITE_FAILED"), writeError);
        emit serverFailed();
        finish();
        return;
    }

    // Session-managed tasks get a verdict on retrying besides the outcome signals, which follow
    // later: retryable is true for a 503 and false for a 404.
    if (sessionManaged && !cancelled && !(status == 200 && error == QNetworkReply::NoError)) {
        emit monitoring(
            {{"event", "error"},
             {"message", QStringLiteral("Request failed (HTTP %1): %2").arg(status).arg(errorTextOf(r))},
             {"retryable", sessionRetryable(error, status)},
             {"httpStatus", status},
             {"networkError", int(error)}});
    }
    // For these two reads a 410 is an answer, not a failure: the task finishes and the receiver
    // sees the status. Other kinds fail on it.
    const bool gone = status == 410 && error == QNetworkReply::ContentGoneError &&
                      (type == GET_PROJECT_INFO || type == GET_OBJECT_STRUCTURE);

    // A plain download has already taken its bytes out of the reply, so the start it kept of a
    // refused body is used. In the other cases peek() leaves the body for the receivers of
    // taskFinished.
    const QByteArray head =
        downloadFile ? refusedHead : (r->isOpen() ? r->peek(envelopeBytes) : QByteArray());
    // Lists, and JSON cut off at envelopeBytes, do not parse into an object. The envelope is empty
    // then, and both values below are undefined rather than bools.
    const QJsonObject envelope = QJsonDocument::fromJson(head).object();
    const QJsonValue errorValue = envelope.value(QLatin1String("error"));
    const QJsonValue successValue = envelope.value(QLatin1String("success"));
    // If a configuration change brings back a body, it must hold error as false and success as a
    // bool. {"error":false,"success":true} passes and {"success":true} alone is invalid, while an
    // empty body is accepted.
    const bool invalid = isConfirmedChange(type) && status == 200 && !head.isEmpty() &&
                         !(errorValue.isBool() && !errorValue.toBool() && successValue.isBool());
    bool refused = (errorValue.isBool() && errorValue.toBool()) || invalid;
    // Here success as false is a refusal too, but only for kinds numbered 101 to 107. The test
    // leans on the numeric values of the enum, so renumbering it changes which replies are
    // refused.
    if (!refused && successValue.isBool() && !successValue.toBool() && int(type) >= 101 && int(type) <= 107)
        refused = true;

    // Comes before the failure test, which the error of an aborted reply would meet as well.
    if (cancelled) {
        support::debug(
            QStringLiteral("%1 [SYNC][sync_task] reply canceled [ %2 ]").arg(support::now()).arg(int(type)));
        support::debug(QStringLiteral("%1 [SYNC][sync_task] %2").arg(support::now(), errorName(r->error())));
        if (downloadFile)
            downloadFile->cancelWriting();
        emit taskFailed();
        finish();
        return;
    }
    if (!gone && (status != 200 || error != QNetworkReply::NoError || refused)) {
        QString code = envelope.value(QLatin1String("code")).toString();
        // The server's own code wins. The two defaults keep an unconfirmed change apart from a
        // request that failed outright.
        if (code.isEmpty())
            code = invalid ? QStringLiteral("INVALID_SYNC_RESPONSE") : QStringLiteral("SYNC_REQUEST_FAILED");
        QString message;
        if (code == QLatin1String("INVALID_PROJECT_UUID")) {
            message = invalidUuidMessage;
        } else {
            message = envelope.value(QLatin1String("message")).toString();
            if (message.isEmpty())
                message = invalid
                              ? QStringLiteral("The server did not confirm the project configuration change.")
                              : QStringLiteral("The synchronization request failed.");
        }
        if (downloadFile)
            downloadFile->cancelWriting();
        emit requestFailed(code, message);
        qWarning().noquote()
            << QStringLiteral("%1 [SYNC][sync_task] Request failed [task: %2] [HTTP: %3] [network error: %4]")
                   .arg(support::now())
                   .arg(int(type))
                   .arg(status)
                   .arg(int(error));
        emit serverFailed();
        finish();
        return;
    }

    // A plain download is committed before anyone looks at the file.
    if (downloadFile) {
        // Bytes can still be waiting when the reply finishes; they have to be written before the
        // commit or the file would be short.
        if (r->isOpen() && r->bytesAvailable() > 0) {
            const QByteArray rest = r->readAll();
            receivedTotal += rest.size();
            if (downloadFile->write(rest) != rest.size())
                writeError = QStringLiteral("Unable to write the downloaded file: %1")
                                 .arg(downloadFile->errorString());
        }
        if (writeError.isEmpty() && !downloadFile->commit())
            writeError =
                QStringLiteral("Unable to write the downloaded file: %1").arg(downloadFile->errorString());
        if (!writeError.isEmpty()) {
            emit requestFailed(QStringLiteral("LOCAL_FILE_WRITE_FAILED"), writeError);
            emit serverFailed();
            finish();
            return;
        }
    }

    support::debug(QStringLiteral("%1 [SYNC][sync_task] finished [ %2 ]").arg(support::now()).arg(int(type)));
    QElapsedTimer handling;
    handling.start();
    // Receivers run inside this call and must read the body now, as finish() schedules the reply
    // for deletion right after.
    emit taskFinished(r, type, options);
    support::debug(
        QStringLiteral("%1 [SYNC][sync_task] Response handling finished [task: %2] [elapsed: %3 ms]")
            .arg(support::now())
            .arg(int(type))
            .arg(handling.elapsed()));
    finish();
}

// Sends the record's file as a multipart form, streamed from disk. It needs the link that the
// metadata request brought back, and the point must exist before its folder is used.
void sync_task::_uploadRecord()
{
    const QString pointUuid = optionText(options, QStringLiteral("point_uuid"));
    if (!project->pointsModel || !project->pointsModel->getPointByUuid(pointUuid)) {
        failTask(QStringLiteral("%1 [SYNC][sync_task][taskFailed] point not found [ %2 ]")
                     .arg(support::now())
                     .arg(int(type)));
        return;
    }
    const QString fileName = optionText(options, QStringLiteral("file_name"));
    const QString path = pointFolder(pointUuid) + QLatin1Char('/') + fileName;
    uploadFile = new QFile(path, this);
    // Only a file of the point's own folder is ever sent.
    if (!isPlainFileName(fileName) || !uploadFile->open(QIODevice::ReadOnly)) {
        failTask(QStringLiteral("%1 [SYNC][sync_task][taskFailed] source file not found [ %2 ]")
                     .arg(support::now(), path));
        return;
    }

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setRawHeader("Content-Disposition", QByteArrayLiteral("form-data; name=\"file\"; filename=\"") +
                                                 multipartFileName(fileName).toUtf8() + '"');
    // The form does not own the file and reads from it while sending, so the file has to stay open
    // until the reply has finished.
    part.setBodyDevice(uploadFile);
    form->append(part);

    QNetworkRequest request(QUrl(project->syncURL + QStringLiteral("/uploadRecord/") +
                                     optionText(options, QStringLiteral("link")),
                                 QUrl::TolerantMode));
    reply = network->post(request, form);
    // The form must live as long as the request; as a child of the reply it is deleted with it.
    form->setParent(reply);

    connect(reply, &QNetworkReply::uploadProgress, reply, [this, r = reply](qint64 sent, qint64) {
        // A count of 0 tells nothing about progress and is left out.
        if (sent != 0 && r == reply)
            emit monitoring({{"sentTotal", double(sent)}});
    });
    const auto close = [this, path](const char* tag) {
        support::debug(QStringLiteral("%1 [SYNC][sync_task]%2 file closed [ %3 ]")
                           .arg(support::now(), QLatin1String(tag), path));
        uploadFile->close();
    };
    // A refusal by the server emits neither of these signals; the file then closes when the task,
    // its parent, is deleted.
    connect(this, &sync_task::taskFailed, this, [close] { close("[taskFailed]"); });
    connect(this, &sync_task::taskFinished, this, [close] { close(""); });
    // The limit is on idle time, not on total time, so a long transfer goes on as long as data
    // moves.
    watchTransfer(reply, transferUnlimitedMs);
    _wrapReply();
}

// The work is shared: the readyRead handler writes the bytes as they come, and handleReply()
// writes the rest and then commits or discards the file. A verified download takes another path
// from the start.
void sync_task::_downloadRecord()
{
    if (options.value(QLatin1String("verifiedDownload")).toBool()) {
        _verifiedDownload();
        return;
    }
    const QString pointUuid = optionText(options, QStringLiteral("point_uuid"));
    if (!project->pointsModel || !project->pointsModel->getPointByUuid(pointUuid)) {
        failTask(QStringLiteral("%1 [SYNC][sync_task][taskFailed] point not found [ %2 ]")
                     .arg(support::now())
                     .arg(int(type)));
        return;
    }
    QNetworkRequest request(
        QUrl(project->syncURL + QStringLiteral("/records/") + optionText(options, QStringLiteral("source")),
             QUrl::TolerantMode));
    reply = network->get(request);
    receivedTotal = 0;

    const QString target = optionText(options, QStringLiteral("target"));
    const QString path = pointFolder(pointUuid) + QLatin1Char('/') + target;
    // The bytes go to a temporary file beside the target, which replaces it
    // only when the answer was accepted.
    downloadFile = new QSaveFile(path, this);
    // With direct writing allowed, QSaveFile could open the target itself, and a broken transfer
    // would then destroy the file already there.
    downloadFile->setDirectWriteFallback(false);
    // Unbuffered, so a full disk shows in the result of write() and the transfer can stop early.
    if (!isPlainFileName(target) || !downloadFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        delete downloadFile;
        downloadFile = nullptr;
        failTask(QStringLiteral("%1 [SYNC][sync_task][taskFailed] target file not found [ %2 ]")
                     .arg(support::now(), path));
        return;
    }

    connect(reply, &QNetworkReply::readyRead, reply, [this, r = reply] {
        if (r != reply)
            return;
        const QByteArray bytes = reply->readAll();
        receivedTotal += bytes.size();
        // The headers come before the body, so the status is known here. Of a refused body only
        // what still fits is kept: with room for 10 bytes, a chunk of 30 adds 10.
        if (httpStatusOf(reply) != 200) {
            // Kept only for the envelope of the refusal; never written.
            refusedHead += bytes.left(envelopeBytes - refusedHead.size());
        } else if (writeError.isEmpty() && downloadFile->write(bytes) != bytes.size()) {
            // Set before the abort, so that handleReply() reports a write failure and not a
            // cancel.
            writeError =
                QStringLiteral("Unable to write the downloaded file: %1").arg(downloadFile->errorString());
            // Runs handleReply() at once, which leaves the reply member null, so nothing may
            // follow that uses it.
            reply->abort();
            return;
        }
        emit monitoring({{"receivedTotal", double(receivedTotal)}});
    });
    const auto close = [this, path](const char* tag) {
        support::debug(QStringLiteral("%1 [SYNC][sync_task][%2] file closed [ %3 ]")
                           .arg(support::now(), QLatin1String(tag), path));
    };
    connect(this, &sync_task::taskFailed, this, [close] { close("taskFailed"); });
    connect(this, &sync_task::taskFinished, this, [close] { close("taskFinished"); });
    watchTransfer(reply, transferUnlimitedMs);
    _wrapReply();
}

// A stricter download for callers that know the size: one byte too many or too few fails it. It
// handles finished itself and does not use _wrapReply(). A failure gives an error event and then
// serverFailed, without requestFailed.
void sync_task::_verifiedDownload()
{
    const QString pointUuid = optionText(options, QStringLiteral("point_uuid"));
    const QJsonValue sizeValue = options.value(QLatin1String("expectedSize"));
    // A size that is absent or not a number becomes -1, which the check below refuses just as it
    // refuses 0.
    const qint64 expectedSize = sizeValue.isDouble() ? qint64(sizeValue.toDouble()) : -1;
    const QString target = optionText(options, QStringLiteral("target"));

    // For failures before a request exists, hence the zero status and network error. It emits
    // directly, while start() is still running.
    const auto refuse = [this](const QString& message) {
        emit monitoring({{"event", "error"},
                         {"message", message},
                         {"retryable", false},
                         {"httpStatus", 0},
                         {"networkError", 0}});
        emit serverFailed();
        deleteLater();
    };
    if (!project->pointsModel || !project->pointsModel->getPointByUuid(pointUuid) || expectedSize <= 0 ||
        !isPlainFileName(target)) {
        refuse(QStringLiteral("Invalid download destination or expected file size."));
        return;
    }
    const QString folder = pointFolder(pointUuid);
    // The plain download expects the folder to exist; this one creates it, parent folders
    // included.
    if (!QDir().mkpath(folder)) {
        refuse(QStringLiteral("Unable to create the download directory."));
        return;
    }
    // The handlers hold this state. If they go before a commit, the file object goes with them,
    // and QSaveFile then removes its temporary file.
    auto state = std::make_shared<DownloadState>();
    state->file = std::make_shared<QSaveFile>(folder + QLatin1Char('/') + target);
    state->file->setDirectWriteFallback(false);
    if (!state->file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        refuse(QStringLiteral("Unable to open the download file: %1").arg(state->file->errorString()));
        return;
    }

    QNetworkRequest request(
        QUrl(project->syncURL + QStringLiteral("/records/") + optionText(options, QStringLiteral("source")),
             QUrl::TolerantMode));
    reply = network->get(request);
    watchTransfer(reply, requestTimeoutMs);
    watchReply(this, reply, type);

    QNetworkReply* const r = reply;
    // Writes what has arrived; false once a local failure is set.
    const auto consume = [r, state, expectedSize, this] {
        if (!state->error.isEmpty())
            return;
        // Read before the status is looked at, so the body of a refused answer is taken from the
        // reply and dropped, never written.
        const QByteArray bytes = r->readAll();
        if (bytes.isEmpty() || httpStatusOf(r) != 200)
            return;
        // Tested before the write, so the file never grows past its expected size: with 100
        // expected and 90 received, 10 more bytes pass and 11 fail.
        if (expectedSize - state->receivedTotal < bytes.size())
            state->error = QStringLiteral("The downloaded file exceeds its expected size.");
        else if (state->file->write(bytes) != bytes.size())
            state->error =
                QStringLiteral("Unable to write the downloaded file: %1").arg(state->file->errorString());
        else {
            state->receivedTotal += bytes.size();
            emit monitoring({{"receivedTotal", double(state->receivedTotal)}});
        }
    };
    connect(r, &QNetworkReply::readyRead, this, [this, r, state, consume] {
        if (r != reply)
            return;
        consume();
        // abort() runs the finished handler at once, and it finds the error already set and
        // reports it.
        if (!state->error.isEmpty() && !r->isFinished())
            r->abort();
    });
    connect(r, &QNetworkReply::finished, this, [this, r, state, expectedSize, consume] {
        if (r != reply)
            return;
        const QNetworkReply::NetworkError error = errorOf(r);
        const int status = httpStatusOf(r);
        bool retryable = false;
        // A requested cancel counts only if no local error came first; otherwise that error is
        // reported.
        if (error == QNetworkReply::OperationCanceledError &&
            options.value(QLatin1String("_sessionCancelRequested")).toBool() && state->error.isEmpty()) {
            state->file->cancelWriting();
            emit taskFailed();
        } else {
            if (state->error.isEmpty() && (error != QNetworkReply::NoError || status != 200)) {
                state->error =
                    QStringLiteral("Download failed (HTTP %1): %2").arg(status).arg(errorTextOf(r));
                // Only a failed transfer can be worth another try; errors of size or disk keep
                // retryable false.
                retryable = sessionRetryable(error, status);
            }
            if (state->error.isEmpty()) {
                // The last bytes may still be in the reply, so they are taken before the sizes are
                // compared.
                consume();
                // A short file fails even with status 200: 90 of 100 bytes are not committed, and
                // the previous target stays.
                if (state->error.isEmpty() && state->receivedTotal != expectedSize)
                    state->error =
                        QStringLiteral("The downloaded file size does not match the expected size.");
                if (state->error.isEmpty() && !state->file->commit())
                    state->error = QStringLiteral("Unable to save the downloaded file: %1")
                                       .arg(state->file->errorString());
            }
            if (!state->error.isEmpty()) {
                state->file->cancelWriting();
                emit monitoring({{"event", "error"},
                                 {"message", state->error},
                                 {"retryable", retryable},
                                 {"httpStatus", status},
                                 {"networkError", int(error)}});
                emit serverFailed();
            } else {
                // Comes only after the commit, so receivers find the finished file at the target.
                emit taskFinished(r, DOWNLOAD_RECORD, options);
            }
        }
        // Common end of all three outcomes. The reply had to stay valid during the signals above,
        // and its deletion is deferred because its own signal is still running.
        reply = nullptr;
        r->deleteLater();
        deleteLater();
    });
}

} // namespace kvrd::data::sync
