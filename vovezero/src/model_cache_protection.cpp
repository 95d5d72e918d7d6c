/*
 * Keeps a mutex-guarded set of protected paths, added one at a time and released together.
 */
#include "vovezero/model_cache_protection.h"

#include <QDir>
#include <QMutexLocker>

QString ModelCacheProtection::key(const QString& path)
{
    // Makes spellings comparable: "./Models//A.bin" and "models/a.bin" give the same key. Relative
    // paths are not made absolute.
    return QDir::cleanPath(path).toCaseFolded();
}

void ModelCacheProtection::protect(const QString& path)
{
    if (path.isEmpty())
        return;
    const QMutexLocker lock(&mutex);
    keys.insert(key(path));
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
