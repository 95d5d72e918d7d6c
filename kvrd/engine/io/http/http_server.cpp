/*
 * Serves one JSON object per endpoint name: GET returns the stored object, POST replaces it, other
 * methods get 400. bindHTTPServer builds a new server with its listener and, once listening has
 * succeeded, swaps it in and resets the values. The route handlers reach the value map through
 * setData and getData, which lock _valuesMutex; panelStatus copies the map under the same lock.
 * The server, port and routes are not covered by that lock.
 */
#include "kvrd/engine/io/http/http_server.h"

#include "capped_tcp_server.h"
#include "exact_path_rule.h"
#include "kvrd_log.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

namespace kvrd::engine::io::http {

namespace {

constexpr auto tag = u"http_server";
const QByteArray jsonType = QByteArrayLiteral("application/json");

QHttpServerResponse answer(QHttpServerResponse::StatusCode status, const QByteArray& body = QByteArray())
{
    return QHttpServerResponse(jsonType, body, status);
}

} // namespace

http_server::http_server(QObject* parent) : QObject(parent), _values(new QMap<QString, QJsonObject>()) {}

http_server::~http_server()
{
    delete _server;
    delete _values;
}

void http_server::bindHTTPServer(QJsonArray endPoints, int port)
{
    // A call from another thread is queued to this object's thread and returns before anything is
    // bound; the lambda holds its own copies of the arguments.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, endPoints, port] { bindHTTPServer(endPoints, port); }, Qt::QueuedConnection);
        return;
    }
    if (port < 0 || port > 65535) {
        kvrd::log::debug(tag, tr("Invalid listen port: %1").arg(port));
        return;
    }

    auto* server = new QHttpServer();
    auto* listener = new capped_tcp_server(maxBodyBytes, server);
    // Until this succeeds no member has changed, so a failed listen leaves the previous server,
    // routes and values in place.
    if (!listener->listen(QHostAddress::Any, quint16(port))) {
        kvrd::log::debug(tag, tr("Could not listen on port %1: %2").arg(port).arg(listener->errorString()));
        delete listener;
        delete server;
        return;
    }
    kvrd::log::debug(tag, QStringLiteral("binding port [ %1 ]").arg(port));

    QStringList routes;
    // Handlers test this pointer before use, so a request handled after this object is gone gets
    // 404.
    const QPointer<http_server> self(this);
    for (const QJsonValue& element : std::as_const(endPoints)) {
        const QString name = element.toString();
        kvrd::log::debug(tag, QStringLiteral("binding endpoint [ %1 ]").arg(name));
        const bool added = server->route<exact_path_rule>(
            QLatin1Char('/') + name, [self, name](const QHttpServerRequest& request) {
                if (!self)
                    return answer(QHttpServerResponse::StatusCode::NotFound);
                // Still needed behind the listener's guard: a chunked request may pass there with
                // up to maxBodyBytes plus the head allowance in total, so its body alone can
                // exceed the cap.
                if (request.body().size() > maxBodyBytes)
                    return answer(QHttpServerResponse::StatusCode::PayloadTooLarge);
                switch (request.method()) {
                case QHttpServerRequest::Method::Get:
                    return answer(QHttpServerResponse::StatusCode::Ok,
                                  QJsonDocument(self->getData(name)).toJson(QJsonDocument::Indented));
                case QHttpServerRequest::Method::Post: {
                    const QByteArray body = request.body();
                    // An empty POST resets the value to an empty object. A body that is not a JSON
                    // object leaves the stored value as it was, and the answer is 200 in both
                    // cases.
                    if (body.isEmpty()) {
                        self->setData(name, QJsonObject());
                    } else {
                        QJsonParseError error{};
                        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
                        if (error.error == QJsonParseError::NoError && document.isObject())
                            self->setData(name, document.object());
                    }
                    return answer(QHttpServerResponse::StatusCode::Ok);
                }
                default:
                    return answer(QHttpServerResponse::StatusCode::BadRequest);
                }
            });
        // A name given twice is listed once, so routeCount and the panel loop count it once.
        if (added && !routes.contains(name))
            routes.append(name);
    }

    // For port 0 the system picks a free port, so the real number is read back from the listener.
    const quint16 actual = listener->serverPort();
    server->bind(listener);
    listener->followServer();
    delete _server;
    _server = server;
    _port = actual;
    _routes = routes;

    // One lock spans the clearing and refilling, so readers never see a half-filled map. Until its
    // first POST, an endpoint returns an empty object.
    QMutexLocker locker(&_valuesMutex);
    _values->clear();
    for (const QString& name : std::as_const(_routes))
        _values->insert(name, QJsonObject());
}

void http_server::setData(QString endPoint, QJsonObject data)
{
    QMutexLocker locker(&_valuesMutex);
    _values->insert(endPoint, data);
}

QJsonObject http_server::getData(QString endPoint)
{
    QMutexLocker locker(&_valuesMutex);
    return _values->value(endPoint);
}

QJsonObject http_server::panelStatus() const
{
    // The map is copied so that the JSON work below runs without holding up the request handlers.
    QMap<QString, QJsonObject> values;
    {
        QMutexLocker locker(&_valuesMutex);
        values = *_values;
    }
    qint64 budget = panelBudget;
    QJsonObject shown;
    int valueCount = 0;
    bool truncated = false;
    for (const QString& name : _routes) {
        const QJsonObject value = values.value(name);
        if (!value.isEmpty())
            ++valueCount;
        // Each value is charged as a document of its own, name and braces included: an empty
        // object named "a" costs the 8 bytes of {"a":{}}. One that does not fit is skipped but
        // still counted in valueCount if not empty, and later, smaller ones are still tried.
        const qint64 size = QJsonDocument(QJsonObject{{name, value}}).toJson(QJsonDocument::Compact).size();
        if (size > budget) {
            truncated = true;
            continue;
        }
        budget -= size;
        shown.insert(name, value);
    }
    return QJsonObject{{QStringLiteral("listening"), _server != nullptr},
                       {QStringLiteral("port"), int(_port)},
                       {QStringLiteral("routeCount"), int(_routes.size())},
                       {QStringLiteral("valueCount"), valueCount},
                       {QStringLiteral("values"), shown},
                       {QStringLiteral("truncated"), truncated}};
}

} // namespace kvrd::engine::io::http
