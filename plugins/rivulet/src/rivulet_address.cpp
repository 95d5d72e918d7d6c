/*
 * Turns an identifier into host, port and slot, then builds both service URLs from those fields.
 * Parsing itself rejects nothing: a host or port that QUrl refuses shows up only when sendable()
 * checks the finished URLs.
 */
#include "rivulet_address.h"

#include <QStringList>

namespace {

// 0 when the text is not a decimal int.
int decimal(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

QUrl service_url(const QString& host, int port, const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    url.setPort(port);
    url.setPath(path, QUrl::StrictMode);
    return url;
}

} // namespace

Rivulet_address Rivulet_address::parse(const QString& identifier, int slot)
{
    Rivulet_address a;
    if (identifier.isEmpty()) {
        a.host = QStringLiteral("127.0.0.1");
        a.port = 7000;
        a.slot = slot;
    } else {
        a.slot = 0;
        const QStringList parts =
            identifier.split(QStringLiteral("::"), Qt::KeepEmptyParts, Qt::CaseSensitive);
        // Only exactly two parts give a slot: "h:80::3" yields 3, while "h:80::3::4" keeps 0. The
        // caller's slot plays no part in this branch.
        if (parts.size() == 2)
            a.slot = decimal(parts.at(1));
        const QStringList host_port = parts.at(0).split(QLatin1Char(':'), Qt::KeepEmptyParts);
        a.port = 7000;
        // Likewise for the port: "h:80" gives 80, but "h:80:90" keeps 7000 with host "h".
        if (host_port.size() == 2)
            a.port = decimal(host_port.at(1));
        a.host = host_port.at(0);
    }
    a.config_url = service_url(a.host, a.port, QStringLiteral("/zevaziruConfig"));
    a.slot_url = service_url(a.host, a.port, QStringLiteral("/slotState"));
    a.slot_url.setQuery(QStringLiteral("index=") + QString::number(a.slot), QUrl::StrictMode);
    return a;
}

QString Rivulet_address::canonical() const
{
    return host + QLatin1Char(':') + QString::number(port) + QStringLiteral("::") + QString::number(slot);
}

bool Rivulet_address::sendable() const
{
    // QUrl drops a host it refuses and marks the URL invalid.
    return config_url.isValid() && slot_url.isValid() && !config_url.host().isEmpty() &&
           config_url.port() >= 0;
}
