/*
 * Parses JSON text to objects and remembers the large ones: a lookup under the mutex, a parse with
 * it released, then an insertion under it again.
 */
#include "bridge/parsed_json_cache.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>

namespace vovezero {

namespace {

// Built before main and destroyed at exit, so no first use races another.
[[maybe_unused]] ParsedJsonCache& processCache = ParsedJsonCache::instance();

} // namespace

ParsedJsonCache::ParsedJsonCache() : m_cache(maximumCost) {}

ParsedJsonCache& ParsedJsonCache::instance()
{
    static ParsedJsonCache cache;
    return cache;
}

QJsonObject ParsedJsonCache::parsedObject(const QByteArray& bytes)
{
    if (bytes.size() < directLimit)
        return QJsonDocument::fromJson(bytes).object();
    {
        const QMutexLocker lock(&m_mutex);
        // The object is copied while the lock is held, since another thread's insertion could
        // evict and delete the one behind this pointer.
        if (const QJsonObject* hit = m_cache.object(bytes))
            return *hit;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QJsonObject();
    QJsonObject object = document.object();
    const qsizetype cost = costOf(bytes);
    // QCache deletes at once an object that costs more than its whole budget. A text of 25165824
    // bytes costs 98305, so it is only parsed.
    if (cost <= maximumCost) {
        const QMutexLocker lock(&m_mutex);
        m_cache.insert(bytes, new QJsonObject(object), cost);
    }
    return object;
}

bool ParsedJsonCache::contains(const QByteArray& bytes) const
{
    const QMutexLocker lock(&m_mutex);
    return m_cache.contains(bytes);
}

qsizetype ParsedJsonCache::totalCost() const
{
    const QMutexLocker lock(&m_mutex);
    return m_cache.totalCost();
}

} // namespace vovezero
