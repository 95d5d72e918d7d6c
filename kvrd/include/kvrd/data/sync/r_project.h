#pragma once

#include "kvrd/data/sync/r_base.h"
#include "kvrd/data/sync/r_device.h"
#include "kvrd/data/sync/r_file.h"
#include "kvrd/data/sync/r_object_structure.h"
#include "kvrd/data/sync/r_point.h"
#include "kvrd/data/sync/r_project_options.h"
#include "kvrd/kvrd_global.h"

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <type_traits>

namespace kvrd::data {
class project;
}

namespace kvrd::data::sync {

// Every sync record of one open project: one per measuring point, per
// acquisition device and per file below the project root's "scripts/" and
// "daemonConfigs/" folders (the root is the configuration folder when there
// is one, otherwise the project folder), plus the one object-structure and
// the one project-options record.
//
// The four maps are ordered by plain, case-sensitive key text: points and
// devices by their record's `uuid` text, files by their name relative to
// their folder ("/" between folder names). The container owns every record
// in them (no Qt parent) and deletes it on clear(), on the matching drop and
// on destruction; a merge never files a second record under a key that is
// taken, so nothing it was given is lost. The two fixed records live as long
// as the container; refresh() and clear() only empty and refill them and
// keep their states.
//
// Lives in the thread of the project; nothing here locks.
class KVRD_EXPORT r_project : public QObject
{
    Q_OBJECT

public:
    // Builds the fixed records and all local records (refresh()).
    r_project(kvrd::data::project* project, QObject* parent);
    ~r_project() override;

    // Rebuilds every item record from the project, each LOCAL; the fixed
    // records are refreshed and keep their states.
    void refresh();
    // Deletes every item record and empties the fixed records' sides.
    void clear();

    // Merge a server list: an element whose key (its record's `uuid` text,
    // or for files the "file_name" of a "scripts" or "daemonConfigs"
    // element) is filed hands itself to that record's setRemoteData();
    // otherwise it becomes a REMOTE record under its key. Files of any other
    // "location" (letter case counts) are skipped. Records the list does not
    // name stay as they are.
    void setPointsSyncState(const QJsonArray& list);
    void setDevicesSyncState(const QJsonArray& list);
    void setFilesSyncState(const QJsonArray& list);

    // Take the record out of its map, when the map holds it under its key,
    // and delete it. A file record whose location is neither "scripts" nor
    // "daemonConfigs" is left alone. Null does nothing.
    void dropPoint(r_point* point);
    void dropDevice(r_device* device);
    void dropFile(r_file* file);

    // The file record of "scripts" or "daemonConfigs" (exact text) under its
    // relative name, or null.
    r_file* getFileByNameLocation(const QString& location, const QString& fileName) const;

    // The records of one of the container's maps (given by address) whose
    // state is `state`, in key order; an empty list for none or a null map.
    template <typename Record>
    static QList<r_base*> _getRbaseBySyncState(const QMap<QString, Record*>* map, syncState state)
    {
        static_assert(std::is_base_of_v<r_base, Record>, "a map of sync records");
        QList<r_base*> found;
        if (!map)
            return found;
        for (Record* record : *map) {
            if (record && record->state == state)
                found.append(record);
        }
        return found;
    }

    // Whether an item record or a fixed record is LOCAL or NOT_EQ.
    bool hasNewLocalItems() const;
    // Whether an item record or a fixed record is REMOTE or NOT_EQ.
    bool hasNewRemoteItems() const;
    // Whether an item record or the object structure is REMOTE, BOTH or
    // NOT_EQ; the options record is not looked at.
    bool hasRemoteItems() const;

    // The files below the folder, each as its path relative to it with "/"
    // between folder names, in the order of the walk. Hidden files and
    // folders are skipped; links to files are listed, links to folders are
    // neither listed nor followed. A missing folder gives none.
    static QStringList _listFilesRecursively(const QString& folder);

    // The project's own state; the sync processes set it.
    syncState state = LOCAL;
    QMap<QString, r_point*> points;
    QMap<QString, r_device*> devices;
    QMap<QString, r_file*> scripts;
    QMap<QString, r_file*> daemonConfigs;
    // The project's projectUUID in braces, taken at construction.
    QString projectUuid;
    kvrd::data::project* project;
    r_object_structure* objectStructure;
    r_project_options* projectOptions;

private:
    // The configuration folder when set, otherwise the project folder.
    QString root() const;
    void addFiles(const QString& location, QMap<QString, r_file*>& map);
    // The map of a file location ("scripts", "daemonConfigs"), or null.
    QMap<QString, r_file*>* filesOf(const QString& location);
    // Whether any item record or fixed record (the options record when
    // withOptions) is in one of the states.
    bool anyIn(std::initializer_list<syncState> states, bool withOptions) const;
};

} // namespace kvrd::data::sync
