#pragma once
// Rules of the debug console protocol that the producer and the viewer clients
// share: the WebSocket endpoint of a debug service, the value forms of the
// messages, the envelope check of every received message, and the limits and
// deadlines of the link. Not public interface.
//
// Endpoint: an http(s) base URL without surrounding white space, of at most
// 2048 UTF-16 units, valid in strict mode, with a host and without user
// information, query or fragment. Its path loses every trailing "/" and gets
// "/debug/ws"; "https" becomes "wss" and "http" becomes "ws". A ws:// link
// carries the resume token in clear text: an http base URL is accepted because
// the service may sit behind a trusted local network, but https is the form
// for anything else. wss:// uses the platform's TLS with its default
// certificate verification.
//
// Envelope: a received text message is at most 1048576 UTF-16 units and
// 1048576 UTF-8 bytes of one JSON object whose "version" is the number 1 and
// whose "serverEpoch" is an identifier.
//
// Frames: an "error" is taken at any time; before its welcome a link takes
// only a "welcome", afterwards only messages of the welcomed epoch. Sent
// messages carry the version and, once welcomed, that epoch.

#include <kvrd/kvrd_global.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace kvrd::data::sync {

struct KVRD_EXPORT debug_protocol
{
    static constexpr int version = 1;
    // 2^53 - 1, the largest integer a JSON number carries exactly.
    static constexpr qint64 max_integer = 9007199254740991;
    static constexpr qsizetype max_base_url = 2048;
    static constexpr qsizetype max_identifier = 128;
    // Incoming frames and messages, in bytes and in UTF-16 units.
    static constexpr qsizetype max_incoming = 1048576;
    // Unsent bytes of the socket plus a new message.
    static constexpr qint64 max_send_backlog = 65536;
    // Deadlines of the link, in milliseconds before scaling.
    static constexpr int connect_ms = 15000;
    static constexpr int keep_alive_ms = 10000;
    static constexpr int liveness_ms = 29999;
    // Reconnect waits: the first, doubled after each failure up to the last.
    static constexpr int first_delay_ms = 1000;
    static constexpr int max_delay_ms = 30000;

    // The WebSocket URL of the debug service at `base`; empty when refused.
    static QUrl serviceEndpoint(const QString& base);
    // Two base URLs name one service when their endpoints are equal.
    static bool sameService(const QString& a, const QString& b);

    // A string of 1 to 128 UTF-16 units without CR, LF or NUL.
    static bool identifier(const QJsonValue& value);
    // A string of exactly 48 lower-case hexadecimal digits.
    static bool tokenValid(const QJsonValue& value);
    // A finite whole JSON number from 0 to `max`.
    static std::optional<qint64> integer(const QJsonValue& value, qint64 max = max_integer);
    // The UUID of a string in any form QUuid reads; null otherwise.
    static QUuid uuid(const QJsonValue& value);
    // The form the clients write: 36 lower-case characters, no braces.
    static QString uuidText(const QUuid& uuid);

    // The object of a received text message when it passes the size limits,
    // parses as a JSON object and carries version 1 and an identifier as its
    // epoch; nothing otherwise (a protocol violation).
    static std::optional<QJsonObject> envelope(const QString& text);

    // A received text message sorted for the client's dispatch.
    struct frame
    {
        enum kind_t
        {
            violation, // fails the envelope, comes before its time or from another epoch
            error,
            welcome,
            current // any other type, of the welcomed epoch
        };
        kind_t kind = violation;
        QString type;
        QJsonObject message;
    };
    // `welcomed`: the link has taken the welcome of the server of `epoch`.
    static frame received(const QString& text, bool welcomed, const QString& epoch);

    // The compact JSON of a message to send, with the version and, when
    // `epoch` is given, the server's epoch.
    static QByteArray outgoing(QJsonObject message, const QString* epoch);

    // One of the severities a log line may name: "debug", "info", "warning",
    // "critical" or "fatal".
    static bool severityKnown(const QString& severity);
};

} // namespace kvrd::data::sync
