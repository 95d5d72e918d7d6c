#pragma once
// A scripted WebSocket server for the tests of the debug console clients: a
// raw QTcpServer on 127.0.0.1 at an ephemeral port doing the RFC 6455 upgrade
// and framing itself, so that a test controls what a library server would do
// on its own (answering pings, refusing oversized or binary messages).
//
// Scripting: `onOpen` runs when a client finished the upgrade and `onText`
// for each text message it sends (parsed JSON beside the raw text); both get
// the connection's index (0, 1, ... in accept order) and may answer with
// sendJson/sendText/sendBinary (optionally after a delay), close or abort the
// connection. Every message, ping and close code is logged. Pongs are echoed,
// withheld or answered with a foreign payload (`pongs`); the upgrade can be
// refused (the TCP connection is closed at once).
//
// Frames: client frames must be masked; fragments are joined; one message is
// capped at 16 MiB (the connection is dropped beyond it). Server frames are
// single unmasked frames.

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
#include <QtEndian>

#include <functional>
#include <memory>
#include <utility>

namespace kvrd_test {

class websocket_test_peer : public QObject
{
public:
    struct message
    {
        int connection = -1;
        QString text;
        QJsonObject json; // empty when the text is not a JSON object
        qint64 atMs = 0;  // since the peer started
        QString type() const { return json.value(QLatin1String("type")).toString(); }
    };
    struct connection_info
    {
        QByteArray path;                      // the upgrade request's target
        QMap<QByteArray, QByteArray> headers; // lower-case names
        qint64 openedMs = 0;
        bool open = false;
        int closeCode = -1; // from the client's close frame, -1 when none came
    };
    enum class pong_mode
    {
        echo,
        withhold,
        foreign
    };

    std::function<void(int connection)> onOpen;
    std::function<void(int connection, const message& received)> onText;
    pong_mode pongs = pong_mode::echo;
    bool refuseUpgrade = false;

    QList<message> messages;
    QList<QByteArray> pings; // payloads of the client's pings
    QList<connection_info> connections;

    websocket_test_peer()
    {
        clock.start();
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                accept(socket);
        });
    }
    ~websocket_test_peer() override
    {
        for (const auto& link : links)
            if (link->socket)
                link->socket->abort();
    }

    bool start() { return server.listen(QHostAddress::LocalHost, 0); }
    void stopListening() { server.close(); }
    quint16 port() const { return server.serverPort(); }
    // The http base URL whose debug endpoint is this peer.
    QString baseUrl(const QString& path = QString()) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }
    qint64 elapsed() const { return clock.elapsed(); }
    int count() const { return int(connections.size()); }
    bool isOpen(int connection) const
    {
        return connection >= 0 && connection < links.size() && links[connection]->socket &&
               links[connection]->upgraded;
    }
    int lastConnection() const { return count() - 1; }

    // The received messages of one type, of one connection or of all (-1).
    QList<message> received(const QString& type, int connection = -1) const
    {
        QList<message> out;
        for (const message& m : messages)
            if (m.type() == type && (connection < 0 || m.connection == connection))
                out.append(m);
        return out;
    }

    void sendText(int connection, const QByteArray& utf8, int delayMs = 0)
    {
        frame(connection, 0x1, utf8, delayMs);
    }
    void sendJson(int connection, const QJsonObject& object, int delayMs = 0)
    {
        sendText(connection, QJsonDocument(object).toJson(QJsonDocument::Compact), delayMs);
    }
    void sendBinary(int connection, const QByteArray& bytes) { frame(connection, 0x2, bytes, 0); }
    void sendPong(int connection, const QByteArray& payload) { frame(connection, 0xA, payload, 0); }
    // A close frame with the code, then the TCP connection is closed.
    void close(int connection, quint16 code = 1000)
    {
        QByteArray payload(2, Qt::Uninitialized);
        qToBigEndian(code, payload.data());
        frame(connection, 0x8, payload, 0);
        if (QTcpSocket* socket = socketOf(connection))
            socket->disconnectFromHost();
    }
    // Drops the TCP connection without a close frame.
    void abort(int connection)
    {
        if (QTcpSocket* socket = socketOf(connection))
            socket->abort();
    }

private:
    struct link
    {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        QByteArray fragments;
        int fragmentOpcode = 0;
        bool upgraded = false;
    };

    static constexpr qsizetype message_cap = 16 * 1024 * 1024;

    QTcpSocket* socketOf(int connection) const
    {
        if (connection < 0 || connection >= links.size())
            return nullptr;
        return links[connection]->socket.data();
    }

    void accept(QTcpSocket* socket)
    {
        const int index = int(links.size());
        auto state = std::make_shared<link>();
        state->socket = socket;
        links.append(state);
        connections.append(connection_info{});
        connections.last().openedMs = clock.elapsed();
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, index] { read(index); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, index] {
            connections[index].open = false;
            if (links[index]->socket)
                links[index]->socket->deleteLater();
        });
    }

    void read(int index)
    {
        link& state = *links[index];
        if (!state.socket)
            return;
        state.buffer.append(state.socket->readAll());
        if (!state.upgraded && !upgrade(index))
            return;
        while (links[index]->socket && parseFrame(index)) {
        }
    }

    bool upgrade(int index)
    {
        link& state = *links[index];
        const qsizetype end = state.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QList<QByteArray> lines = state.buffer.left(end).split('\n');
        state.buffer.remove(0, end + 4);
        connection_info& info = connections[index];
        info.path = lines.value(0).trimmed().split(' ').value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                info.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                    lines[i].mid(colon + 1).trimmed());
        }
        if (refuseUpgrade) {
            state.socket->abort();
            return false;
        }
        const QByteArray accept = QCryptographicHash::hash(info.headers.value("sec-websocket-key") +
                                                               "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                           QCryptographicHash::Sha1)
                                      .toBase64();
        state.socket->write(
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            accept + "\r\n\r\n");
        state.upgraded = true;
        info.open = true;
        if (onOpen)
            onOpen(index);
        return links[index]->socket != nullptr;
    }

    // One complete client frame off the buffer; false when none is complete.
    bool parseFrame(int index)
    {
        link& state = *links[index];
        const QByteArray& b = state.buffer;
        if (b.size() < 2)
            return false;
        const bool fin = (quint8(b[0]) & 0x80) != 0;
        const int opcode = quint8(b[0]) & 0x0F;
        const bool masked = (quint8(b[1]) & 0x80) != 0;
        quint64 length = quint8(b[1]) & 0x7F;
        qsizetype at = 2;
        if (length == 126) {
            if (b.size() < 4)
                return false;
            length = qFromBigEndian<quint16>(b.constData() + 2);
            at = 4;
        } else if (length == 127) {
            if (b.size() < 10)
                return false;
            length = qFromBigEndian<quint64>(b.constData() + 2);
            at = 10;
        }
        if (!masked || length > quint64(message_cap)) {
            state.socket->abort();
            return false;
        }
        if (b.size() < at + 4 + qsizetype(length))
            return false;
        const QByteArray mask = b.mid(at, 4);
        QByteArray payload = b.mid(at + 4, qsizetype(length));
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char(payload[i] ^ mask[i % 4]);
        state.buffer.remove(0, at + 4 + qsizetype(length));
        handleFrame(index, fin, opcode, payload);
        return true;
    }

    void handleFrame(int index, bool fin, int opcode, const QByteArray& payload)
    {
        link& state = *links[index];
        switch (opcode) {
        case 0x0:
        case 0x1:
        case 0x2:
            if (opcode != 0)
                state.fragmentOpcode = opcode;
            state.fragments.append(payload);
            if (state.fragments.size() > message_cap) {
                state.socket->abort();
                return;
            }
            if (fin) {
                const QByteArray whole = std::exchange(state.fragments, QByteArray());
                if (state.fragmentOpcode == 0x1)
                    deliver(index, whole);
            }
            return;
        case 0x8: {
            connections[index].closeCode =
                payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : 1005;
            frame(index, 0x8, payload.left(2), 0);
            if (state.socket)
                state.socket->disconnectFromHost();
            return;
        }
        case 0x9:
            pings.append(payload);
            if (pongs == pong_mode::echo)
                frame(index, 0xA, payload, 0);
            else if (pongs == pong_mode::foreign)
                frame(index, 0xA, "foreign-" + payload, 0);
            return;
        default:
            return;
        }
    }

    void deliver(int index, const QByteArray& utf8)
    {
        message m;
        m.connection = index;
        m.text = QString::fromUtf8(utf8);
        m.json = QJsonDocument::fromJson(utf8).object();
        m.atMs = clock.elapsed();
        messages.append(m);
        if (onText)
            onText(index, m);
    }

    void frame(int connection, int opcode, const QByteArray& payload, int delayMs)
    {
        QByteArray head;
        head.append(char(0x80 | opcode));
        if (payload.size() < 126) {
            head.append(char(payload.size()));
        } else if (payload.size() <= 0xFFFF) {
            head.append(char(126));
            QByteArray length(2, Qt::Uninitialized);
            qToBigEndian(quint16(payload.size()), length.data());
            head.append(length);
        } else {
            head.append(char(127));
            QByteArray length(8, Qt::Uninitialized);
            qToBigEndian(quint64(payload.size()), length.data());
            head.append(length);
        }
        const QByteArray bytes = head + payload;
        QPointer<QTcpSocket> socket = socketOf(connection);
        if (!socket)
            return;
        if (delayMs <= 0) {
            socket->write(bytes);
            return;
        }
        QTimer::singleShot(delayMs, this, [socket, bytes] {
            if (socket)
                socket->write(bytes);
        });
    }

    QTcpServer server;
    QElapsedTimer clock;
    QList<std::shared_ptr<link>> links;
};

} // namespace kvrd_test
