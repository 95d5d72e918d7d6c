/*
 * Pairs local result rows with server records by a canonical byte key and summarises the outcome
 * per point and category. compare() builds a key for each record through comparisonKey(), takes a
 * server record's partner out of a hash of local positions, and tallies pairs and leftovers in
 * count maps that countsObject() turns into JSON. A second pass over both arrays reuses the stored
 * keys to list an identity and digest for each record. Records without a key are still counted and
 * listed, with fallbackText() supplying the bytes for their digest. No state is kept between
 * calls.
 */
#include "result_sync_inventory.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMap>
#include <QUuid>

#include <cmath>
#include <vector>

namespace kvrd::data::sync {

namespace {

const QLatin1String point_category("point");
const QLatin1String analizer_category("analizer");

QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

// Canonical UUID text of a string member, or empty when it is no UUID.
QString keyUuid(const QJsonValue& value)
{
    // A value that is not a string reads as empty text, which parses to the null UUID and so ends
    // as no UUID too.
    const QUuid uuid = QUuid::fromString(value.toString());
    return uuid.isNull() ? QString() : uuidText(uuid);
}

// UTC ISO 8601 with milliseconds; a text without zone is local time.
QString utcText(const QString& text)
{
    // For example, a time of 12:00:00+02:00 comes out as 10:00:00.000Z, so the same instant
    // written with different offsets compares equal. Unparsable text gives an empty string.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

bool sizeValue(const QJsonValue& value)
{
    return value.isDouble() && value.toDouble() >= 0;
}

// The point text of the counts and the composition.
QString pointText(const QJsonObject& record)
{
    // A missing or malformed point UUID becomes the text of the null UUID, so such records share
    // one group instead of dropping out of the counts.
    return uuidText(QUuid::fromString(record.value(QLatin1String("point_uuid")).toString()));
}

QByteArray digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

using count_map = QHash<QString, QHash<QString, qint64>>;

void incrementCount(count_map& counts, const QJsonObject& record)
{
    ++counts[pointText(record)][record.value(QLatin1String("category")).toString()];
}

QJsonObject countsObject(const count_map& counts)
{
    QJsonObject out;
    for (auto point = counts.cbegin(); point != counts.cend(); ++point) {
        QJsonObject categories;
        for (auto category = point->cbegin(); category != point->cend(); ++category)
            categories.insert(category.key(), double(category.value()));
        out.insert(point.key(), categories);
    }
    return out;
}

struct pair_arrays
{
    QJsonArray local;
    QJsonArray remote;
};

} // namespace

QByteArray result_sync_inventory::comparisonKey(const QJsonObject& record)
{
    const QString category = record.value(QLatin1String("category")).toString();
    const bool point = category == point_category;
    // An unknown category has no key layout, so the record can't match anything.
    if (!point && category != analizer_category)
        return {};
    QJsonArray key{category};
    const char* const uuids[] = {"point_uuid", "record_uuid", "object_uuid"};
    // Only point records carry the object UUID and the tag. A point key therefore has nine
    // elements and an analizer key seven, and an object UUID on an analizer record has no
    // influence on matching.
    for (int i = 0; i < (point ? 3 : 2); ++i) {
        const QString text = keyUuid(record.value(QLatin1String(uuids[i])));
        if (text.isEmpty())
            return {};
        key.append(text);
    }
    // A missing tag enters as an empty string and does not void the key.
    if (point)
        key.append(record.value(QLatin1String("tag")).toString());
    const QJsonValue calc = record.value(QLatin1String("calc_date"));
    if (!calc.isString() || calc.toString().isEmpty())
        return {};
    const QString calcText = utcText(calc.toString());
    if (calcText.isEmpty())
        return {};
    key.append(calcText);
    const QString recordDate = record.value(QLatin1String("record_date")).toString();
    // Unlike the calculation date, this one is optional: an empty, absent or non-string value
    // becomes null. Text that is present but unparsable still voids the key.
    if (recordDate.isEmpty()) {
        key.append(QJsonValue::Null);
    } else {
        const QString recordText = utcText(recordDate);
        if (recordText.isEmpty())
            return {};
        key.append(recordText);
    }
    for (const char* size : {"result_size", "debug_size"}) {
        const QJsonValue value = record.value(QLatin1String(size));
        if (!sizeValue(value))
            return {};
        key.append(value);
    }
    return QJsonDocument(key).toJson(QJsonDocument::Compact);
}

QString result_sync_inventory::localIdentity(const QJsonObject& record)
{
    const QJsonValue id = record.value(QLatin1String("local_id"));
    // The truncated value is only the default, used when the number is not a whole qint64: 7.9
    // gives 7. A whole id is taken directly, without a detour through double that could round a
    // large one.
    const qint64 whole = id.toInteger(qint64(std::trunc(id.toDouble(0))));
    return record.value(QLatin1String("category")).toString() + QLatin1Char(':') + QString::number(whole);
}

// Keeps the raw text wherever normalising fails, so two malformed records with different contents
// still get different digests. The object UUID and tag are included for both categories.
QByteArray result_sync_inventory::fallbackText(const QJsonObject& record)
{
    QJsonArray out{record.value(QLatin1String("category"))};
    for (const char* name : {"point_uuid", "record_uuid", "object_uuid"}) {
        const QJsonValue value = record.value(QLatin1String(name));
        const QString text = keyUuid(value);
        out.append(text.isEmpty() ? value.toString() : text);
    }
    out.append(record.value(QLatin1String("tag")).toString());
    for (const char* name : {"calc_date", "record_date"}) {
        const QString value = record.value(QLatin1String(name)).toString();
        const QString text = utcText(value);
        out.append(text.isEmpty() ? value : text);
    }
    for (const char* name : {"result_size", "debug_size"}) {
        const QJsonValue value = record.value(QLatin1String(name));
        out.append(value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
    }
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

result_sync_inventory::comparison result_sync_inventory::compare(const QJsonArray& local,
                                                                 const QJsonArray& remote)
{
    comparison out;
    std::vector<QByteArray> localKey(size_t(local.size()));
    QHash<QByteArray, QList<int>> byKey;
    byKey.reserve(local.size());
    for (int i = 0; i < local.size(); ++i) {
        localKey[size_t(i)] = comparisonKey(local[i].toObject());
        // Keyless rows stay out of the hash and can only end up in the local counts. Positions are
        // appended in ascending order, which is what makes takeLast() below pick the latest row.
        if (!localKey[size_t(i)].isEmpty())
            byKey[localKey[size_t(i)]].append(i);
    }

    count_map localCounts, remoteCounts, bothCounts;
    std::vector<bool> matched(size_t(local.size()), false);
    std::vector<QByteArray> remoteKey(size_t(remote.size()));
    for (int i = 0; i < remote.size(); ++i) {
        const QJsonObject record = remote[i].toObject();
        remoteKey[size_t(i)] = comparisonKey(record);
        const QByteArray& key = remoteKey[size_t(i)];
        auto found = key.isEmpty() ? byKey.end() : byKey.find(key);
        // A used-up key stays in the hash with an empty list, hence the second test. If local rows
        // 0 and 3 share a key and three server records carry it, the first takes row 3, the second
        // row 0, and the third is counted as remote only.
        if (found != byKey.end() && !found->isEmpty()) {
            const int index = found->takeLast();
            matched[size_t(index)] = true;
            out.localKeys.insert(localIdentity(local[index].toObject()), key);
            // Keyed by the UUID text as received, whereas the composition entry below writes the
            // same UUID in canonical form.
            out.remoteKeys.insert(record.value(QLatin1String("result_uuid")).toString(), key);
            // Equal keys imply the same point and category, so counting the server record covers
            // the local row as well.
            incrementCount(bothCounts, record);
        } else {
            incrementCount(remoteCounts, record);
        }
    }
    for (int i = 0; i < local.size(); ++i) {
        if (!matched[size_t(i)])
            incrementCount(localCounts, local[i].toObject());
    }
    out.local = countsObject(localCounts);
    out.remote = countsObject(remoteCounts);
    out.both = countsObject(bothCounts);

    // Composition: local side first, then the server side, each in order.
    QMap<QString, QMap<QString, pair_arrays>> composition;
    for (int i = 0; i < local.size(); ++i) {
        const QJsonObject record = local[i].toObject();
        const QByteArray& key = localKey[size_t(i)];
        // The digest covers the key when there is one, so both halves of a matched pair end in the
        // same 64 hex digits.
        const QByteArray hash = digest(key.isEmpty() ? fallbackText(record) : key);
        composition[pointText(record)][record.value(QLatin1String("category")).toString()].local.append(
            localIdentity(record) + QLatin1Char(':') + QString::fromLatin1(hash));
    }
    for (int i = 0; i < remote.size(); ++i) {
        const QJsonObject record = remote[i].toObject();
        const QByteArray& key = remoteKey[size_t(i)];
        const QByteArray hash = digest(key.isEmpty() ? fallbackText(record) : key);
        // An entry reads result UUID, content UUID and digest, separated by colons. A malformed
        // UUID shows as the null UUID's text, so the entry keeps its three parts.
        const QString entry =
            uuidText(QUuid::fromString(record.value(QLatin1String("result_uuid")).toString())) +
            QLatin1Char(':') +
            uuidText(QUuid::fromString(record.value(QLatin1String("content_uuid")).toString())) +
            QLatin1Char(':') + QString::fromLatin1(hash);
        composition[pointText(record)][record.value(QLatin1String("category")).toString()].remote.append(
            entry);
    }
    for (auto point = composition.cbegin(); point != composition.cend(); ++point) {
        QJsonObject categories;
        // A group exists as soon as one side has a record, so the other side may be an empty array
        // but is always present.
        for (auto category = point->cbegin(); category != point->cend(); ++category)
            categories.insert(category.key(), QJsonObject{{QLatin1String("local"), category->local},
                                                          {QLatin1String("remote"), category->remote}});
        out.inventory.insert(point.key(), categories);
    }
    return out;
}

} // namespace kvrd::data::sync
