#include "kvrd/data/sync/identity_delivery_recovery.h"

#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/pointModels/points_model.h"
#include "kvrd/data/project.h"
#include "kvrd/storage/local_storage.h"
#include "kvrd_log.h"
#include "sync_time_scale.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace kvrd::data::sync {

namespace {

const QString tag = QStringLiteral("SYNC][IDENTITY");

bool isFingerprint(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(text).hasMatch();
}

bool usableDestination(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() && !url.hasFragment() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool asksAbout(const QJsonObject& entry)
{
    return entry.value(QLatin1String("identity_quarantine")).toBool() &&
           !entry.value(QLatin1String("identity_delivery_confirmed")).toBool() &&
           usableDestination(entry.value(QLatin1String("delivery_url")).toString()) &&
           isFingerprint(entry.value(QLatin1String("file_sha256")).toString());
}

QUrl statusUrl(const QString& deliveryUrl)
{
    QUrl url(deliveryUrl, QUrl::TolerantMode);
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/getRecordDeliveryStatus"), QUrl::DecodedMode);
    return url;
}

// The status to act on, or an empty text when the answer is not trustworthy.
QString trustedStatus(QNetworkReply* reply, const QByteArray& body)
{
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || httpStatus != 200 ||
        body.size() > identity_delivery_recovery::maxAnswerBytes)
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject answer = document.object();
    const QJsonValue success = answer.value(QLatin1String("success"));
    const QJsonValue error = answer.value(QLatin1String("error"));
    if (!success.isBool() || !success.toBool() || !error.isBool() || error.toBool())
        return {};

    const QString status = answer.value(QLatin1String("status")).toString();
    const QJsonValue deleteSafe = answer.value(QLatin1String("source_delete_safe"));
    const QJsonValue changeSafe = answer.value(QLatin1String("destination_change_safe"));
    const bool delivered = status == QLatin1String("COMMITTED") || status == QLatin1String("RETAINED_OUT");
    const bool fenced = status == QLatin1String("FENCED");
    const bool consistent = deleteSafe.isBool() && changeSafe.isBool() && deleteSafe.toBool() == delivered &&
                            changeSafe.toBool() == fenced;
    if (!consistent || !(delivered || fenced))
        return {};
    return status;
}

} // namespace

identity_delivery_recovery::identity_delivery_recovery(kvrd::data::project* project, QObject* parent)
    : QObject(parent), _project(project)
{
    _scanTimer.setInterval(sync_time_scale::interval(scanIntervalMs));
    connect(&_scanTimer, &QTimer::timeout, this, &identity_delivery_recovery::scan);
    _scanTimer.start();
    QTimer::singleShot(0, this, &identity_delivery_recovery::scan);
}

identity_delivery_recovery::~identity_delivery_recovery()
{
    if (_reply) {
        // The reply's handlers capture this object: cut them before aborting.
        QNetworkReply* reply = _reply;
        _reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        delete reply;
    }
}

void identity_delivery_recovery::scan()
{
    if (_reply || !_pending.isEmpty() || !_project || !_project->pointsModel || !_project->localStorage)
        return;
    const QList<pointModels::points_item*> points = _project->pointsModel->pointsInUuidOrder();
    for (const pointModels::points_item* point : points) {
        const QString pointUuid = point->uuid.toString();
        QJsonArray entries;
        if (!_project->localStorage->loadMigrations(pointUuid, entries)) {
            kvrd::log::warning(tag, tr("Cannot inspect held recordings for point %1.").arg(pointUuid));
            continue;
        }
        for (const QJsonValue& value : std::as_const(entries)) {
            const QJsonObject entry = value.toObject();
            if (asksAbout(entry))
                _pending.append({pointUuid, entry});
        }
    }
    next();
}

void identity_delivery_recovery::next()
{
    if (_reply || _pending.isEmpty())
        return;
    const auto [pointUuid, entry] = _pending.takeFirst();

    QJsonObject body = entry.value(QLatin1String("payload")).toObject();
    body.insert(QLatin1String("file_sha256"), entry.value(QLatin1String("file_sha256")));
    QNetworkRequest request(statusUrl(entry.value(QLatin1String("delivery_url")).toString()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* reply = _network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    _reply = reply;
    reply->setReadBufferSize(maxAnswerBytes + 1);
    // Aborted once readyRead() has returned: an abort from inside it lets Qt
    // set a second error on the reply and warn about it.
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        if (reply->bytesAvailable() > maxAnswerBytes)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    QTimer::singleShot(sync_time_scale::interval(answerTimeoutMs), reply, [reply] {
        if (!reply->isFinished())
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, pointUuid, entry] { answered(reply, pointUuid, entry); });
}

void identity_delivery_recovery::answered(QNetworkReply* reply, const QString& pointUuid,
                                          const QJsonObject& entry)
{
    // An aborted reply is closed and has nothing left to read.
    const QByteArray body = reply->isOpen() ? reply->read(maxAnswerBytes + 1) : QByteArray();
    const QString status = trustedStatus(reply, body);
    if (!status.isEmpty()) {
        QString error;
        if (_project->localStorage->resolveMigrationIdentity(_project->projectDir, pointUuid, entry, status,
                                                             error)) {
            qInfo().noquote() << kvrd::log::line(
                tag, tr("Previous delivery outcome verified for recording %1: %2")
                         .arg(entry.value(QLatin1String("record_uuid")).toString(), status));
        } else {
            kvrd::log::warning(tag, tr("Cannot release held recording: %1").arg(error));
        }
    }
    _reply = nullptr;
    reply->deleteLater();
    QTimer::singleShot(0, this, &identity_delivery_recovery::next);
}

} // namespace kvrd::data::sync
