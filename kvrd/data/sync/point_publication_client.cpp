#include <kvrd/data/sync/point_publication_client.h>

#include "sync_time_scale.h"
#include "url_redactor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

namespace kvrd::data::sync {

namespace {

const char tooLargeProperty[] = "publicationResponseTooLarge";

const QString invalidUuidMessage = QStringLiteral("Project UUID is missing or invalid.");
const QString invalidUuidServerMessage = QStringLiteral(
    "Project UUID is missing or invalid. Reopen the project to repair its identity before retrying.");
const QString invalidResponse = QStringLiteral("INVALID_PUBLICATION_RESPONSE");

QString operationPath(point_publication_client::Operation operation)
{
    switch (operation) {
    case point_publication_client::CAPABILITIES:
        return QStringLiteral("/getConfigurationCapabilities");
    case point_publication_client::PING:
        return QStringLiteral("/ping");
    case point_publication_client::PUBLISH:
        return QStringLiteral("/publishProjectConfiguration");
    }
    return QString();
}

bool isPublishedPoint(const QJsonObject& point)
{
    static const QRegularExpression revisionPattern(QStringLiteral("^[1-9][0-9]{0,18}$"));
    static const QRegularExpression digestPattern(QStringLiteral("^[0-9a-f]{64}$"));
    const QString uuidText = point.value(QLatin1String("point_uuid")).toString();
    const QUuid uuid(uuidText);
    if (uuid.isNull() || uuid.toString(QUuid::WithBraces) != uuidText)
        return false;
    const QString result = point.value(QLatin1String("result")).toString();
    if (result != QLatin1String("PUBLISHED") && result != QLatin1String("UNCHANGED"))
        return false;
    const QString revision = point.value(QLatin1String("revision")).toString();
    bool ok = false;
    if (!revisionPattern.match(revision).hasMatch() || revision.toLongLong(&ok) <= 0 || !ok)
        return false;
    if (!digestPattern.match(point.value(QLatin1String("digest")).toString()).hasMatch())
        return false;
    const QString state = point.value(QLatin1String("state")).toString();
    return state == QLatin1String("ACTIVE") || state == QLatin1String("INCOMPLETE") ||
           state == QLatin1String("DELETED");
}

} // namespace

point_publication_client::point_publication_client(QObject* parent) : QObject(parent), network(this) {}

void point_publication_client::publish(const QString& baseUrl, const QUuid& uuid)
{
    if (busy)
        return;
    busy = true;
    url = QUrl(baseUrl, QUrl::TolerantMode);
    projectUuid = uuid;
    if (projectUuid.isNull()) {
        _fail(QStringLiteral("INVALID_PROJECT_UUID"), invalidUuidMessage);
        return;
    }
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || url.hasFragment() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        _fail(QStringLiteral("INVALID_SYNC_URL"), QStringLiteral("The synchronization URL is invalid."));
        return;
    }
    _request(CAPABILITIES);
}

void point_publication_client::_request(Operation operation)
{
    QUrl target = url;
    QString path = target.path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    target.setPath(path + operationPath(operation), QUrl::DecodedMode);

    QNetworkRequest request(target);
    request.setTransferTimeout(sync_time_scale::interval(transferTimeoutMs));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));

    QNetworkReply* reply = nullptr;
    if (operation == PUBLISH) {
        const QJsonObject body{{QStringLiteral("project_uuid"), projectUuid.toString(QUuid::WithBraces)}};
        reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    } else {
        reply = network.get(request);
    }

    // The deadline dies with the reply; aborting finishes the reply, which is
    // then handled as a network failure.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(sync_time_scale::interval(totalTimeoutMs));

    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        if (reply->bytesAvailable() > maxAnswerBytes) {
            reply->setProperty(tooLargeProperty, true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, operation] { handleAnswer(reply, operation); });
}

void point_publication_client::handleAnswer(QNetworkReply* reply, Operation operation)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();

    if (reply->property(tooLargeProperty).toBool() ||
        (reply->isOpen() && reply->bytesAvailable() > maxAnswerBytes)) {
        _fail(invalidResponse, QStringLiteral("The publication response is too large."));
        return;
    }
    if (operation == CAPABILITIES && status == 404 && error == QNetworkReply::ContentNotFoundError) {
        _request(PING);
        return;
    }

    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    const QJsonObject object = document.object();

    if (status != 200 || error != QNetworkReply::NoError) {
        QString code = object.value(QLatin1String("code")).toString();
        if (code.isEmpty())
            code = QStringLiteral("PUBLICATION_REQUEST_FAILED");
        if (code == QLatin1String("INVALID_PROJECT_UUID")) {
            _fail(code, invalidUuidServerMessage);
            return;
        }
        QString message = object.value(QLatin1String("message")).toString();
        if (message.isEmpty())
            message = url_redactor::redact(reply->errorString());
        _fail(code, QStringLiteral("Configuration publication request failed (HTTP %1): %2")
                        .arg(status)
                        .arg(message));
        return;
    }

    if (operation == PING) {
        busy = false;
        emit unsupported(QStringLiteral("Project data was synchronized, but this server does not support "
                                        "configuration publication. Running daemons will not receive these "
                                        "changes."));
        return;
    }

    const QJsonValue errorValue = object.value(QLatin1String("error"));
    const QJsonValue successValue = object.value(QLatin1String("success"));
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !errorValue.isBool() ||
        errorValue.toBool() || !successValue.isBool() || !successValue.toBool()) {
        _fail(invalidResponse, QStringLiteral("The server returned an invalid publication response."));
        return;
    }

    if (operation == CAPABILITIES) {
        const QJsonValue versions = object.value(QLatin1String("snapshot_format_versions"));
        if (object.value(QLatin1String("publication_api_version")).toInt() == 1 && versions.isArray() &&
            versions.toArray().contains(QJsonValue(1))) {
            _request(PUBLISH);
        } else {
            _fail(QStringLiteral("PUBLICATION_FORMAT_UNSUPPORTED"),
                  QStringLiteral("The server's configuration publication format is not supported."));
        }
        return;
    }

    if (!isConsistent(object)) {
        _fail(invalidResponse, QStringLiteral("The server returned inconsistent point publication results."));
        return;
    }
    busy = false;
    emit finished(object);
}

bool point_publication_client::isConsistent(const QJsonObject& answer)
{
    const QJsonValue complete = answer.value(QLatin1String("complete"));
    const QJsonValue points = answer.value(QLatin1String("points"));
    bool valid = complete.isBool() && points.isArray();
    bool anyFailed = false;
    QSet<QString> seen;
    for (const QJsonValue& element : points.toArray()) {
        if (valid && !element.isObject())
            valid = false;
        const QJsonObject point = element.toObject();
        const QJsonValue uuidValue = point.value(QLatin1String("point_uuid"));
        const QString uuidText = uuidValue.toString();
        const QString result = point.value(QLatin1String("result")).toString();
        if (valid && (!uuidValue.isString() || seen.contains(uuidText)))
            valid = false;
        seen.insert(uuidText);
        if (result == QLatin1String("FAILED")) {
            anyFailed = true;
            if (valid)
                valid = !point.value(QLatin1String("code")).toString().isEmpty() &&
                        point.value(QLatin1String("message")).isString();
        } else if (valid) {
            valid = isPublishedPoint(point);
        }
    }
    return valid && complete.toBool() != anyFailed;
}

void point_publication_client::_fail(const QString& code, const QString& message)
{
    busy = false;
    emit failed(code, message);
}

} // namespace kvrd::data::sync
