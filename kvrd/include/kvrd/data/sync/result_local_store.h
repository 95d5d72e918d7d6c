#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <atomic>

namespace kvrd::data::sync {

// The local side of results synchronisation: static operations over the
// pointResults and analizerResults tables of a project database file.
//
// Every operation clears `error` first, opens a private connection of its own
// ("result-sync-" + a new UUID), works synchronously and removes the
// connection before it returns, so any thread may call any operation. A
// non-empty error after the call means failure; the tables are then as they
// were. `cancel` (may be null) is only loaded, between rows and between
// 65536-byte chunks, never inside a statement; a set flag fails the call with
// "Result transfer was stopped.".
//
// A result is described by a local result metadata record (snake-case JSON):
// category ("point" or "analizer"), local_id (resultId), point_uuid,
// record_uuid, record_date, calc_date, result_size, debug_size, for point
// results also object_uuid and tag, and the option snapshots point_options,
// record_options and (points only) object_options. UUIDs come out canonical
// (no braces, lower case); an exported snapshot adds result_sha256 and
// debug_sha256. Rows are found by UUID only in their stored braced lower-case
// form. Messages are translatable with the context "result_local_store".
class KVRD_EXPORT result_local_store
{
public:
    result_local_store() = delete;

    // Rows per canonical point UUID and category: {uuid: {"point": n, "analizer": m}}.
    static QJsonObject counts(const QString& databasePath, QString& error,
                              std::atomic<bool>* cancel = nullptr);
    // Keys, dates and byte lengths of every row (no snapshots), point rows
    // first, read in one transaction.
    static QJsonArray inventory(const QString& databasePath, QString& error,
                                std::atomic<bool>* cancel = nullptr);
    // Metadata records matching the filter (category, point_uuid, tag
    // substring, date_from/date_to as yyyy-MM-dd local days), point rows
    // first, each category newest calcDate first.
    static QJsonArray list(const QString& databasePath, const QJsonObject& filter, QString& error,
                           std::atomic<bool>* cancel = nullptr);

    // Writes "result.json" and "debug.json" of the row that `expected`
    // addresses into `transferDir`; `snapshot` (set on success only) is the
    // row's record with both digests.
    static bool exportResult(const QString& databasePath, const QJsonObject& expected,
                             const QString& transferDir, QJsonObject& snapshot, QString& error,
                             std::atomic<bool>* cancel = nullptr);
    // Stores a downloaded pair from `transferDir` after checking its metadata
    // and files. A local row of the same identity is replaced only when the
    // overwrite is confirmed and the row still matches `expectedLocal`, an
    // exported snapshot of it.
    static bool importResult(const QString& databasePath, const QJsonObject& metadata,
                             const QString& transferDir, bool overwriteConfirmed,
                             const QJsonObject& expectedLocal, QString& error,
                             std::atomic<bool>* cancel = nullptr);
    // Deletes the row while it still equals the exported snapshot `expected`;
    // a row that is already gone counts as removed.
    static bool removeResult(const QString& databasePath, const QJsonObject& expected, QString& error,
                             std::atomic<bool>* cancel = nullptr);
};

} // namespace kvrd::data::sync
