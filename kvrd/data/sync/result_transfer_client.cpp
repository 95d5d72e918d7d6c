/*
 * Moves one result, made of a result file and a debug file, between a directory and a server as a
 * chain of asynchronous steps. An upload registers its manifest, then alternates between asking
 * for the server's offsets and sending a block, and commits. A download reads the metadata, then
 * resumes, verifies and renames one file after the other. Both directions share one reply, one set
 * of timers and one retry counter, so a single transfer runs at a time and begin() must come
 * first. finished and failed are emitted after stop().
 */
#include <kvrd/data/sync/result_transfer_client.h>

#include "result_transfer_seams.h"
#include "sync_time_scale.h"
#include "url_redactor.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

namespace kvrd::data::sync {

// A value of 0 or more replaces the free space read from the disk in downloadNext(); -1 leaves the
// real figure in use.
std::atomic<qint64> result_transfer_seams::availableBytesOverride{-1};

namespace {
constexpr int max_retries = 3;
constexpr qint64 retry_delays[max_retries] = {1000, 2000, 5000};
constexpr qint64 retry_after_cap_s = 86400;
} // namespace

// Takes the longer of the built-in delay and the server's Retry-After. On attempt 2 the built-in
// delay is 2000 ms: "10" gives 10000 ms, "1" leaves 2000 ms. A header that is missing or cannot be
// read leaves the built-in delay.
qint64 result_transfer_seams::retryDelay(int attempt, const QByteArray& retryAfter, const QDateTime& now)
{
    // Attempts count from 1; the clamp keeps the index inside the table for other values.
    qint64 delay = retry_delays[std::clamp(attempt, 1, max_retries) - 1];
    bool number = false;
    const qint64 seconds = retryAfter.toLongLong(&number, 10);
    // The cap of one day is applied in seconds before multiplying, so a huge header value cannot
    // overflow.
    if (number && seconds >= 0)
        return std::max(delay, std::min(seconds, retry_after_cap_s) * 1000);
    // Otherwise an HTTP date; one in the past leaves the delay as it is. HTTP
    // writes the zone as "GMT", which Qt's RFC 2822 parser does not read.
    QString when = QString::fromLatin1(retryAfter).trimmed();
    // For example "Wed, 01 May 2024 10:00:00 GMT" ends in "+0000" after this.
    if (when.endsWith(QLatin1String(" GMT")) || when.endsWith(QLatin1String(" UT")))
        when = when.left(when.lastIndexOf(QLatin1Char(' '))) + QLatin1String(" +0000");
    const QDateTime date = QDateTime::fromString(when, Qt::RFC2822Date);
    if (date.isValid()) {
        const qint64 until = now.msecsTo(date);
        if (until > 0)
            delay = std::max(delay, std::min(until, retry_after_cap_s * 1000));
    }
    return delay;
}

namespace {

// Sizes in bytes: 1 GiB per file, 8 MiB per upload block, 2 MiB per JSON answer and 64 KiB per
// read. The times below are in milliseconds, before scaling.
constexpr qint64 max_file_size = 1073741824;
constexpr qint64 block_size = 8388608;
constexpr qint64 json_cap = 2097152;
constexpr qint64 piece_size = 65536;
constexpr qint64 stall_ms = 60000;
constexpr qint64 request_ms = 300000;
constexpr qint64 commit_ms = 600000;
constexpr qint64 file_ms = 3600000;

QString text(const char* source)
{
    return QCoreApplication::translate("result_transfer_client", source);
}

// Separates failures worth repeating from final ones. A watchdog abort comes first because it
// surfaces as a cancelled operation, possibly with a status already received. A 404 or 500 matches
// no case and is final.
bool retryable(bool timedOut, int status, QNetworkReply::NetworkError error)
{
    if (timedOut)
        return true;
    switch (status) {
    case 408:
    case 429:
    case 502:
    case 503:
    case 504:
        return true;
    default:
        break;
    }
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return true;
    default:
        break;
    }
    // Status 0 means that no HTTP answer came, so any other network error in that state is
    // repeated too.
    return status == 0 && error != QNetworkReply::NoError;
}

int httpStatus(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Size and SHA-256 of one file on the verify thread; an empty result is a
// match (or a cancelled check, which nobody reads).
void checkFile(const QString& path, const QByteArray& digest, qint64 size, const std::atomic<bool>* cancel,
               QString* result)
{
    QFile file(path);
    // Comparing the size first saves hashing a file that cannot match.
    if (!file.open(QIODevice::ReadOnly) || file.size() != size) {
        *result = text("The result file size is invalid.");
        return;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        // Read between pieces, so a stop() waiting for this thread waits for about one 64 KiB read
        // and not for the whole file.
        if (cancel->load())
            return;
        const QByteArray piece = file.read(piece_size);
        if (piece.isEmpty()) {
            *result = text("Cannot read the result file.");
            return;
        }
        hash.addData(piece);
    }
    if (cancel->load())
        return;
    // toHex() writes lower case, which is why validateMetadata() insists on a lower-case digest.
    if (hash.result().toHex() != digest)
        *result = text("The result checksum does not match.");
}

} // namespace

// All state of a transfer lives here and is used on the owner's thread. The exceptions are the
// cancel flag and the result text, which the verify thread also touches.
class result_transfer_client::Impl
{
public:
    using JsonAction = std::function<void(const QJsonObject&)>;
    using Action = std::function<void()>;

    explicit Impl(result_transfer_client* client) : owner(client), network(client)
    {
        stallTimer.setSingleShot(true);
        deadlineTimer.setSingleShot(true);
        retryTimer.setSingleShot(true);
        // Both timers end in the same abort: one fires when no bytes move, the other when the
        // request as a whole takes too long.
        QObject::connect(&stallTimer, &QTimer::timeout, owner, [this] { watchdog(); });
        QObject::connect(&deadlineTimer, &QTimer::timeout, owner, [this] { watchdog(); });
    }

    result_transfer_client* owner;
    QNetworkAccessManager network;
    QPointer<QNetworkReply> reply;
    QTimer stallTimer;
    QTimer deadlineTimer;
    QTimer retryTimer;
    std::unique_ptr<QThread> verifyThread;
    std::atomic<bool> cancel{false};
    bool running = false;
    bool uploadMode = false;
    bool timedOut = false;
    int attempts = 0;
    int kindIndex = 0;
    // Raised by every stop(). A verification compares the number it started under with the current
    // one, so a completion from an earlier transfer is ignored.
    qint64 generation = 0;
    QUrl server;
    QJsonObject metadata;
    QString directory;
    QFile partial;
    // Bytes settled before the running request. For an upload this is the total over both files,
    // for a download the length of the current partial file.
    qint64 confirmed = 0;
    qint64 received = 0;
    bool rangeAccepted = false;
    QString pendingError;

    // Common machinery.

    bool begin(const QUrl& url, const QJsonObject& data, const QString& dir, bool upload)
    {
        if (running)
            return false;
        // Clears what an earlier transfer may have left. It also sets the cancel flag, so the flag
        // has to be lowered after this call.
        stop();
        cancel.store(false);
        uploadMode = upload;
        running = true;
        server = url;
        metadata = data;
        directory = dir;
        attempts = 0;
        kindIndex = 0;
        confirmed = 0;
        received = 0;
        const bool valid =
            (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
            !url.host().isEmpty() && !dir.isEmpty() && QDir().mkpath(dir);
        if (!valid) {
            fail(QStringLiteral("LOCAL_INPUT"), text("Invalid server URL or transfer directory."));
            return false;
        }
        return true;
    }

    static QString kindName(int index)
    {
        return index == 0 ? QStringLiteral("result") : QStringLiteral("debug");
    }
    QString kind() const { return kindName(kindIndex); }
    qint64 size(const QString& name) const
    {
        // JSON numbers are read as doubles, which hold whole numbers up to the 1 GiB limit
        // exactly.
        return qint64(metadata.value(name + QLatin1String("_size")).toDouble(0));
    }
    qint64 total() const { return size(kindName(0)) + size(kindName(1)); }
    QString uploadPath() const { return QLatin1String("/uploads/") + segment(QLatin1String("upload_uuid")); }

    // An identifier from a manifest or a server answer goes into request paths
    // as one percent-encoded segment and into the If-Match header: it must not
    // be empty, a dot segment, or carry quotes or control characters.
    static bool validId(const QJsonValue& value)
    {
        if (!value.isString())
            return false;
        const QString id = value.toString();
        if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
            return false;
        for (const QChar c : id) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('"'))
                return false;
        }
        return true;
    }
    QString segment(QLatin1String key) const
    {
        return QString::fromLatin1(QUrl::toPercentEncoding(metadata.value(key).toString()));
    }
    QString path(const QString& suffix) const { return QDir(directory).filePath(kind() + suffix); }

    // Must pass before the sizes and digests are used for offsets, ranges and file checks. Both
    // files need a whole size from 1 byte to 1 GiB, so empty files are refused.
    bool validateMetadata() const
    {
        for (int index = 0; index < 2; ++index) {
            const QString name = kindName(index);
            const double bytes = metadata.value(name + QLatin1String("_size")).toDouble(-1);
            // Written as a negated condition so that NaN, for which comparisons are false, is
            // rejected as well.
            if (!(bytes >= 1 && bytes <= double(max_file_size) && std::floor(bytes) == bytes))
                return false;
            const QByteArray digest = metadata.value(name + QLatin1String("_sha256")).toString().toLatin1();
            // Decoding and encoding again must give the same text. That rejects characters outside
            // hex, which fromHex() skips, and upper-case letters.
            if (digest.size() != 64 || QByteArray::fromHex(digest).toHex() != digest)
                return false;
        }
        return validId(metadata.value(QLatin1String("content_uuid")));
    }

    // Request URL: the server URL's path without trailing "/", then "/results"
    // and the endpoint (already percent-encoded); no query, fragment or user
    // information.
    QUrl url(const QString& endpoint) const
    {
        // With a server path of "/api/" and the endpoint "/uploads/x" the result is
        // "/api/results/uploads/x". Working on the encoded path keeps a "%2F" inside an identifier
        // from turning into a separator.
        QUrl out = server;
        QString base = out.path(QUrl::FullyEncoded);
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        out.setPath(base + QLatin1String("/results") + endpoint, QUrl::TolerantMode);
        out.setQuery(QString());
        out.setFragment(QString());
        out.setUserInfo(QString());
        return out;
    }

    static QNetworkRequest request(const QUrl& url)
    {
        QNetworkRequest out(url);
        out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Our own header keeps Qt from asking for and silently inflating gzip.
        out.setRawHeader("Accept-Encoding", "identity");
        return out;
    }

    // Makes the reply the current one and starts both watchdogs. Progress in either direction
    // restarts the stall timer but not the deadline.
    void arm(QNetworkReply* r, qint64 deadline, bool raw)
    {
        reply = r;
        timedOut = false;
        // A bounded buffer makes Qt stop reading from the network until the handlers drain it, so
        // a large file does not pile up in memory.
        r->setReadBufferSize(piece_size);
        stallTimer.start(sync_time_scale::interval(stall_ms));
        deadlineTimer.start(sync_time_scale::interval(deadline));
        QObject::connect(r, &QNetworkReply::downloadProgress, owner,
                         [this] { stallTimer.start(sync_time_scale::interval(stall_ms)); });
        QObject::connect(r, &QNetworkReply::uploadProgress, owner, [this, raw](qint64 sent, qint64) {
            stallTimer.start(sync_time_scale::interval(stall_ms));
            // Requests with small JSON bodies also report upload progress; "raw" limits the signal
            // to file blocks. The minimum keeps the figure from passing the total.
            if (uploadMode && raw)
                emit owner->progress(std::min(confirmed + sent, total()), total(), text("Uploading results"));
        });
    }

    void watchdog()
    {
        // Set before abort(), because finished is emitted inside that call and its handler asks
        // for the flag to choose a retry.
        timedOut = true;
        if (reply)
            reply->abort();
    }

    // Sends one request and passes the parsed answer to onJson. After a transient failure it waits
    // and runs onRetry; without one it sends the same request again. File blocks and the commit
    // supply onRetry, since after a broken connection it is unknown whether the server took them
    // and its status has to be asked first.
    void json(const QByteArray& method, const QString& endpoint, const QByteArray& body,
              const JsonAction& onJson, const Action& onRetry, bool raw)
    {
        const qsizetype mark = endpoint.indexOf(QLatin1Char('?'));
        QUrl target = url(mark < 0 ? endpoint : endpoint.left(mark));
        if (mark >= 0)
            target.setQuery(endpoint.mid(mark + 1), QUrl::TolerantMode);
        QNetworkRequest req = request(target);
        req.setHeader(QNetworkRequest::ContentTypeHeader, raw ? QByteArrayLiteral("application/octet-stream")
                                                              : QByteArrayLiteral("application/json"));
        if (method != "GET")
            req.setHeader(QNetworkRequest::ContentLengthHeader, qint64(body.size()));
        QNetworkReply* r = network.sendCustomRequest(req, method, body);
        arm(r, endpoint.endsWith(QLatin1String("/commit")) ? commit_ms : request_ms, raw);

        struct Body
        {
            QByteArray bytes;
            bool tooLarge = false;
        };
        auto collected = std::make_shared<Body>();
        auto read = [r, collected] {
            while (!collected->tooLarge && r->bytesAvailable() > 0) {
                const QByteArray piece =
                    r->read(std::min(piece_size, json_cap + 1 - collected->bytes.size()));
                if (piece.isEmpty())
                    break;
                collected->bytes.append(piece);
                if (collected->bytes.size() > json_cap) {
                    collected->tooLarge = true;
                    // finished runs inside abort() and calls this function again. The flag set
                    // above makes that nested call, and the loop here, end.
                    r->abort();
                }
            }
        };
        QObject::connect(r, &QNetworkReply::readyRead, owner, read);
        QObject::connect(r, &QNetworkReply::finished, owner,
                         [this, r, read, collected, method, endpoint, body, onJson, onRetry, raw] {
                             // Collects the remainder that no readyRead announced before the body
                             // is judged.
                             read();
                             stallTimer.stop();
                             deadlineTimer.stop();
                             if (reply == r)
                                 reply = nullptr;
                             // Deletion waits for the event loop, so r can still be used below for
                             // its status, error and headers.
                             r->deleteLater();
                             if (!running)
                                 return;
                             // Tested before the retry decision: the abort came from here and
                             // repeating the request would bring the same oversized body.
                             if (collected->tooLarge) {
                                 fail(QStringLiteral("RESPONSE_TOO_LARGE"),
                                      text("Server metadata exceeds the allowed size."));
                                 return;
                             }
                             const int status = httpStatus(r);
                             const QNetworkReply::NetworkError error = r->error();
                             if (retryable(timedOut, status, error)) {
                                 if (onRetry)
                                     retry(r, onRetry);
                                 else
                                     retry(r, [this, method, endpoint, body, onJson, raw] {
                                         json(method, endpoint, body, onJson, {}, raw);
                                     });
                                 return;
                             }
                             // Redirects are not followed, so a 3xx answer ends here as a
                             // rejection.
                             if (error != QNetworkReply::NoError || status < 200 || status > 299) {
                                 fail(QStringLiteral("HTTP_%1").arg(status),
                                      text("The server rejected the transfer (HTTP %1): %2")
                                          .arg(status)
                                          .arg(url_redactor::redact(r->errorString())));
                                 return;
                             }
                             QJsonParseError parse{};
                             const QJsonDocument document = QJsonDocument::fromJson(collected->bytes, &parse);
                             if (parse.error != QJsonParseError::NoError || !document.isObject()) {
                                 fail(QStringLiteral("INVALID_RESPONSE"), text("Invalid metadata response."));
                                 return;
                             }
                             onJson(document.object());
                         });
    }

    // Schedules the action after the 1000, 2000 and 5000 ms delays and gives up on the fourth
    // failure in a row. The counter goes back to 0 after an accepted block or a completed file, so
    // a long transfer may survive more than three interruptions as long as it advances.
    void retry(QNetworkReply* r, const Action& action)
    {
        if (++attempts > max_retries) {
            fail(QStringLiteral("RETRY_EXHAUSTED"), text("Transfer interrupted. Use Retry to continue."));
            return;
        }
        const qint64 delay = result_transfer_seams::retryDelay(attempts, r->rawHeader("Retry-After"),
                                                               QDateTime::currentDateTimeUtc());
        // The timer gets a new connection per retry. Without this the actions of earlier retries
        // would run again together with the new one.
        QObject::disconnect(&retryTimer, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(&retryTimer, &QTimer::timeout, owner, [this, action] {
            if (running)
                action();
        });
        emit owner->progress(confirmed, total(), text("Waiting to retry"));
        // A slot connected to progress may have called stop(), and the timer must not be started
        // after that.
        if (running)
            retryTimer.start(sync_time_scale::interval(delay));
    }

    // Ends all activity without emitting finished or failed, and may be called when nothing runs.
    // Files in the directory stay, so a later transfer can resume from them. It blocks until the
    // verify thread has ended.
    void stop()
    {
        ++generation;
        running = false;
        // Must come before the wait() below, or the thread would hash the whole file first.
        cancel.exchange(true);
        stallTimer.stop();
        deadlineTimer.stop();
        retryTimer.stop();
        QObject::disconnect(&retryTimer, nullptr, owner, nullptr);
        if (reply) {
            QNetworkReply* r = reply;
            reply = nullptr;
            // abort() emits finished at once. Disconnecting first keeps the handlers from treating
            // the stop as a failed request.
            QObject::disconnect(r, nullptr, owner, nullptr);
            r->abort();
            r->deleteLater();
        }
        if (partial.isOpen()) {
            partial.flush();
            partial.close();
        }
        if (verifyThread) {
            QObject::disconnect(verifyThread.get(), nullptr, owner, nullptr);
            // The thread reads the cancel flag of this object, and a QThread must not be destroyed
            // while it runs.
            verifyThread->wait();
            verifyThread.reset();
        }
    }

    void fail(const QString& code, const QString& message)
    {
        // Everything is shut down before the signal, so a slot may start the next transfer
        // directly.
        stop();
        emit owner->failed(code, message);
    }

    // Upload road.

    void uploadStatus()
    {
        json(
            "GET", uploadPath(), {}, [this](const QJsonObject& status) { evaluateStatus(status); }, {},
            false);
    }

    // Decides the next step from the server's view alone. After a restart or a lost connection the
    // upload therefore goes on at the offsets the server reports, not at a locally remembered
    // position.
    void evaluateStatus(const QJsonObject& status)
    {
        if (status.value(QLatin1String("content_uuid")) != metadata.value(QLatin1String("content_uuid"))) {
            fail(QStringLiteral("CONTENT_CHANGED"), text("The upload content identity changed."));
            return;
        }
        const QString state = status.value(QLatin1String("state")).toString();
        // Covers a commit whose answer was lost: the retry comes back through the status and finds
        // the upload already published.
        if (state == QLatin1String("COMMITTED")) {
            stop();
            emit owner->finished(status);
            return;
        }
        if (state != QLatin1String("RECEIVING") && state != QLatin1String("VERIFYING")) {
            fail(QStringLiteral("UPLOAD_TERMINAL"),
                 text("The upload is no longer available. Start a new upload explicitly."));
            return;
        }
        qint64 held = 0;
        // The loop uses the member, because kind() and sendBlock() work on the file it selects.
        // With a result of 20 MiB fully held and a debug offset of 0, held is 20 MiB and the block
        // is read from the debug file.
        for (kindIndex = 0; kindIndex < 2; ++kindIndex) {
            const qint64 expected = size(kind());
            const double offset = status.value(kind() + QLatin1String("_offset")).toDouble(-1);
            if (!(offset >= 0 && std::floor(offset) == offset && offset <= double(expected))) {
                fail(QStringLiteral("INVALID_OFFSET"), text("Invalid upload offset."));
                return;
            }
            held += qint64(offset);
            if (qint64(offset) < expected) {
                sendBlock(qint64(offset), held);
                return;
            }
        }
        commit();
    }

    // Sends at most 8 MiB from the given offset. For a 20 MiB file the blocks start at 0, 8 and 16
    // MiB, and the last one is 4 MiB long. "held" counts both files and serves as the base for
    // progress.
    void sendBlock(qint64 offset, qint64 held)
    {
        const qint64 expected = size(kind());
        QFile file(path(QStringLiteral(".json")));
        // The size must still equal the manifest's, since its digest describes that exact content.
        if (!file.open(QIODevice::ReadOnly) || file.size() != expected || !file.seek(offset)) {
            fail(QStringLiteral("LOCAL_READ"), text("Cannot read the upload snapshot."));
            return;
        }
        const qint64 length = std::min(expected - offset, block_size);
        const QByteArray block = file.read(length);
        if (block.size() < length) {
            fail(QStringLiteral("LOCAL_READ"), text("Cannot read the complete upload block."));
            return;
        }
        confirmed = held;
        json(
            "PUT",
            uploadPath() + QLatin1Char('/') + kind() + QLatin1String("?offset=") + QString::number(offset),
            block,
            [this](const QJsonObject&) {
                attempts = 0;
                uploadStatus();
            },
            [this] { uploadStatus(); }, true);
    }

    // Asks the server to publish once both files are held. The answer counts as success if it says
    // COMMITTED and names the same content; another 2xx answer is reported as an invalid receipt.
    void commit()
    {
        confirmed = total();
        emit owner->progress(total(), total(), text("Verifying and publishing results"));
        if (!running)
            return;
        json(
            "POST", uploadPath() + QLatin1String("/commit"), QByteArrayLiteral("{}"),
            [this](const QJsonObject& receipt) {
                const bool valid =
                    receipt.value(QLatin1String("state")).toString() == QLatin1String("COMMITTED") &&
                    receipt.value(QLatin1String("content_uuid")) ==
                        metadata.value(QLatin1String("content_uuid"));
                stop();
                if (valid)
                    emit owner->finished(receipt);
                else
                    emit owner->failed(QStringLiteral("INVALID_RECEIPT"),
                                       text("Invalid publication receipt."));
            },
            [this] { uploadStatus(); }, false);
    }

    // Download road.

    void startDownload(const QJsonValue& callerContent)
    {
        json(
            "GET", QLatin1Char('/') + segment(QLatin1String("result_uuid")), {},
            [this, callerContent](const QJsonObject& answer) {
                if (answer.value(QLatin1String("content_uuid")) != callerContent) {
                    fail(QStringLiteral("CONTENT_CHANGED"),
                         text("The result was replaced. Download the new result explicitly."));
                    return;
                }
                // From here on sizes, digests and identifiers come from the server's answer, so
                // they are validated before any of them forms a path or a range.
                metadata = answer;
                if (!validateMetadata() || !validId(metadata.value(QLatin1String("result_uuid")))) {
                    fail(QStringLiteral("INVALID_METADATA"), text("Invalid result metadata."));
                    return;
                }
                downloadNext();
            },
            {}, false);
    }

    // The entity tag has the form "content:kind:digest" with the quotes included. It is sent in
    // If-Match and expected back in ETag, which binds the bytes to one version of one file.
    QByteArray tag() const
    {
        return '"' + metadata.value(QLatin1String("content_uuid")).toString().toLatin1() + ':' +
               kind().toLatin1() + ':' +
               metadata.value(kind() + QLatin1String("_sha256")).toString().toLatin1() + '"';
    }

    qint64 remaining() const { return size(kind()) - confirmed; }

    // Handles the file at kindIndex and is entered again for the next file and after every retry.
    // A finished ".json" is verified and skipped, a ".part" is continued from its length, and
    // after the second file the transfer ends.
    void downloadNext()
    {
        if (kindIndex >= 2) {
            // Copied because a slot may start another transfer from the signal, which overwrites
            // the member.
            const QJsonObject answer = metadata;
            stop();
            emit owner->finished(answer);
            return;
        }
        const QString finalPath = path(QStringLiteral(".json"));
        if (QFileInfo::exists(finalPath)) {
            verify(finalPath, [this] {
                ++kindIndex;
                downloadNext();
            });
            return;
        }
        partial.setFileName(path(QStringLiteral(".part")));
        // ReadWrite creates a missing file and does not truncate an existing one, so bytes from an
        // earlier attempt are kept.
        if (!partial.open(QIODevice::ReadWrite)) {
            fail(QStringLiteral("LOCAL_WRITE"), text("Cannot open the partial result file."));
            return;
        }
        confirmed = partial.size();
        const qint64 expected = size(kind());
        if (expected < confirmed) {
            partial.close();
            fail(QStringLiteral("PARTIAL_SIZE"),
                 text("The partial file is larger than the expected result."));
            return;
        }
        // A complete partial file goes straight to verification, as a range starting at its end
        // would ask for nothing.
        if (expected == confirmed) {
            partial.close();
            finishFile();
            return;
        }
        QStorageInfo storage(directory);
        storage.refresh();
        if (storage.isValid()) {
            const qint64 override = result_transfer_seams::availableBytesOverride.load();
            const qint64 available = override >= 0 ? override : storage.bytesAvailable();
            // While the first file is loading, the second is counted too, so a lack of space shows
            // before the first one is fetched. With sizes 1000 and 500 and 400 bytes present, 1100
            // are needed.
            const qint64 needed = remaining() + (kindIndex == 0 ? size(kindName(1)) : 0);
            if (available < needed) {
                fail(QStringLiteral("DISK_FULL"), text("Not enough disk space to download the results."));
                return;
            }
        }
        // The file opens at position 0; without the seek the new bytes would overwrite the ones
        // already kept.
        if (!partial.seek(confirmed)) {
            fail(QStringLiteral("LOCAL_WRITE"), text("Cannot seek in the partial file."));
            return;
        }
        QNetworkRequest req =
            request(url(QLatin1Char('/') + segment(QLatin1String("result_uuid")) + QLatin1Char('/') +
                        segment(QLatin1String("content_uuid")) + QLatin1Char('/') + kind()));
        req.setRawHeader("If-Match", tag());
        req.setRawHeader("Range", "bytes=" + QByteArray::number(confirmed) + '-');
        QNetworkReply* r = network.get(req);
        received = 0;
        rangeAccepted = false;
        pendingError.clear();
        arm(r, file_ms, false);
        QObject::connect(r, &QNetworkReply::readyRead, owner, [this, r] { readBody(r); });
        QObject::connect(r, &QNetworkReply::finished, owner, [this, r] { fileFinished(r); });
    }

    // Accepts exactly the requested rest. With 400 of 1000 bytes present, Content-Length must be
    // 600 and Content-Range "bytes 400-999/1000". A different range or an encoded body would put
    // wrong bytes behind the existing ones.
    bool headersMatch(QNetworkReply* r) const
    {
        const qint64 expected = size(kind());
        bool number = false;
        const qint64 length = r->rawHeader("Content-Length").toLongLong(&number, 10);
        const QByteArray range = "bytes " + QByteArray::number(confirmed) + '-' +
                                 QByteArray::number(expected - 1) + '/' + QByteArray::number(expected);
        const QByteArray encoding = r->rawHeader("Content-Encoding");
        return number && length == remaining() && r->rawHeader("Content-Range") == range &&
               r->rawHeader("ETag") == tag() && (encoding.isEmpty() || encoding == "identity");
    }

    // Appends body bytes to the partial file. It runs for readyRead and once more from
    // fileFinished(), so the headers are checked on the first call that sees a 206 and the outcome
    // is kept in rangeAccepted.
    void readBody(QNetworkReply* r)
    {
        if (httpStatus(r) != 206 || !pendingError.isEmpty()) {
            // An error page, or what follows a recorded error, is read and dropped. Left unread,
            // it would fill the limited buffer and hold the reply back.
            while (r->bytesAvailable() > 0 && !r->read(piece_size).isEmpty()) {
            }
            return;
        }
        if (!rangeAccepted) {
            if (!headersMatch(r)) {
                // Recorded before abort(), which runs fileFinished() at once; that function
                // reports this text.
                pendingError = text("Invalid download range or content identity.");
                r->abort();
                return;
            }
            rangeAccepted = true;
        }
        while (r->bytesAvailable() > 0) {
            const QByteArray piece = r->read(piece_size);
            if (piece.isEmpty())
                break;
            // More bytes than the range allows are refused before they are written, so the partial
            // file does not grow past the expected size.
            if (received + piece.size() > remaining() || partial.write(piece) != piece.size()) {
                pendingError = text("Cannot save the downloaded result.");
                r->abort();
                return;
            }
            received += piece.size();
            emit owner->progress((kindIndex == 1 ? size(kindName(0)) : 0) + confirmed + received, total(),
                                 text("Downloading results"));
            // A slot may have stopped the transfer, which closes the partial file.
            if (!running)
                return;
        }
    }

    // Drains and closes the file before judging the reply, so that a retry measures the partial
    // length from what was really written.
    void fileFinished(QNetworkReply* r)
    {
        readBody(r);
        stallTimer.stop();
        deadlineTimer.stop();
        if (reply == r)
            reply = nullptr;
        r->deleteLater();
        const bool flushed = !partial.isOpen() || partial.flush();
        partial.close();
        if (!running)
            return;
        // Comes before the retry check, because the abort was caused locally and its reason is
        // more exact than the network error.
        if (!pendingError.isEmpty()) {
            fail(QStringLiteral("DOWNLOAD_IO"), pendingError);
            return;
        }
        if (!flushed) {
            fail(QStringLiteral("DOWNLOAD_IO"), text("Cannot flush the downloaded file."));
            return;
        }
        const int status = httpStatus(r);
        if (retryable(timedOut, status, r->error())) {
            // The retry enters downloadNext(), which takes the new file length as the start of the
            // next range.
            retry(r, [this] { downloadNext(); });
            return;
        }
        // A complete 200 answer does not pass: rangeAccepted is set for a 206 with matching
        // headers and nothing else.
        if (r->error() == QNetworkReply::NoError && rangeAccepted && received == remaining()) {
            attempts = 0;
            finishFile();
            return;
        }
        fail(QStringLiteral("HTTP_%1").arg(status),
             text("Download interrupted or the result was replaced/deleted."));
    }

    // The name ".json" is given after size and digest match. QFile::rename() does not replace an
    // existing file; downloadNext() has already looked for one.
    void finishFile()
    {
        verify(path(QStringLiteral(".part")), [this] {
            if (!QFile::rename(path(QStringLiteral(".part")), path(QStringLiteral(".json")))) {
                fail(QStringLiteral("LOCAL_RENAME"), text("Cannot finalize the downloaded file."));
                return;
            }
            ++kindIndex;
            downloadNext();
        });
    }

    // Hashes on a separate thread and continues on the owner's thread. Size and digest are taken
    // for the current kindIndex, so the index must not move before onOk runs.
    void verify(const QString& file, const Action& onOk)
    {
        const QByteArray digest = metadata.value(kind() + QLatin1String("_sha256")).toString().toLatin1();
        const qint64 expected = size(kind());
        emit owner->progress(kindIndex == 1 ? size(kindName(0)) : 0, total(), text("Verifying results"));
        if (!running)
            return;
        // Shared with the thread and read after it has finished, so no lock is needed.
        auto result = std::make_shared<QString>();
        const std::atomic<bool>* flag = &cancel;
        verifyThread.reset(QThread::create([file, digest, expected, flag, result] {
            checkFile(file, digest, expected, flag, result.get());
        }));
        const qint64 started = generation;
        QObject::connect(verifyThread.get(), &QThread::finished, owner, [this, started, result, onOk] {
            // A completion already queued when stop() ran can still be delivered, and by then
            // verifyThread may be empty or belong to another transfer.
            if (started != generation)
                return;
            // finished is emitted shortly before the thread has really ended; destroying it
            // earlier would terminate the program.
            verifyThread->wait();
            verifyThread.reset();
            if (!running)
                return;
            if (result->isEmpty())
                onOk();
            else
                fail(QStringLiteral("FILE_INTEGRITY"), *result);
        });
        verifyThread->start(QThread::InheritPriority);
    }
};

result_transfer_client::result_transfer_client(QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(this))
{
}

result_transfer_client::~result_transfer_client()
{
    // Ends the reply and the verify thread while the object they refer to still exists.
    d->stop();
    d.reset();
}

void result_transfer_client::upload(const QUrl& server, const QJsonObject& manifest, const QString& directory)
{
    if (!d->begin(server, manifest, directory, true))
        return;
    if (!d->validateMetadata() || !Impl::validId(d->metadata.value(QLatin1String("upload_uuid")))) {
        d->fail(QStringLiteral("INVALID_MANIFEST"), text("Invalid upload manifest."));
        return;
    }
    // The manifest is also sent when an upload resumes. The answer's content is not used; the
    // status request that follows tells where to continue.
    d->json(
        "POST", QStringLiteral("/uploads"), QJsonDocument(manifest).toJson(QJsonDocument::Compact),
        [this](const QJsonObject&) { d->uploadStatus(); }, {}, false);
}

void result_transfer_client::download(const QUrl& server, const QJsonObject& metadata,
                                      const QString& directory)
{
    if (!d->begin(server, metadata, directory, false))
        return;
    if (!Impl::validId(metadata.value(QLatin1String("result_uuid"))) ||
        !Impl::validId(metadata.value(QLatin1String("content_uuid")))) {
        d->fail(QStringLiteral("INVALID_METADATA"), text("Invalid result metadata."));
        return;
    }
    // The caller's content_uuid is handed over separately, because the metadata member is replaced
    // by the server's answer.
    d->startDownload(metadata.value(QLatin1String("content_uuid")));
}

void result_transfer_client::stop()
{
    d->stop();
}

bool result_transfer_client::isRunning() const
{
    return d->running;
}

} // namespace kvrd::data::sync
