/*
 * Normalises the sync URL, checks job ids by a canonical round trip, and deletes job directories
 * without following links.
 */
#include "result_sync_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace kvrd::data::sync::result_sync_paths {

QUrl serverUrl(const QString& text)
{
    QUrl url(text, QUrl::TolerantMode);
    const QString path = url.path(QUrl::FullyEncoded);
    // Strips one slash only: "/api//" becomes "/api/".
    if (path.endsWith(QLatin1Char('/')))
        url.setPath(path.left(path.size() - 1), QUrl::TolerantMode);
    return url;
}

bool validJobId(const QJsonValue& id)
{
    if (!id.isString())
        return false;
    const QUuid uuid = QUuid::fromString(id.toString());
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == id.toString();
}

bool removeTree(const QString& path)
{
    const QFileInfo info(path);
    // Tested before exists(), which follows the link and reports false for a dangling one; the
    // link would then be left behind and counted as removed.
    if (info.isSymLink())
        return QFile::remove(path);
    if (!info.exists())
        return true;
    // removeRecursively removes links inside as entries and does not descend
    // into them.
    if (info.isDir())
        return QDir(path).removeRecursively() || !QFileInfo::exists(path);
    return QFile::remove(path);
}

} // namespace kvrd::data::sync::result_sync_paths
