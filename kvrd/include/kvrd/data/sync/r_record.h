#pragma once

#include "kvrd/data/sync/r_base.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace kvrd::data {
class project;
}
namespace kvrd::data::pointModels {
class points_item;
}
namespace kvrd::data::recordModels {
class records_item;
}

namespace kvrd::data::sync {

class r_point;

// The sync record of one recording of a point: its WAV file in the point's
// folder (project folder + "records/" + the point's braced UUID + "/"), the
// ".info" sidecar beside it and its row in the project database. The local
// side is the row (records_item::itemToJson() form); the remote side is one
// element of the server's record list of the point:
//   "record_uuid" (text), "record_date" (seconds since the epoch), "file_name",
//   "size" (bytes), "link" (download source), "record_info_json" (the sidecar
//   object), "record_options_json" (the recording's JSON).
// Both sides compare as compact JSON: localJson against remoteJson, which is
// the whole element after construction from the server and its
// "record_options_json" after setRemoteData().
//
// Saving a downloaded recording into the project (saveToLocal() and
// saveToLocalChecked()) never lets the server choose where it lands: the row
// is stored as a local file of the point's own folder under the record's own
// UUID and the server's plain file name, whatever the server's options say,
// and the sidecar is replaced atomically, so a failed or interrupted write
// leaves an existing one whole. The checked save also proves the WAV file and
// the stored row before it declares the record BOTH.
//
// The record lives in its point record's map (r_point::records), which owns
// it, and in the thread of the project; nothing here locks.
class KVRD_EXPORT r_record : public r_base
{
    Q_OBJECT

public:
    // From a recording of the point: LOCAL.
    r_record(kvrd::data::project* project, kvrd::data::pointModels::points_item* point,
             const kvrd::data::recordModels::records_item* recording);
    // From an element of the server's record list: REMOTE. The point is null
    // when it exists only on the server.
    r_record(kvrd::data::project* project, kvrd::data::pointModels::points_item* point,
             const QJsonValue& element);
    ~r_record() override;

    // remoteJson = the element's "record_options_json"; the remote fields from
    // the element; compares unless the record is REMOTE.
    void setRemoteData(const QJsonValue& element) override;
    QByteArray localData() const override;
    QByteArray remoteData() const override;
    // The unchecked save of a downloaded recording: writes the sidecar and the
    // normalised row and becomes BOTH. Does nothing without a project and a
    // local point, for a server file name that is empty, "." or ".." or holds
    // "/" or "\", for a record UUID that is no UUID, and when the sidecar
    // cannot be written. The WAV file is not checked.
    void saveToLocal() override;

    // Whether the row describes this recording as it is on disk: the same
    // UUID value, an existing regular file (a link to one counts) of the
    // row's size, in the point's folder for a local file ("recordType" 0) or
    // in "recordPath" for a link. When it does, the row becomes the local
    // side; the state, localInfoJson and the remote side stay, nothing is
    // emitted.
    bool refreshLocalData(const QJsonObject& row);
    // Confirms a recording whose WAV file a download has just placed in the
    // point's folder: the server's metadata, then the file (a regular file,
    // not a link, of the server's size), then the sidecar, then the row and a
    // read-back of it. False with one message in *error (may be null) at the
    // first failure; what was written before a failure stays.
    bool saveToLocalChecked(QString* error);

    // The key in the point record's map: the braced lower-case text of a local
    // recording's UUID, or "record_uuid" exactly as the server sent it.
    QString uuid;
    QJsonObject localJson;
    QJsonObject remoteJson;
    kvrd::data::project* project;
    // Borrowed; null for a point that exists only on the server.
    kvrd::data::pointModels::points_item* pointItem;

    QDateTime localDate;
    QString localFileName;
    qint64 localSize = 0;
    // The sidecar object; filled only by a save.
    QJsonObject localInfoJson;
    // The recording's JSON, sent as "record_options_json" on upload.
    QJsonObject localOptionsJson;

    QDateTime remoteDate;
    QString remoteFileName;
    qint64 remoteSize = 0;
    QString remoteLink;
    QJsonObject remoteInfoJson;
    QJsonObject remoteOptionsJson;

private:
    friend class r_point;
    struct row_tag
    {
    };
    // A LOCAL record for a database row, keyed by the row's UUID; its local
    // side is filled by refreshLocalData(). The reconciliation makes one per
    // row that no record holds yet.
    r_record(kvrd::data::project* project, kvrd::data::pointModels::points_item* point, const QUuid& uuid,
             row_tag);

    void _parseRemote(const QJsonObject& element);
    // The remote side of setRemoteData() without the comparison: for the
    // reconciliation, which decides the state itself right after.
    void takeRemote(const QJsonObject& element);
    // The point's folder, ending in "/"; empty without a project or point.
    QString pointFolder() const;
    // Writes remoteInfoJson to the sidecar of remoteFileName atomically; false
    // with the message in *error (may be null).
    bool writeSidecar(const QString& folder, QString* error) const;
    // The row that a save stores: the server's options with the record's
    // braced UUID, "recordType" 0, the point's folder and the server's name.
    QJsonObject normalisedRow(const QString& folder) const;
    // Stores the row through the point's records model; answers the row as
    // the recording gives it back (the form the database then holds).
    QJsonObject storeRow(const QJsonObject& row) const;
    void takeLocalSide(const QJsonObject& row);
};

} // namespace kvrd::data::sync
