#pragma once
// Value and path checks of the point configuration client, shared by its
// sources and reachable by its tests; not public interface.

#include <kvrd/kvrd_global.h>

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace kvrd::data::sync {

struct KVRD_EXPORT point_config_checks
{
    // The six head members are those of a publication of this project and point.
    static bool validHead(const QJsonObject& head, const QUuid& project, const QUuid& point);
    // A relative path of portable, harmless parts.
    static bool safePath(const QString& path);
    // No existing component of the cleaned path, up to the root, is a symbolic link.
    static bool noSymlinkPath(QString path);
    // Opens the directory read-only and fsyncs it.
    static bool syncDirectory(const QString& path);
    // Valid, with a host, and "http" or "https".
    static bool validUrl(const QUrl& url);
    // The URL with its decoded path stripped of trailing "/" and "/" + name appended.
    static QUrl endpoint(QUrl url, const QString& name);
    // Standard Base64 with padding that decodes without error; false otherwise.
    static bool decodeBase64(const QByteArray& text, QByteArray& bytes);
};

} // namespace kvrd::data::sync
