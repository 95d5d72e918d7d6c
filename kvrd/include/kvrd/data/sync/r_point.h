#pragma once

#include "kvrd/data/sync/r_base.h"
#include "kvrd/data/sync/r_record.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace kvrd::data {
class project;
}
namespace kvrd::data::pointModels {
class points_item;
}

namespace kvrd::data::sync {

// The sync record of one measuring point, the owner of the records of its
// recordings, and the point's result synchronisation state.
//
// Both sides are point objects in the form of points_item::itemToJson(); the
// remote one is the "point_options_json" of the server's element
// {"point_uuid", "point_options_json"}. They compare after
// points_item::normalizedDaemonOptions(), so a side written before the
// point-runtime keys existed equals one holding their defaults.
//
// saveToLocal(): a REMOTE record adds a new point built from the remote side
// under the record's UUID (with its recordings folder) and does nothing when
// that text is no UUID; a NOT_EQ record reads the remote side into the local
// point of its UUID, which keeps its own UUID, and emits the point's
// dataChanged(), or does nothing when the point is gone. Then the project is
// marked modified and the record compares again. LOCAL and BOTH do nothing.
//
// Recording records: `records` maps each record's `uuid` text to it and owns
// it; every record's changed() is relayed as this record's changed().
// setRecordsSyncState() merges a server list by exact key text;
// reconcileRecords() matches the project database, the files and the server
// list by UUID value. Records that a reconciliation removes become children
// of this record and die with it.
//
// Result counts: setResultsSyncState() keeps this point's share of a results
// inventory; getResultsCountBySyncState() answers a count, or "Loading..." or
// "Unavailable" while the inventory is not known.
//
// Lives in the thread of the project; nothing here locks.
class KVRD_EXPORT r_point : public r_base
{
    Q_OBJECT

public:
    // From a point of the project with a LOCAL record per recording: LOCAL.
    r_point(kvrd::data::project* project, kvrd::data::pointModels::points_item* item);
    // From an element of the server's point list: REMOTE, no point.
    r_point(kvrd::data::project* project, const QJsonValue& value);
    // Deletes the records of the map.
    ~r_point() override;

    // Replaces the remote side; compares unless the record is REMOTE.
    void setRemoteData(const QJsonValue& value) override;
    QByteArray localData() const override;
    QByteArray remoteData() const override;
    void saveToLocal() override;

    // The recording records of a state, in key order, and their number.
    int getRecordsCountBySyncState(syncState state) const;
    QList<r_record*> getRecordsBySyncState(syncState state) const;
    // Takes the record out of the map when the map holds exactly it under its
    // key, stops relaying it and emits changed(); the caller owns it then.
    // Anything else changes nothing and emits nothing.
    void dropRecord(r_record* record);
    // Merges the server's record list by exact key text (braces and letter
    // case count): a known key gets the element, any other becomes a new
    // REMOTE record. Removes nothing; emits changed() once.
    void setRecordsSyncState(const QJsonArray& records);
    // Brings the recording records in line with the project database, the
    // files on disk and the server's list, matched by UUID value: on the
    // server and local BOTH, server only REMOTE, local only LOCAL, neither
    // removed from the map. Emits changed() once, at the end.
    void reconcileRecords(const QJsonArray& records);

    // counts: {"local", "remote", "both": {point key: {category: count}},
    // and the flags "<side>_known", "<side>_loading"}, where a point key is
    // the UUID without braces in lower case. Emits changed() only when this
    // point's share differs from what is held.
    void setResultsSyncState(const QJsonObject& counts, bool sameServer);
    // LOCAL, REMOTE or BOTH: the count of the category (truncated towards
    // zero; 0 when absent) while both that side and the "both" side are
    // known, else "Loading..." while the "both" side loads, else
    // "Unavailable" (always when the counts come from another server). An
    // invalid value for NOT_EQ.
    QVariant getResultsCountBySyncState(const QString& category, syncState state) const;

    QJsonObject localJson;
    QJsonObject remoteJson;
    kvrd::data::project* project;
    QMap<QString, r_record*> records;
    QJsonObject resultsState;
    // The braced lower-case text of the point's UUID, or "point_uuid" exactly
    // as the server sent it: the record's key and the point's identity in
    // requests.
    QString uuid;
    // Borrowed; null for a point that exists only on the server.
    kvrd::data::pointModels::points_item* pointItem;

private:
    // Files the record under its key and relays its changed().
    void adopt(r_record* record);
};

} // namespace kvrd::data::sync
