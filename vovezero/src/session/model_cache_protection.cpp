#include "vovezero/session/model_cache_protection.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

QString ModelCacheProtection::key(const QString& path)
{
    return QDir::cleanPath(path).toCaseFolded();
}

void ModelCacheProtection::protect(const QString& path)
{
    if (path.isEmpty())
        return;
    // Cache jobs see folders by their canonical paths; a cache location
    // reached through a linked parent folder must still match.
    const QFileInfo info(QDir::cleanPath(path));
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QMutexLocker lock(&mutex);
    keys.insert(key(path));
    if (!parent.isEmpty())
        keys.insert(key(parent + u'/' + info.fileName()));
}

void ModelCacheProtection::releaseAll()
{
    const QMutexLocker lock(&mutex);
    keys.clear();
}

bool ModelCacheProtection::isProtected(const QString& path) const
{
    const QMutexLocker lock(const_cast<QMutex*>(&mutex));
    return keys.contains(key(path));
}
