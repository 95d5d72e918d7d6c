/*
 * Opens, feeds, watches and drops the WebSocket for the debug clients, which keep the state
 * themselves: the socket pointer, the ping payload, the liveness clock and the reconnect delay are
 * passed in by reference or pointer. A ping goes out from keepAlive, its answer comes back through
 * the pong event, and pong then restarts the clock.
 */
#include "debug_link.h"

#include "debug_protocol.h"
#include "sync_time_scale.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <utility>

namespace kvrd::data::sync {

QWebSocket* debug_link::create(QObject* owner, events on)
{
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, owner);
    socket->setMaxAllowedIncomingFrameSize(debug_protocol::max_incoming);
    socket->setMaxAllowedIncomingMessageSize(debug_protocol::max_incoming);
    QObject::connect(socket, &QWebSocket::connected, owner, on.connected);
    QObject::connect(socket, &QWebSocket::textMessageReceived, owner, on.text);
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, owner,
                     [violation = on.violation] { violation(); });
    QObject::connect(socket, &QWebSocket::disconnected, owner,
                     [socket, violation = on.violation, lost = on.lost] {
                         if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
                             violation();
                         else
                             lost();
                     });
    // The overload is named because error can also mean the getter.
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), owner,
                     [socketError = on.socketError] { socketError(); });
    QObject::connect(socket, &QWebSocket::pong, owner,
                     [pong = on.pong](quint64, const QByteArray& payload) { pong(payload); });
    return socket;
}

debug_link::sent debug_link::send(QWebSocket& socket, QJsonObject message, const QString* epoch,
                                  qsizetype max_bytes)
{
    const QByteArray bytes = debug_protocol::outgoing(std::move(message), epoch);
    // The backlog counts what the socket still has to write plus this message, so a slow link
    // refuses new messages instead of queueing without bound.
    if (bytes.size() > max_bytes || socket.bytesToWrite() + bytes.size() > debug_protocol::max_send_backlog)
        return sent::refused;
    return socket.sendTextMessage(QString::fromUtf8(bytes)) < 0 ? sent::failed : sent::done;
}

bool debug_link::keepAlive(QWebSocket* socket, const QElapsedTimer& liveness, QByteArray& pingPayload)
{
    // Only a matching pong restarts the clock here; sending a ping doesn't.
    if (liveness.elapsed() > sync_time_scale::interval(debug_protocol::liveness_ms))
        return false;
    // An empty payload means no ping is outstanding. Until pong empties it, further calls send
    // nothing.
    if (socket && pingPayload.isEmpty()) {
        pingPayload = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        socket->ping(pingPayload);
    }
    return true;
}

void debug_link::pong(const QByteArray& payload, QByteArray& pingPayload, QElapsedTimer& liveness)
{
    // Late or unrequested pongs carry another payload and don't count as a sign of life.
    if (!pingPayload.isEmpty() && payload == pingPayload) {
        pingPayload.clear();
        liveness.restart();
    }
}

void debug_link::scheduleReconnect(QTimer& timer, int& delay, void (*seam)(int))
{
    if (seam)
        seam(delay);
    timer.start(sync_time_scale::interval(delay));
    // Only the next wait doubles: a delay of 1000 waits for 1000 now and leaves 2000, or the
    // ceiling if that is lower.
    delay = std::min(delay * 2, debug_protocol::max_delay_ms);
}

void debug_link::dispose(QPointer<QWebSocket>& socket, QObject* owner)
{
    QWebSocket* old = socket.data();
    if (!old)
        return;
    // Cleared first, so a nested call finds nothing left to dispose of.
    socket.clear();
    // Has to come before abort, whose disconnected signal would otherwise reach the owner as a
    // lost link.
    QObject::disconnect(old, nullptr, owner, nullptr);
    // The socket may be disposed of from inside one of its own signals, and a
    // receiver may then delete the client: unparented, it stays alive until
    // the event loop deletes it.
    old->setParent(nullptr);
    old->abort();
    old->deleteLater();
}

} // namespace kvrd::data::sync
