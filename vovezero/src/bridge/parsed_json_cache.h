#pragma once

#include <QByteArray>
#include <QCache>
#include <QJsonObject>
#include <QMutex>

namespace vovezero {

// The process-wide cache of stored JSON texts parsed to objects, shared by
// every result read on every thread under one mutex. Texts shorter than 4096
// bytes are parsed directly; longer ones are kept by their exact bytes at a
// cost of length / 256 + 1, within 98304 units (about 24 MiB of text). Parsing
// happens outside the lock, so two threads may parse the same text at once;
// the later insertion replaces the earlier one.
class ParsedJsonCache
{
public:
    static constexpr qsizetype directLimit = 4096;
    static constexpr qsizetype maximumCost = 98304;

    static ParsedJsonCache& instance();

    // The text's object; an empty object for anything that is not a JSON object.
    QJsonObject parsedObject(const QByteArray& bytes);

    static qsizetype costOf(const QByteArray& bytes) { return bytes.size() / 256 + 1; }
    // For tests: whether the text is held, and the total cost held.
    bool contains(const QByteArray& bytes) const;
    qsizetype totalCost() const;

private:
    ParsedJsonCache();

    mutable QMutex m_mutex;
    QCache<QByteArray, QJsonObject> m_cache;
};

} // namespace vovezero
