#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

class QHttpServer;

namespace kvrd::engine::io::http {

// HTTP server of a point script: bindHTTPServer(names, port) listens on every
// address at the port (0: one the system chooses) and serves each name at the
// path "/" + name, matched exactly (no pattern characters). GET answers the
// object stored under the name as indented JSON; POST of an empty body or of a
// JSON object stores it (anything else is answered 200 and ignored); other
// methods get 400. Every answer is "application/json". Unbound paths get the
// framework's 404.
//
// There is no authentication: any peer that reaches the port can read and
// replace every published value. Request bodies are capped at maxBodyBytes:
// a larger request is answered 413 and its connection closed before the
// framework holds the whole body.
//
// A new binding opens its listener while the previous one still listens, so
// rebinding to the port in use fails and keeps the current binding; a binding
// that succeeds replaces the routes and resets every bound value to {}.
//
// Threads: the object serves in its own thread; bindHTTPServer from another
// thread is posted there and returns at once. setData and getData may be
// called from any thread (the values are under a mutex).
class KVRD_EXPORT http_server : public QObject
{
    Q_OBJECT

public:
    explicit http_server(QObject* parent = nullptr);
    ~http_server() override;

    // "listening", "port", "routeCount", "valueCount", "values" (bound names
    // in route order within 16382 bytes of compact JSON) and "truncated".
    QJsonObject panelStatus() const;

    static constexpr qint64 maxBodyBytes = 1024 * 1024;
    static constexpr qint64 panelBudget = 16382;

public slots:
    void bindHTTPServer(QJsonArray endPoints, int port);
    void setData(QString endPoint, QJsonObject data);
    QJsonObject getData(QString endPoint);

private:
    QHttpServer* _server = nullptr;
    QMap<QString, QJsonObject>* _values;
    mutable QMutex _valuesMutex;
    QStringList _routes;
    quint16 _port = 0;
};

} // namespace kvrd::engine::io::http
