#include "point_config_checks.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace kvrd::data::sync {

namespace {

bool isString(const QJsonObject& object, QLatin1String key, const QString& expected)
{
    const QJsonValue value = object.value(key);
    return value.isString() && value.toString() == expected;
}

bool safePart(const QString& part)
{
    static const QRegularExpression forbidden(QStringLiteral("[<>:\"|?*\\x{0000}-\\x{001F}\\x{007F}]"));
    static const QRegularExpression reserved(
        QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])(?:\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return !part.isEmpty() && !part.trimmed().isEmpty() && part != QLatin1String(".") &&
           part != QLatin1String("..") && !part.endsWith(QLatin1Char('.')) &&
           !part.endsWith(QLatin1Char(' ')) && part.toUtf8().size() <= 255 &&
           !forbidden.match(part).hasMatch() && !reserved.match(part).hasMatch();
}

} // namespace

bool point_config_checks::validHead(const QJsonObject& head, const QUuid& project, const QUuid& point)
{
    if (!isString(head, QLatin1String("project_uuid"), project.toString()) ||
        !isString(head, QLatin1String("point_uuid"), point.toString()))
        return false;

    const QJsonValue revision = head.value(QLatin1String("revision"));
    bool number = false;
    const qint64 value = revision.toString().toLongLong(&number, 10);
    if (!revision.isString() || !number || value <= 0 || QString::number(value) != revision.toString())
        return false;

    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    const QJsonValue digestValue = head.value(QLatin1String("digest"));
    if (!digestValue.isString() || !digest.match(digestValue.toString()).hasMatch())
        return false;

    const QJsonValue format = head.value(QLatin1String("snapshot_format_version"));
    if (!format.isDouble() || format.toDouble() != 1.0)
        return false;

    const QJsonValue state = head.value(QLatin1String("state"));
    const QString text = state.toString();
    return state.isString() && (text == QLatin1String("ACTIVE") || text == QLatin1String("INCOMPLETE") ||
                                text == QLatin1String("DELETED"));
}

bool point_config_checks::safePath(const QString& path)
{
    if (path.isEmpty() || path.contains(QLatin1Char('\\')) || !QDir::isRelativePath(path))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    return std::all_of(parts.cbegin(), parts.cend(), safePart);
}

bool point_config_checks::noSymlinkPath(QString path)
{
    QString current = QDir::cleanPath(path);
    while (true) {
        if (QFileInfo(current).isSymLink())
            return false;
        const QString parent = QFileInfo(current).absolutePath();
        if (parent.isEmpty() || parent == current)
            return true;
        current = parent;
    }
}

bool point_config_checks::syncDirectory(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

bool point_config_checks::validUrl(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host(QUrl::FullyDecoded).isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QUrl point_config_checks::endpoint(QUrl url, const QString& name)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QLatin1Char('/') + name, QUrl::DecodedMode);
    return url;
}

bool point_config_checks::decodeBase64(const QByteArray& text, QByteArray& bytes)
{
    // Qt 6.4 accepts unpadded text even when told to abort on decoding
    // errors: a length that is not a multiple of 4 is refused here.
    if (text.size() % 4 != 0)
        return false;
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding |
                                                           QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return false;
    bytes = std::move(result.decoded);
    return true;
}

} // namespace kvrd::data::sync
