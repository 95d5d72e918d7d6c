#pragma once
// Matching of a project's local result inventory with the server's, for the
// result sync service; not public interface (exported for its tests and
// benchmark).
//
// Two records describe the same result when their comparison keys are equal:
// the compact JSON array of category, point, record (and for point results
// object and tag) as canonical UUID text, both dates as UTC ISO 8601 with
// milliseconds and "Z" (a text without zone is local time; an empty or
// absent record date is null) and the two byte lengths as JSON numbers. A
// record with a missing or malformed member has no key and matches nothing.
// Local rows and server records go through the same function, so one result
// gives the same bytes on both sides.

#include <kvrd/kvrd_global.h>

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace kvrd::data::sync {

struct KVRD_EXPORT result_sync_inventory
{
    struct comparison
    {
        QJsonObject local;                     // counts object: only in the project database
        QJsonObject remote;                    // only on the server
        QJsonObject both;                      // one per matched pair
        QJsonObject inventory;                 // composition {point: {category: {"local", "remote"}}}
        QHash<QString, QByteArray> localKeys;  // local identity of a matched row -> its key
        QHash<QString, QByteArray> remoteKeys; // "result_uuid" of a matched record -> its key
    };

    // The key, or empty when the record cannot be compared.
    static QByteArray comparisonKey(const QJsonObject& record);
    // "category:local_id", the id as a whole number (0 when absent).
    static QString localIdentity(const QJsonObject& record);
    // What a record without a key is digested from.
    static QByteArray fallbackText(const QJsonObject& record);
    // Matches the server records against the local rows (of several equal
    // local rows the latest one first), counts both sides and builds the
    // composition; each key is built and hashed once per record.
    static comparison compare(const QJsonArray& local, const QJsonArray& remote);
};

} // namespace kvrd::data::sync
