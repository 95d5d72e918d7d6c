/*
 * Runs one job at a time, either hashing a recording or carrying out a delivery request, with busy
 * marking the job. send() checks its arguments and then posts JSON or streams the file; watch()
 * attaches the limits, and answered() judges the reply. A prepared link is announced by
 * uploadPrepared and leaves the job open for continueUpload(); other outcomes reach endJob() and
 * the finished signal. Hashing advances in event-loop steps and reports through fileHashed. The
 * end of a job clears busy before its signal goes out and raises generation, which makes queued
 * steps of an older job do nothing.
 */
#include "kvrd/data/sync/record_upload_client.h"

#include "delivery_seams.h"
#include "url_redactor.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace kvrd::data::sync {

namespace {

constexpr qint64 answerLimit = 65536;
// The times are in milliseconds, one minute for a JSON request and one hour for an upload; the
// hash reads 1 MiB per step.
constexpr qint64 jsonLimitMs = 60000;
constexpr qint64 uploadLimitMs = 3600000;
constexpr qint64 hashChunk = 1048576;

const QString migratorShared = QStringLiteral("MIGRATOR_SHARED");
const QString httpUpload = QStringLiteral("HTTP_UPLOAD");

bool isFingerprint(const QString& text)
{
    // Upper-case digits do not match; hashStep() produces the lower-case form.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(text).hasMatch();
}

// The file as it is now: a regular file that is no symbolic link.
bool isPlainFile(const QFileInfo& info)
{
    return !info.isSymLink() && info.isFile();
}

QNetworkRequest requestTo(const QUrl& url)
{
    QNetworkRequest request(url);
    // Qt 6 follows redirects unless told: a 3xx is an answer like any other.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // This timeout concerns a transfer that stands still. The timer in watch() limits the total
    // time, even when bytes keep arriving.
    request.setTransferTimeout(delivery_seams::scaled(jsonLimitMs));
    return request;
}

} // namespace

record_upload_client::record_upload_client(QObject* parent) : QObject(parent) {}

record_upload_client::~record_upload_client()
{
    stop();
}

QUrl record_upload_client::endpointUrl(const QString& baseUrl, const QString& endpoint)
{
    // A base that does not parse strictly gives an empty URL.
    QUrl url(baseUrl, QUrl::StrictMode);
    if (!url.isValid())
        return QUrl();
    // The path is read decoded and set decoded, so an escaped character is not escaped twice.
    // "/api/" and "/api" both lead to "/api/endpoint", and an empty path leads to "/endpoint". A
    // query in the base stays.
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QLatin1Char('/') + endpoint, QUrl::DecodedMode);
    url.setFragment(QString());
    return url;
}

bool record_upload_client::isValidLink(const QString& link)
{
    // The set has no slash, percent sign or question mark, so a link adds one segment to the
    // upload path. It does admit dots, which is why the two dot segments are compared separately.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_{}.-]+$"));
    return link != QStringLiteral(".") && link != QStringLiteral("..") && pattern.match(link).hasMatch();
}

bool record_upload_client::send(Operation operation, const QString& transport, const QString& url,
                                bool daemonWork, const QJsonObject& metadata, const QString& sha256,
                                const QString& path, const QString& uploadLink)
{
    // A refused call returns false, changes nothing and emits nothing. After acceptance the
    // outcome comes by signal, possibly before send() has returned, because startUpload() reports
    // local failures directly.
    if (busy)
        return false;
    const QUrl base(url, QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty())
        return false;
    if (base.scheme() != QStringLiteral("http") && base.scheme() != QStringLiteral("https"))
        return false;
    if (transport != migratorShared && transport != httpUpload)
        return false;
    if (!isFingerprint(sha256))
        return false;

    busy = true;
    // Stored before the operation starts: postJson() and startUpload() read these members, and
    // continueUpload() may need them much later.
    deliveryUrl = url;
    filePath = path;
    payload = metadata;
    fileSha256 = sha256;

    QJsonObject withHash = metadata;
    withHash.insert(QStringLiteral("file_sha256"), sha256);
    const bool shared = transport == migratorShared;
    switch (operation) {
    case Send:
        // HTTP_UPLOAD sends in two stages. Without a link, postRecordMeta asks for one, with the
        // metadata as given and no hash added; with a link, the file goes out at once.
        if (shared)
            postJson(daemonWork ? QStringLiteral("postDaemonWorkRecordMeta")
                                : QStringLiteral("postMigratorRecordMeta"),
                     withHash, false);
        else if (uploadLink.isEmpty())
            postJson(QStringLiteral("postRecordMeta"), metadata, true);
        else
            startUpload(uploadLink);
        break;
    case Cancel:
        if (shared)
            postJson(daemonWork ? QStringLiteral("cancelDaemonWorkRecordMeta")
                                : QStringLiteral("cancelMigratorRecordMeta"),
                     withHash, false);
        else
            postJson(QStringLiteral("cancelPendingRecordUpload"), withHash, false);
        break;
    case Status:
        postJson(QStringLiteral("getRecordDeliveryStatus"), withHash, false);
        break;
    }
    return true;
}

void record_upload_client::continueUpload(const QString& link)
{
    // Only in the prepared state: busy, nothing in flight, not hashing.
    if (!busy || reply || hasher)
        return;
    startUpload(link);
}

void record_upload_client::postJson(const QString& endpoint, const QJsonObject& body, bool preparing)
{
    QNetworkRequest request = requestTo(endpointUrl(deliveryUrl, endpoint));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    watch(network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)), jsonLimitMs, preparing);
}

void record_upload_client::startUpload(const QString& link)
{
    if (!isValidLink(link)) {
        // Status 200 marks the link as a bad server answer although no request is made here. The
        // failures of the local file below report 0.
        endJob(false, 200, QJsonObject(), tr("The server returned an invalid record link."));
        return;
    }
    const QString unavailable =
        tr("The recording is unavailable or its size no longer matches the saved metadata.");
    const QFileInfo info(filePath);
    // The size in the metadata must be a number equal to the size on disk now. A missing value is
    // no double and fails, so a recording that has grown since is not sent under old metadata.
    const QJsonValue size = payload.value(QStringLiteral("record_options_json"))
                                .toObject()
                                .value(QStringLiteral("recordFileSize"));
    if (!isPlainFile(info) || !size.isDouble() || size.toDouble() != double(info.size())) {
        endJob(false, 0, QJsonObject(), unavailable);
        return;
    }
    auto* body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // The body owns the file, so deleting the body on failure deletes the file object too.
    auto* file = new QFile(filePath, body);
    if (!file->open(QIODevice::ReadOnly)) {
        delete body;
        endJob(false, 0, QJsonObject(), unavailable);
        return;
    }
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("audio/wav"));
    part.setRawHeader("Content-Disposition", R"(form-data; name="file"; filename="record.wav")");
    part.setBodyDevice(file);
    body->append(part);

    QNetworkReply* request =
        network.post(requestTo(endpointUrl(deliveryUrl, QStringLiteral("uploadRecord/") + link)), body);
    // The body and its open file go with the request.
    body->setParent(request);
    watch(request, uploadLimitMs, false);
}

void record_upload_client::watch(QNetworkReply* request, qint64 limitMs, bool preparing)
{
    // Set before anything can finish; continueUpload() and stop() tell by it whether a request is
    // in flight.
    reply = request;
    // One byte more than an answer may have: its arrival shows the excess.
    request->setReadBufferSize(answerLimit + 1);
    connect(request, &QNetworkReply::readyRead, this, [request] {
        // An answer of 65536 bytes is accepted, and one byte more aborts the request. The abort
        // ends in answered() like any other finish.
        if (request->bytesAvailable() > answerLimit)
            request->abort();
    });
    // A child of the request, so the timer disappears with it and cannot abort a later one.
    auto* limit = new QTimer(request);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, request, &QNetworkReply::abort);
    limit->start(delivery_seams::scaled(limitMs));
    connect(request, &QNetworkReply::finished, this,
            [this, request, preparing] { answered(request, preparing); });
}

void record_upload_client::answered(QNetworkReply* request, bool preparing)
{
    // The request is answered once; later signals from it must not touch the next job.
    disconnect(request, nullptr, this, nullptr);
    // Becomes 0 when the connection failed before a status line arrived.
    const int status = request->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An aborted request is closed and has nothing left to read.
    const QByteArray body = request->isOpen() ? request->readAll() : QByteArray();
    QJsonObject answer;
    bool valid = status == 200 && request->error() == QNetworkReply::NoError && body.size() <= answerLimit;
    // The body is parsed for failed requests too, so that the receiver of finished() gets the
    // server's answer object; valid stays false for them.
    if (body.size() <= answerLimit) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error == QJsonParseError::NoError && document.isObject())
            answer = document.object();
        else
            valid = false;
    }
    // Both flags must be present as booleans: {"error":false,"success":true} passes,
    // {"success":true} alone does not.
    const QJsonValue error = answer.value(QStringLiteral("error"));
    const QJsonValue success = answer.value(QStringLiteral("success"));
    valid = valid && error.isBool() && !error.toBool() && success.isBool() && success.toBool();
    if (preparing)
        valid = valid && answer.value(QStringLiteral("link")).isString();
    // Qt's error text can contain the request's URL, so it is redacted before it is shown.
    const QString text = valid ? QString()
                               : tr("Record delivery request failed (HTTP %1): %2")
                                     .arg(status)
                                     .arg(url_redactor::redact(request->errorString()));
    // Cleared before the signal: a receiver may call continueUpload() directly, which refuses
    // while a reply is set. busy stays true in the prepared state.
    reply = nullptr;
    request->deleteLater();
    if (preparing && valid) {
        emit uploadPrepared(answer.value(QStringLiteral("link")).toString());
        return;
    }
    endJob(valid, status, answer, text);
}

void record_upload_client::endJob(bool valid, int status, const QJsonObject& answer, const QString& error)
{
    // busy is cleared before the signal, so a receiver can start the next job from its slot.
    busy = false;
    ++generation;
    emit finished(valid, status, answer, error);
}

bool record_upload_client::hashFile(const QString& path)
{
    // Links, empty files and files that do not open are refused with false and without a signal.
    if (busy)
        return false;
    const QFileInfo info(path);
    if (!isPlainFile(info) || info.size() == 0)
        return false;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    // Size and time are noted before the first read, and hashStep() compares them after the last
    // one.
    expectedSize = info.size();
    expectedModified = info.lastModified();
    hashFileHandle = file.release();
    hasher = new QCryptographicHash(QCryptographicHash::Sha256);
    busy = true;
    // The step carries the number of its job. Without it, stop() followed by another hashFile()
    // would let the old queued step read from the new job's file.
    QTimer::singleShot(0, this, [this, job = generation] {
        if (job == generation)
            hashStep();
    });
    return true;
}

void record_upload_client::hashStep()
{
    if (!hasher)
        return;
    QByteArray chunk(hashChunk, Qt::Uninitialized);
    const qint64 read = hashFileHandle->read(chunk.data(), hashChunk);
    if (read < 0) {
        endHashing();
        emit fileHashed(QString(), tr("Cannot read the completed recording for hashing."));
        return;
    }
    hasher->addData(QByteArrayView(chunk.constData(), read));
    // A full chunk means that more may follow. A file of exactly 1 MiB takes a second step, which
    // reads 0 bytes and ends the job.
    if (read == hashChunk) {
        QTimer::singleShot(0, this, [this, job = generation] {
            if (job == generation)
                hashStep();
        });
        return;
    }
    // A short read is the end of the file as it is now.
    const QFileInfo now(hashFileHandle->fileName());
    // A new QFileInfo looks at the path again, so a file replaced under the same name is noticed
    // by its size or time as well.
    const bool same = isPlainFile(now) && now.size() == expectedSize &&
                      hashFileHandle->pos() == expectedSize && now.lastModified() == expectedModified;
    // The digest has to be taken before endHashing() deletes the hasher.
    const QString sha256 = QString::fromLatin1(hasher->result().toHex());
    endHashing();
    if (same)
        emit fileHashed(sha256, QString());
    else
        emit fileHashed(QString(), tr("The recording changed while its hash was being calculated."));
}

void record_upload_client::endHashing()
{
    delete hashFileHandle;
    hashFileHandle = nullptr;
    delete hasher;
    hasher = nullptr;
    busy = false;
    ++generation;
}

void record_upload_client::stop()
{
    if (QNetworkReply* request = reply.data()) {
        // abort() emits finished at once, so the connections go first; otherwise answered() would
        // report a job that was stopped.
        disconnect(request, nullptr, this, nullptr);
        reply = nullptr;
        request->abort();
        request->deleteLater();
    }
    delete hashFileHandle;
    hashFileHandle = nullptr;
    delete hasher;
    hasher = nullptr;
    busy = false;
    ++generation;
}

} // namespace kvrd::data::sync
