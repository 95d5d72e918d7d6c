/*
 * Decides whether a stored change set fits the shipped entries, and builds new sets from old ones.
 * The check grows a table of known entries by id: shipped entries first, then each accepted
 * "added" record, and "removed" records are tested against the result. One bad record rejects the
 * whole set. The functions keep no state between calls, and withRecord() does no checking of its
 * own.
 */
#include "catalog/catalog_change_set.h"

#include "catalog/catalog_entries.h"

#include <QHash>

#include <cmath>

namespace vovezero::catalog {

namespace {

using KnownEntries = QHash<QString, QJsonObject>;

const QString addedKey = QStringLiteral("added");
const QString removedKey = QStringLiteral("removed");
const QString idKey = QStringLiteral("id");
const QString entryKey = QStringLiteral("entry");

// An accepted record joins known, so a second record with the same id is refused and a later
// removal can refer to it.
bool acceptAdded(const QJsonObject& record, KnownEntries& known)
{
    const QString id = record.value(idKey).toString();
    if (!isUserId(id) || known.contains(id))
        return false;
    const QJsonObject entry = record.value(entryKey).toObject();
    QJsonObject normalised;
    // Validation alone would accept a name with outer spaces or an object with extra keys;
    // comparing with the normalised form refuses both.
    if (!validateEntry(entry.toVariantMap(), normalised).isEmpty() || entry != normalised)
        return false;
    known.insert(id, normalised);
    return true;
}

// Checks types only, without ranges, and needs both texts present. Keys outside the seven columns
// are ignored.
bool isWellFormedRemoval(const QJsonObject& entry)
{
    const QStringList& keys = columnKeys();
    for (int column = 0; column < columnCount; ++column) {
        const QJsonValue value = entry.value(keys[column]);
        const bool ok =
            column < textColumnCount ? value.isString() : value.isDouble() && std::isfinite(value.toDouble());
        if (!ok)
            return false;
    }
    return true;
}

bool acceptRemoved(const QJsonObject& record, const KnownEntries& known, QSet<QString>& removed)
{
    const QJsonValue idValue = record.value(idKey);
    const QString id = idValue.toString();
    const QJsonValue entryValue = record.value(entryKey);
    if (!idValue.isString() || id.isEmpty() || removed.contains(id))
        return false;
    if (!entryValue.isObject() || entryValue.toObject().isEmpty())
        return false;
    const QJsonObject entry = entryValue.toObject();
    const auto knownEntry = known.constFind(id);
    // A known id must come with the same entry. An unknown id passes only with the "bundled:"
    // prefix, so a "user:" id without its "added" record is refused.
    if (knownEntry != known.cend() ? !sameEntry(entry, *knownEntry)
                                   : !id.startsWith(QStringLiteral("bundled:")))
        return false;
    if (!isWellFormedRemoval(entry))
        return false;
    removed.insert(id);
    return true;
}

// Entries and ids are paired by position, so shippedIds must have at least as many items as
// shipped.
KnownEntries shippedKnown(const QJsonArray& shipped, const QStringList& shippedIds)
{
    KnownEntries known;
    known.reserve(shipped.size());
    for (qsizetype i = 0; i < shipped.size(); ++i)
        known.insert(shippedIds[i], shipped[i].toObject());
    return known;
}

} // namespace

QJsonObject defaultChangeSet()
{
    return QJsonObject{{QStringLiteral("version"), 1}, {addedKey, QJsonArray()}, {removedKey, QJsonArray()}};
}

bool isAcceptableChangeSet(const QJsonObject& changes, const QJsonArray& shipped,
                           const QStringList& shippedIds)
{
    // A missing or non-numeric version reads as 0 and is refused.
    if (changes.value(QStringLiteral("version")).toDouble() != 1)
        return false;
    if (!changes.value(addedKey).isArray() || !changes.value(removedKey).isArray())
        return false;
    KnownEntries known = shippedKnown(shipped, shippedIds);
    for (const QJsonValue& record : changes.value(addedKey).toArray()) {
        if (!acceptAdded(record.toObject(), known))
            return false;
    }
    QSet<QString> removed;
    for (const QJsonValue& record : changes.value(removedKey).toArray()) {
        if (!acceptRemoved(record.toObject(), known, removed))
            return false;
    }
    return true;
}

// Expects an accepted set: a record without a text id would put an empty string into the result.
QSet<QString> removedIds(const QJsonObject& changes)
{
    QSet<QString> ids;
    for (const QJsonValue& record : changes.value(removedKey).toArray())
        ids.insert(record.toObject().value(idKey).toString());
    return ids;
}

QJsonObject withRecord(QJsonObject changes, const QString& array, const QString& id, const QJsonObject& entry)
{
    // toArray() gives a copy, so the extended array has to be inserted back. A missing array
    // starts out empty.
    QJsonArray records = changes.value(array).toArray();
    records.append(QJsonObject{{idKey, id}, {entryKey, entry}});
    changes.insert(array, records);
    return changes;
}

} // namespace vovezero::catalog
