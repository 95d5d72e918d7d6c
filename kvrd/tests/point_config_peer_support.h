#pragma once
// Helpers of the point configuration tests that talk to the scripted
// publication service: held and bare answers, the query of a request and the
// pattern of a client log line.

#include "http_test_peer.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace point_config_test {

// An answer whose body never arrives: the request stays in flight.
inline kvrd_test::http_response held()
{
    kvrd_test::http_response out;
    out.status = 200;
    out.body = QByteArray(16, ' ');
    out.stallAfter = 0;
    return out;
}

inline kvrd_test::http_response status(int code)
{
    kvrd_test::http_response out;
    out.status = code;
    return out;
}

inline QString queryValue(const kvrd_test::http_request& request, const char* key)
{
    return QUrlQuery(QString::fromLatin1(request.query))
        .queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

inline QStringList queryKeys(const kvrd_test::http_request& request)
{
    QStringList keys;
    for (const auto& item : QUrlQuery(QString::fromLatin1(request.query)).queryItems())
        keys.append(item.first);
    return keys;
}

inline QString configLine(const QString& text)
{
    return "^\\d\\d:\\d\\d:\\d\\d \\[SYNC\\]\\[CONFIG\\] " + QRegularExpression::escape(text) + "$";
}

} // namespace point_config_test
