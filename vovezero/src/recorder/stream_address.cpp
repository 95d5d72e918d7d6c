/*
 * Splits a stream address into host, port and slot with one pattern anchored at both ends; text
 * that does not match returns the default, invalid result.
 */
#include "recorder/stream_address.h"

#include <QRegularExpression>

StreamAddress StreamAddress::parse(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z0-9_.-]+):([0-9]{1,5})::([0-9]+)$"));
    StreamAddress address;
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return address;
    address.host = match.captured(1);
    address.port = match.captured(2).toInt();
    bool slotOk = false;
    address.slot = match.captured(3).toInt(&slotOk);
    // Five digits let 70000 through the pattern, so the range is tested here; slotOk is false when
    // the slot overflows an int.
    address.valid = address.port >= 1 && address.port <= 65535 && slotOk;
    return address;
}
