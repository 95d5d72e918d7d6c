#pragma once

#include <QString>
#include <QUrl>

// A stream device identifier "host:port::slot" and the two service URLs built
// from it. Parsing is lenient: a part that is not a decimal int reads as 0, a
// missing port as 7000 and a missing slot as 0; the empty identifier is
// 127.0.0.1:7000 with the caller's slot.
//
// The host is outside text (project files): both URLs are built from their
// parts, so a host that QUrl refuses (one holding "/", "?" or "@", a port out
// of range) gives URLs that are not sendable, never a request to another
// place.
class Rivulet_address
{
public:
    static Rivulet_address parse(const QString& identifier, int slot);

    QString host;
    int port = 7000;
    int slot = 0;
    QUrl config_url;
    QUrl slot_url;

    // host + ":" + port + "::" + slot, as the driver writes it back.
    QString canonical() const;
    // A request to these URLs goes out; otherwise it is failed without sending.
    bool sendable() const;
};
