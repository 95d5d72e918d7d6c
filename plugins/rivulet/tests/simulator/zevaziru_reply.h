#pragma once

#include <QByteArray>

// How the simulated service answers one HTTP request.
struct Zevaziru_reply
{
    enum class Kind
    {
        document, // status line and the service's own JSON document
        body,     // status line and the body below
        garbage,  // the bytes below, with no HTTP framing
        withhold, // nothing; the connection stays open
        close,    // the connection closes without a reply
    };

    Kind kind = Kind::document;
    int status = 200;
    QByteArray bytes;
    // The answer goes out this long after the request came in.
    int delay_ms = 0;

    static Zevaziru_reply with_body(QByteArray body, int status = 200)
    {
        return {Kind::body, status, std::move(body), 0};
    }
    static Zevaziru_reply of(Kind kind, int delay_ms = 0) { return {kind, 200, {}, delay_ms}; }
};
