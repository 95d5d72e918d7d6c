/*
 * Stores finished preview replies under a digest of the file's state and the request. A caller
 * computes the key first and uses it for both find and insert; each access takes the mutex, and
 * cacheOf picks the store.
 */
#include "preview/preview_cache.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutexLocker>

#include <algorithm>

namespace engine::preview {

PreviewCache::PreviewCache() : signal_(maximumCost), spectrum_(maximumCost) {}

QByteArray PreviewCache::key(const QFileInfo& file, request_type type, const QJsonObject& options)
{
    // A changed size or modification time gives a new key, so the stale entry is not removed but
    // simply no longer matched.
    const QJsonObject fields{
        {QStringLiteral("path"), file.canonicalFilePath()},
        {QStringLiteral("size"), QString::number(file.size())},
        {QStringLiteral("modified"), QString::number(file.lastModified().toMSecsSinceEpoch())},
        {QStringLiteral("type"), int(type)},
        {QStringLiteral("options"), options},
    };
    return QCryptographicHash::hash(QJsonDocument(fields).toJson(QJsonDocument::Compact),
                                    QCryptographicHash::Sha256);
}

qsizetype PreviewCache::costOfLength(qsizetype compactJsonBytes)
{
    // 1000 bytes cost 4 units. The cap sits one above maximumCost so that insert still recognises
    // an oversized reply.
    return std::min<qsizetype>(compactJsonBytes / 256 + 1, maximumCost + 1);
}

std::optional<QJsonObject> PreviewCache::find(request_type type, const QByteArray& key)
{
    const QMutexLocker lock(&mutex_);
    // The pointer belongs to the cache and a later insertion may delete it, hence the copy under
    // the lock.
    if (const QJsonObject* stored = cacheOf(type).object(key))
        return *stored;
    return std::nullopt;
}

bool PreviewCache::insert(request_type type, const QByteArray& key, const QJsonObject& reply)
{
    const qsizetype cost = costOfLength(QJsonDocument(reply).toJson(QJsonDocument::Compact).size());
    if (cost > maximumCost)
        return false;
    auto copy = std::make_unique<QJsonObject>(reply);
    const QMutexLocker lock(&mutex_);
    // QCache takes ownership and replaces an entry with the same key.
    return cacheOf(type).insert(key, copy.release(), cost);
}

void PreviewCache::clear()
{
    const QMutexLocker lock(&mutex_);
    signal_.clear();
    spectrum_.clear();
}

qsizetype PreviewCache::count(request_type type)
{
    const QMutexLocker lock(&mutex_);
    return cacheOf(type).count();
}

bool PreviewCache::contains(request_type type, const QByteArray& key)
{
    const QMutexLocker lock(&mutex_);
    return cacheOf(type).contains(key);
}

PreviewCache& previewCache()
{
    static PreviewCache cache;
    return cache;
}

} // namespace engine::preview
