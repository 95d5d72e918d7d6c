/*
 * Turns JSON text into checked values and back, without keeping any state. A received text passes
 * envelope(), which bounds its size, parses it and tests version and epoch; received() then sorts
 * it by type, by whether the link is welcomed and by epoch. outgoing() is the reverse path and
 * stamps a request. A refusal is returned as an empty value, false or a violation frame, so the
 * caller decides what happens to the link.
 */
#include "debug_protocol.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <utility>

namespace kvrd::data::sync {

QUrl debug_protocol::serviceEndpoint(const QString& base)
{
    if (base.isEmpty() || base.size() > max_base_url || base.trimmed() != base)
        return {};
    QUrl url(base, QUrl::StrictMode);
    // userInfo() is also empty for a user part that is present but blank, so the encoded authority
    // is searched for "@" as well.
    if (!url.isValid() || url.host(QUrl::FullyDecoded).isEmpty() || !url.userInfo().isEmpty() ||
        url.authority(QUrl::FullyEncoded).contains(u'@') || url.hasQuery() || url.hasFragment())
        return {};
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    QString path = url.path(QUrl::FullyDecoded);
    // An empty path and "/" both give "/debug/ws", and "/a//" gives "/a/debug/ws", so
    // sameService() does not tell bases apart by trailing slashes.
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QLatin1String("/debug/ws"), QUrl::DecodedMode);
    url.setScheme(scheme == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    return url.isValid() ? url : QUrl();
}

bool debug_protocol::sameService(const QString& a, const QString& b)
{
    const QUrl first = serviceEndpoint(a);
    // Two refused bases both give an empty endpoint and would compare equal without the first
    // test.
    return !first.isEmpty() && first == serviceEndpoint(b);
}

bool debug_protocol::identifier(const QJsonValue& value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    if (text.isEmpty() || text.size() > max_identifier)
        return false;
    for (const QChar c : text)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return false;
    return true;
}

bool debug_protocol::tokenValid(const QJsonValue& value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    if (text.size() != 48)
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

std::optional<qint64> debug_protocol::integer(const QJsonValue& value, qint64 max)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 0 || number > double(max) || std::trunc(number) != number)
        return std::nullopt;
    // With the default limit the cast is exact, because whole numbers up to 2^53 - 1 fit both
    // double and qint64.
    return qint64(number);
}

QUuid debug_protocol::uuid(const QJsonValue& value)
{
    return value.isString() ? QUuid::fromString(value.toString()) : QUuid();
}

QString debug_protocol::uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

std::optional<QJsonObject> debug_protocol::envelope(const QString& text)
{
    // Spares the conversion for a text that is too long already. The second test is still needed:
    // 600000 two-byte letters pass here but make 1200000 bytes.
    if (text.size() > max_incoming)
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > max_incoming)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject message = document.object();
    const QJsonValue version = message.value(QLatin1String("version"));
    // The constant needs its qualified name because the local variable hides it.
    if (!version.isDouble() || version.toDouble() != double(debug_protocol::version))
        return std::nullopt;
    if (!identifier(message.value(QLatin1String("serverEpoch"))))
        return std::nullopt;
    return message;
}

debug_protocol::frame debug_protocol::received(const QString& text, bool welcomed, const QString& epoch)
{
    // A new frame is a violation, so a failed envelope and a foreign epoch after the welcome need
    // no assignment.
    frame result;
    std::optional<QJsonObject> message = envelope(text);
    if (!message)
        return result;
    // A missing or non-string type becomes empty text: a violation before the welcome, left to the
    // client's dispatch afterwards.
    result.type = message->value(QLatin1String("type")).toString();
    if (result.type == QLatin1String("error"))
        result.kind = frame::error;
    else if (!welcomed)
        result.kind = result.type == QLatin1String("welcome") ? frame::welcome : frame::violation;
    else if (message->value(QLatin1String("serverEpoch")).toString() == epoch)
        result.kind = frame::current;
    result.message = std::move(*message);
    return result;
}

QByteArray debug_protocol::outgoing(QJsonObject message, const QString* epoch)
{
    // insert() replaces a member of the same name, so a version set by the caller does not
    // survive.
    message.insert(QLatin1String("version"), version);
    if (epoch)
        message.insert(QLatin1String("serverEpoch"), *epoch);
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

bool debug_protocol::severityKnown(const QString& severity)
{
    return severity == QLatin1String("debug") || severity == QLatin1String("info") ||
           severity == QLatin1String("warning") || severity == QLatin1String("critical") ||
           severity == QLatin1String("fatal");
}

} // namespace kvrd::data::sync
