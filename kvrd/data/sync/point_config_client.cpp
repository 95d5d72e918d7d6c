// The point configuration client: construction, polling, retries, status,
// log lines and the probes of service URLs.
#include "kvrd/data/sync/point_config_client.h"

#include "kvrd/storage/local_storage.h"
#include "kvrd_log.h"
#include "point_config_checks.h"
#include "sync_time_scale.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <memory>

namespace kvrd::data::sync {

namespace {

using checks = point_config_checks;

const char* const tooLargeMark = "tooLarge";
const char* const pingTimeoutMark = "pingTimeout";
const char* const pendingPings = "pendingPings";

constexpr qint64 readChunk = 65536;
constexpr qint64 pingChunk = 4096;

const QLatin1String headKeys[] = {QLatin1String("project_uuid"), QLatin1String("point_uuid"),
                                  QLatin1String("revision"),     QLatin1String("state"),
                                  QLatin1String("digest"),       QLatin1String("snapshot_format_version")};

QNetworkRequest manualRequest(const QUrl& url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Qt 6 follows redirects unless told: a 3xx is an answer like any other.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

void pingLine(const QString& text)
{
    qInfo().noquote() << kvrd::log::line(u"SYNC][PING", text);
}

// Appends what arrived; marks and aborts a reply whose body passes the bound.
void collect(QNetworkReply* reply, QByteArray& body)
{
    if (reply->property(tooLargeMark).toBool() || !reply->isOpen())
        return;
    body.append(reply->readAll());
    if (body.size() > point_config_client::maxAnswerBytes) {
        reply->setProperty(tooLargeMark, true);
        body.clear();
        reply->abort();
    }
}

} // namespace

point_config_client::point_config_client(QObject* parent) : QObject(parent), _network(this)
{
    _retryTimer.setSingleShot(true);
    connect(&_retryTimer, &QTimer::timeout, this, &point_config_client::_onTimer);
}

point_config_client::~point_config_client()
{
    stop();
}

void point_config_client::configureTimeouts(int requestTimeoutMs, int retryDelayMs, int maxRetryDelayMs)
{
    _initialRetryMs = std::max(retryDelayMs, 1000);
    _requestTimeoutMs = std::max(requestTimeoutMs, 1000);
    _maxRetryMs = std::max(maxRetryDelayMs, _initialRetryMs);
    _retryMs = _initialRetryMs;
}

void point_config_client::start(const QString& url)
{
    if (_running || !_storage || !_initializeError.isEmpty())
        return;
    _url = QUrl(url, QUrl::TolerantMode);
    if (!checks::validUrl(_url) || _url.hasQuery() || _url.hasFragment()) {
        _lastError = tr("The configuration URL is invalid.");
        _log(_lastError);
        return;
    }
    _lastSuccessMs = 0;
    _lastError.clear();
    _retryMs = _initialRetryMs;
    _running = true;
    _probe(&_network, false, url, QJsonObject());
    _request(true);
}

void point_config_client::stop()
{
    _running = false;
    _retryTimer.stop();
    if (QNetworkReply* reply = _reply) {
        _reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

QJsonObject point_config_client::panelStatus() const
{
    QString state;
    if (!_running)
        state = _lastError.isEmpty() ? QStringLiteral("stopped") : QStringLiteral("error");
    else if (!_lastError.isEmpty())
        state = QStringLiteral("retrying");
    else if (_lastSuccessMs == 0)
        state = QStringLiteral("connecting");
    else
        state = _waitingPublication ? QStringLiteral("waiting_publication") : QStringLiteral("connected");
    return {{"state", state},
            {"lastSuccessMs",
             _lastSuccessMs == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(double(_lastSuccessMs))},
            {"lastError", _lastError.isNull() ? QString(QLatin1String("")) : _lastError},
            {"inFlight", !_reply.isNull()}};
}

void point_config_client::_onTimer()
{
    _request(!_appliedIntact || _appliedHead.isEmpty());
}

void point_config_client::_request(bool immediate)
{
    if (!_running || _reply || !_preparedHead.isEmpty())
        return;
    QUrl url = checks::endpoint(_url, immediate ? QStringLiteral("getPointPublication")
                                                : QStringLiteral("waitPointPublication"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("project_uuid"), _projectUuid.toString());
    query.addQueryItem(QStringLiteral("point_uuid"), _pointUuid.toString());
    if (!immediate) {
        query.addQueryItem(QStringLiteral("after_revision"),
                           _waitingPublication ? QStringLiteral("0") : appliedRevision());
        if (!_waitingPublication && !_appliedHead.isEmpty())
            query.addQueryItem(QStringLiteral("after_digest"), appliedDigest());
    }
    url.setQuery(query);

    QNetworkReply* reply = _network.get(manualRequest(url, _requestTimeoutMs));
    _reply = reply;
    reply->setReadBufferSize(readChunk);
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(_requestTimeoutMs);

    auto body = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, body] { collect(reply, *body); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, immediate] {
        collect(reply, *body);
        _answer(reply, immediate, *body);
    });
}

void point_config_client::_answer(QNetworkReply* reply, bool immediate, const QByteArray& body)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError networkError = reply->error();
    const bool tooLarge = reply->property(tooLargeMark).toBool();
    _reply = nullptr;
    reply->deleteLater();
    if (!_running)
        return;

    const auto restored = [this] {
        _noteSyncResponse();
        if (_connectionLost) {
            _log(tr("Configuration connection restored."));
            _connectionLost = false;
        }
    };
    if (status == 204 && !immediate && networkError == QNetworkReply::NoError) {
        restored();
        _retryMs = _initialRetryMs;
        _request(false);
        return;
    }
    if (status == 409 && !immediate) {
        _request(true);
        return;
    }
    if (status == 410 && immediate) {
        _log(tr("The point has not been published; waiting for synchronization."));
        _noteSyncResponse();
        _waitingPublication = true;
        _request(false);
        return;
    }
    if (status == 200 && networkError == QNetworkReply::NoError && !tooLarge) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        const QJsonObject answer = document.object();
        const QJsonValue success = answer.value(QLatin1String("success"));
        const QJsonValue failed = answer.value(QLatin1String("error"));
        if (parseError.error != QJsonParseError::NoError || !document.isObject() || !failed.isBool() ||
            failed.toBool() || !success.isBool() || !success.toBool() ||
            !checks::validHead(answer, _projectUuid, _pointUuid)) {
            _retry(tr("The server returned invalid publication metadata."));
            return;
        }
        restored();
        _waitingPublication = false;
        if (!immediate) {
            _request(true);
            return;
        }
        _takePublication(answer);
        return;
    }
    _retry(tr("HTTP %1, network error %2%3")
               .arg(QString::number(status), QString::number(int(networkError)),
                    tooLarge ? QStringLiteral(", response too large") : QString()));
}

bool point_config_client::_takePublication(const QJsonObject& answer)
{
    const QByteArray encoded = answer.value(QLatin1String("publication_utf8_base64")).toString().toLatin1();
    if (encoded.size() > maxBase64Bytes) {
        _retry(tr("Publication encoding exceeds the size limit."));
        return false;
    }
    QByteArray bytes;
    if (!checks::decodeBase64(encoded, bytes)) {
        _retry(tr("Publication encoding is invalid."));
        return false;
    }
    QJsonObject head;
    for (const QLatin1String key : headKeys)
        head.insert(key, answer.value(key));
    QMap<QString, QByteArray> files;
    QString message;
    if (!_validate(head, bytes, files, message)) {
        _retry(message);
        return false;
    }
    if (head == _appliedHead && _appliedIntact) {
        _retryMs = _initialRetryMs;
        _request(false);
        return true;
    }
    if (!_materialize(head, files, message) ||
        !_storage->storeDaemonArtifact(head.value(QLatin1String("revision")).toString(),
                                       head.value(QLatin1String("digest")).toString(), bytes, message)) {
        _retry(message);
        return false;
    }
    _preparedHead = head;
    _retryMs = _initialRetryMs;
    _log(tr("Prepared point configuration revision %1, state %2.")
             .arg(preparedRevision(), head.value(QLatin1String("state")).toString()));
    emit publicationPrepared();
    return true;
}

void point_config_client::_retry(const QString& message)
{
    _connectionLost = true;
    _lastError = message;
    _log(tr("Configuration request deferred: %1; retry in %2 ms.").arg(message, QString::number(_retryMs)));
    if (_running)
        _retryTimer.start(_retryMs);
    _retryMs = _retryMs <= _maxRetryMs / 2 ? std::min(_retryMs * 2, _maxRetryMs) : _maxRetryMs;
}

void point_config_client::_noteSyncResponse()
{
    _lastSuccessMs = QDateTime::currentMSecsSinceEpoch();
    _lastError.clear();
}

void point_config_client::_log(const QString& message)
{
    const QString line = QStringLiteral("[SYNC][CONFIG] ") + message;
    qInfo().noquote() << QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + line;
    emit diagnostic(line);
}

void point_config_client::pingUrls(QObject* parent, const QString& configUrl, const QJsonObject& pointOptions)
{
    _probe(new QNetworkAccessManager(parent), true, configUrl, pointOptions);
}

void point_config_client::_probe(QNetworkAccessManager* manager, bool owned, const QString& configUrl,
                                 const QJsonObject& pointOptions)
{
    QMap<QString, QString> probes;
    if (pointOptions.isEmpty() || !configUrl.isEmpty())
        probes.insert(QStringLiteral("configuration"), configUrl);
    if (!pointOptions.isEmpty()) {
        probes.insert(QStringLiteral("configuration-setting"),
                      pointOptions.value(QLatin1String("daemonConfigSyncUrl")).toString());
        probes.insert(QStringLiteral("debug"),
                      pointOptions.value(QLatin1String("daemonDebugCustomUrl")).toString());
        probes.insert(QStringLiteral("migrator"),
                      pointOptions.value(QLatin1String("migratorUrl")).toString());
        probes.insert(QStringLiteral("upload"),
                      pointOptions.value(QLatin1String("syncUploadCustomUrl")).toString());
    }

    const int timeoutMs = sync_time_scale::interval(pingTimeoutMs);
    int started = 0;
    for (auto it = probes.cbegin(); it != probes.cend(); ++it) {
        const QString name = it.key();
        const QUrl url(it.value(), QUrl::TolerantMode);
        const QString shown =
            url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
        if (it.value().isEmpty() || !checks::validUrl(url)) {
            pingLine(tr("%1: not checked (%2).")
                         .arg(name, it.value().isEmpty() ? QStringLiteral("not configured")
                                                         : QStringLiteral("invalid URL")));
            continue;
        }
        QNetworkReply* reply =
            manager->get(manualRequest(checks::endpoint(url, QStringLiteral("ping")), timeoutMs));
        reply->setReadBufferSize(pingChunk);
        ++started;
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        auto* deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, reply, [reply] {
            reply->setProperty(pingTimeoutMark, true);
            reply->abort();
        });
        deadline->start(timeoutMs);
        connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->readAll(); });
        connect(reply, &QNetworkReply::finished, manager, [manager, owned, reply, name, shown, clock] {
            // One pass: a percent sign of the shown URL is no placeholder.
            pingLine(
                tr("%1 %2: HTTP %3, network error %4, %5 ms%6.")
                    .arg(name, shown,
                         QString::number(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()),
                         QString::number(int(reply->error())), QString::number(clock->elapsed()),
                         reply->property(pingTimeoutMark).toBool() ? QStringLiteral(" (timeout)")
                                                                   : QString()));
            reply->deleteLater();
            if (!owned)
                return;
            const int left = manager->property(pendingPings).toInt() - 1;
            manager->setProperty(pendingPings, left);
            if (left == 0)
                manager->deleteLater();
        });
    }
    if (!owned)
        return;
    manager->setProperty(pendingPings, started);
    if (started == 0)
        manager->deleteLater();
}

} // namespace kvrd::data::sync
