#pragma once
// The WebSocket side of the debug console's link that the producer and the
// viewer clients share: opening a socket with the incoming limits, sending a
// message within the send backlog, the keep-alive pings and the socket's
// disposal. Apart from debug_protocol, whose message rules need Qt Core
// alone. Not public interface.
//
// Every function runs on the client's thread; the socket's signals reach the
// events through the client object, so disconnecting them from it silences
// the socket.

#include <kvrd/kvrd_global.h>

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <functional>

class QElapsedTimer;
class QTimer;
class QUrl;
class QWebSocket;

namespace kvrd::data::sync {

struct KVRD_EXPORT debug_link
{
    // What the client does with its socket's signals.
    struct events
    {
        std::function<void()> connected;
        std::function<void(const QString&)> text;
        // A binary message, or the socket closed for a message over the
        // incoming limit (Qt closes it itself, code 1009, before delivery):
        // the service broke the protocol.
        std::function<void()> violation;
        // Any other close.
        std::function<void()> lost;
        std::function<void()> socketError;
        std::function<void(const QByteArray&)> pong;
    };

    // A new socket with the incoming limits of the protocol, its signals
    // connected to `on` in the context of `owner`; not open yet.
    static QWebSocket* create(QObject* owner, events on);

    enum class sent
    {
        done,
        // Over `max_bytes`, or more than the send backlog would take.
        refused,
        failed
    };
    // Sends the message in its outgoing form (debug_protocol::outgoing).
    static sent send(QWebSocket& socket, QJsonObject message, const QString* epoch, qsizetype max_bytes);

    // Pings the service unless a ping is unanswered. False, sending nothing,
    // once nothing has answered within the liveness deadline since `liveness`.
    static bool keepAlive(QWebSocket* socket, const QElapsedTimer& liveness, QByteArray& pingPayload);
    // Takes the answer to the outstanding ping: the link is alive from now.
    static void pong(const QByteArray& payload, QByteArray& pingPayload, QElapsedTimer& liveness);

    // Starts `timer` after the current delay, which then doubles up to its
    // ceiling; `seam`, when set, hears the unscaled delay first.
    static void scheduleReconnect(QTimer& timer, int& delay, void (*seam)(int));

    // Clears `socket` and lets the socket go, silenced towards `owner`.
    static void dispose(QPointer<QWebSocket>& socket, QObject* owner);
};

} // namespace kvrd::data::sync
