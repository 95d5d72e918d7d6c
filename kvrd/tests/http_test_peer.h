#pragma once
// A scripted HTTP/1.1 peer for the network tests of libkvrd: a raw QTcpServer
// on 127.0.0.1 at an ephemeral port. It logs every request (method, path,
// query, headers, body size and digest, arrival time) and answers through a
// handler, after which a test's tweak may change the answer or add a fault:
// a stall, a drop after N body bytes, a slow drip, chunked framing. Bodies
// over a cap are refused with 413, so a faulty client cannot exhaust memory.

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace kvrd_test {

struct http_request
{
    QByteArray method;
    QByteArray target; // the request line's target as sent
    QByteArray path;   // percent-decoded
    QByteArray query;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;                      // kept whole (the size is capped)
    qint64 bodySize = 0;
    QByteArray bodySha256; // lower-case hex
    qint64 atMs = 0;       // since the peer started

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct http_response
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool contentLength = true; // add "Content-Length" of the body
    bool chunked = false;      // send the body in chunked framing
    qint64 dropAfter = -1;     // close the connection after this many body bytes
    qint64 stallAfter = -1;    // send this many body bytes, then nothing (kept open)
    int dripBytes = 0;         // send the body in pieces of this size ...
    int dripMs = 0;            // ... this far apart

    static http_response json(const QJsonObject& object, int status = 200)
    {
        http_response out;
        out.status = status;
        out.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
        out.setHeader("Content-Type", "application/json");
        return out;
    }
    void setHeader(const QByteArray& name, const QByteArray& value)
    {
        for (auto& header : headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                header.second = value;
                return;
            }
        }
        headers.append(QPair<QByteArray, QByteArray>(name, value));
    }
    void removeHeader(const QByteArray& name)
    {
        headers.removeIf(
            [&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    }
};

class http_test_peer : public QObject
{
public:
    qint64 body_cap = 64 * 1024 * 1024; // larger request bodies get 413

    std::function<http_response(const http_request&)> handler = [](const http_request&) {
        return http_response::json({}, 404);
    };
    // Runs after the handler; the number is the request's index in the log.
    std::function<void(const http_request&, http_response&, int)> tweak;
    QList<http_request> log;

    http_test_peer()
    {
        clock.start();
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                accept(socket);
        });
    }
    ~http_test_peer() override
    {
        for (const auto& socket : sockets)
            if (socket)
                socket->abort();
    }

    bool start() { return server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server.serverPort(); }
    QUrl url(const QString& path = QString()) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }
    int connections() const { return int(sockets.size()); }
    // Connections the client has not closed yet.
    int openConnections() const
    {
        int open = 0;
        for (const auto& socket : sockets)
            open += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return open;
    }

private:
    struct connection
    {
        QByteArray buffer;
        qint64 needed = 0; // bytes of the request whose head was seen
        bool busy = false;
    };

    void accept(QTcpSocket* socket)
    {
        sockets.append(socket);
        auto state = std::make_shared<connection>();
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, state] {
            state->buffer.append(socket->readAll());
            serve(socket, state);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void serve(QTcpSocket* socket, const std::shared_ptr<connection>& state)
    {
        while (!state->busy) {
            if (state->buffer.size() < state->needed)
                return; // the body of a large request is still arriving
            state->needed = 0;
            const qsizetype end = state->buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            http_request request;
            const QList<QByteArray> lines = state->buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            const QByteArray target = first.value(1);
            request.target = target;
            const qsizetype mark = target.indexOf('?');
            request.path = QByteArray::fromPercentEncoding(mark < 0 ? target : target.left(mark));
            request.query = mark < 0 ? QByteArray() : target.mid(mark + 1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            const qint64 length = request.header("Content-Length").toLongLong();
            if (length > body_cap) {
                socket->write(
                    "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                state->buffer.clear();
                return;
            }
            if (state->buffer.size() < end + 4 + length) {
                state->needed = end + 4 + length;
                return;
            }
            request.body = state->buffer.mid(end + 4, length);
            state->buffer.remove(0, end + 4 + length);
            request.bodySize = request.body.size();
            request.bodySha256 = QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex();
            request.atMs = clock.elapsed();
            log.append(request);
            http_response response = handler(request);
            if (tweak)
                tweak(request, response, int(log.size()) - 1);
            respond(socket, state, response);
        }
    }

    static QByteArray frame(const QByteArray& piece, bool chunked)
    {
        if (!chunked || piece.isEmpty())
            return piece;
        return QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }

    void respond(QTcpSocket* socket, const std::shared_ptr<connection>& state, const http_response& response)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
        for (const auto& header : response.headers)
            head += header.first + ": " + header.second + "\r\n";
        if (response.contentLength && !response.chunked)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (response.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        head += "\r\n";
        socket->write(head);

        QByteArray body = response.body;
        bool close = false;
        bool stall = false;
        if (response.dropAfter >= 0 && response.dropAfter < body.size()) {
            body.truncate(response.dropAfter);
            close = true;
        } else if (response.stallAfter >= 0 && response.stallAfter < body.size()) {
            body.truncate(response.stallAfter);
            stall = true;
        }
        const bool ends = !close && !stall;
        if (response.dripBytes <= 0) {
            socket->write(frame(body, response.chunked));
            finish(socket, state, response.chunked && ends, close, stall);
            return;
        }
        state->busy = true;
        auto rest = std::make_shared<QByteArray>(body);
        auto timer = new QTimer(socket);
        const bool chunked = response.chunked;
        const int step = response.dripBytes;
        QObject::connect(timer, &QTimer::timeout, socket, [=, this] {
            const QByteArray piece = rest->left(step);
            rest->remove(0, piece.size());
            socket->write(frame(piece, chunked));
            if (rest->isEmpty()) {
                timer->deleteLater();
                finish(socket, state, chunked && ends, close, stall);
            }
        });
        timer->start(response.dripMs);
    }

    void finish(QTcpSocket* socket, const std::shared_ptr<connection>& state, bool lastChunk, bool close,
                bool stall)
    {
        if (lastChunk)
            socket->write("0\r\n\r\n");
        if (close) {
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        if (stall) {
            state->busy = true; // nothing more on this connection
            return;
        }
        state->busy = false;
        QTimer::singleShot(0, socket, [this, socket, state] { serve(socket, state); });
    }

    QTcpServer server;
    QElapsedTimer clock;
    QList<QPointer<QTcpSocket>> sockets;
};

} // namespace kvrd_test
