#pragma once

// The process's two preview caches, one for signal and one for spectrum
// replies: cost-bounded least-recently-used stores (QCache) of 16384 units of
// 256 bytes of compact JSON each, keyed by the SHA-256 digest of the file's
// canonical path, size, modification time, the request type and the options.
//
// Threads. One mutex guards both caches; it is held for a lookup with its copy,
// an insertion with its evictions, or a clearing, never longer.

#include "vovezero/preview/preview_task.h"

#include <QByteArray>
#include <QCache>
#include <QJsonObject>
#include <QMutex>

#include <optional>

class QFileInfo;

namespace engine::preview {

class PreviewCache
{
public:
    using request_type = preview_task::request_type;

    static constexpr qsizetype maximumCost = 16384;

    PreviewCache();

    // The raw 32-byte digest of the compact JSON of {"path", "size",
    // "modified", "type", "options"} for this file snapshot.
    static QByteArray key(const QFileInfo& file, request_type type, const QJsonObject& options);

    // Length of the compact JSON / 256 + 1, capped at maximumCost + 1.
    static qsizetype costOfLength(qsizetype compactJsonBytes);

    // A copy of the stored reply; the entry becomes the most recently used.
    std::optional<QJsonObject> find(request_type type, const QByteArray& key);

    // Stores a copy under key unless its cost exceeds maximumCost; answers
    // whether it was stored. Least recently used entries make room.
    bool insert(request_type type, const QByteArray& key, const QJsonObject& reply);

    void clear();

    // Entries held by one cache; for tests.
    qsizetype count(request_type type);
    bool contains(request_type type, const QByteArray& key);

private:
    QCache<QByteArray, QJsonObject>& cacheOf(request_type type)
    {
        return type == request_type::spectrum ? spectrum_ : signal_;
    }

    QMutex mutex_;
    QCache<QByteArray, QJsonObject> signal_;
    QCache<QByteArray, QJsonObject> spectrum_;
};

// The one cache of the process, built on first use and destroyed at exit.
PreviewCache& previewCache();

} // namespace engine::preview
