/*
 * Sends JSON as POST requests without reporting an outcome: nothing reads the reply, and the
 * lambda connected in the constructor deletes it once the manager reports it finished, after
 * success and failure alike.
 */
#include "kvrd/engine/io/http/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace kvrd::engine::io::http {

http_client::http_client(QObject* parent) : QObject(parent), _manager(new QNetworkAccessManager())
{
    connect(_manager, &QNetworkAccessManager::finished, _manager,
            [](QNetworkReply* reply) { reply->deleteLater(); });
}

http_client::~http_client()
{
    delete _manager;
}

void http_client::sendPostRequest(QString url, QJsonValue json)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setTransferTimeout(transferTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A redirect answer such as 302 ends the request; the body is not sent on to the new location.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Stays empty when the value is neither object nor array, such as a number or null; the
    // request still goes out.
    QByteArray body;
    if (json.isObject())
        body = QJsonDocument(json.toObject()).toJson(QJsonDocument::Indented);
    else if (json.isArray())
        body = QJsonDocument(json.toArray()).toJson(QJsonDocument::Indented);
    _manager->post(request, body);
}

} // namespace kvrd::engine::io::http
