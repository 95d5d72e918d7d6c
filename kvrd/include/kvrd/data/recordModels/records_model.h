#pragma once

#include "kvrd/kvrd_global.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QUuid>

namespace kvrd::storage {
class local_storage;
}

namespace kvrd::data::recordModels {

class records_item;

// The recordings of one measuring point, kept in the project database's
// records table (one row per recording: the point's and the recording's
// braced UUIDs, records_item::optionsText() and the recording's start time)
// and offered as a table with one row per recording, oldest first.
//
// The model never edits a recording in place: every change is written to the
// database first and the list is then rebuilt from the point's rows, inside a
// model reset; recordsChanged() follows. A recording that enters the list as a
// local file gets the point's recording folder, path + "records/" + the
// point's braced UUID + "/", whatever its row says (in memory only; nothing is
// moved on disk). Links keep their folder.
//
// Ownership: the model owns the recordings it lists and deletes them on every
// rebuild. addItem, addItemChecked and replaceItem store a row from the
// recording they are given and leave it the caller's; replaceRecords takes
// over the recordings it is given.
//
// Errors: the plain operations report nothing; a database error leaves the
// row as it was and the list shows what the database then holds. deleteItem
// alone answers whether the recording is gone. addItemChecked answers a code
// and a text.
//
// revision() names the list's present state: it changes whenever the list is
// rebuilt, a recording enters or leaves it, a listed recording relays
// useForDiagnChanged(), or a caller that edited a listed recording in place
// says so with markChanged(). Revisions are unique in the process, so two
// models, or one model before and after a change, never share one.
//
// Removal of a local recording by the point recorder's retention takes two
// steps: its files get the suffix removalSuffix(), then its row is deleted,
// then the set-aside files go. After a crash between them the model, when it
// opens with a database, finishes or undoes each such file in the point's
// recording folder: a file whose name a row still holds (the removal was not
// committed) gets that name back, unless it is taken again; one that no row
// names (committed) is deleted. Nothing happens when the rows cannot be read;
// links and folders are left alone.
//
// The model lives in the thread of its point and uses the project database's
// connection of that thread; it takes no locks.
class KVRD_EXPORT records_model : public QAbstractTableModel
{
    Q_OBJECT

public:
    records_model(const QString& path, const QUuid& pointUUID, kvrd::storage::local_storage* storage,
                  QObject* parent = nullptr);
    ~records_model() override;

    // Used for all later database access; the list is not reloaded.
    void setPointUUID(const QUuid& uuid);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Stores the recording's row, replacing one with the same identities, and
    // rebuilds the list. Null changes nothing.
    void addItem(records_item* item);
    // 0 stored, 1 an identical row (same text and date) was already there,
    // 2 refused, 3 outcome unknown (keep the recording's files and identity);
    // error holds the reason of 2 and 3. On 0 and 1 the list is reloaded with
    // the checked read; when that read fails its text is put in error (the
    // result stays) and a copy of the recording is listed if it was not.
    int addItemChecked(records_item* item, QString& error);
    // Stores the recording's row when the index names a row of the model. In
    // every case the recording's useForDiagnChanged() is relayed afterwards.
    void replaceItem(const QModelIndex& index, records_item* item);
    // Makes the database and the list hold exactly these recordings, which the
    // model owns from now on (their QObject parent is cleared; one the model
    // lists already is kept, once); rows of recordings already held are not
    // rewritten. Answers how many of them were new. No recordsChanged().
    int replaceRecords(QList<records_item*>* list);
    // Deletes the row of the recording (not its files) and rebuilds the list.
    // False for a row outside the list, and when the recording is still listed
    // after the rebuild (the database refused the delete).
    bool deleteItem(int row);
    // The row holding exactly this object; false when the model does not hold it.
    bool deleteItem(records_item* item);
    bool deleteItem(const QModelIndex& index);
    // Deletes every recording of the point from the list and the database.
    void clear();
    void refreshFromDB();

    // The first recording with exactly this file name, or null.
    records_item* getRecordByFilename(const QString& name) const;
    records_item* getRecordByUUID(const QUuid& uuid) const;
    // Newest timestamp first; the recordings stay the model's. Equal times
    // come in no defined order.
    QList<records_item*> getSortedRecords() const;
    const QList<records_item*>& items() const { return m_items; }

    // Appended to a recording's files while its removal is under way.
    static QString removalSuffix() { return QStringLiteral(".removing"); }

    quint64 revision() const { return m_revision; }
    // A listed recording was changed in place by the caller.
    void markChanged();

    QJsonArray modelToJson() const;
    // Stores every element with replace semantics, under its "uuid" text as it
    // stands and dated by its "timestamp", then rebuilds the list without a
    // reset and without recordsChanged().
    void jsonToModel(const QJsonArray& array);

signals:
    void recordsChanged();
    // A listed recording's useForDiagnChanged(); dataChanged over column 0 follows.
    void useForDiagnChanged();

private:
    void _loadModelDB();
    // Finishes or undoes the removals a crash interrupted (see above).
    void _recoverRemovals();
    void _clearModel();
    void _appendRecord(records_item* item);
    void _linkRecord(records_item* item);
    void _insertRecordDB(const records_item* item);
    void _deleteItemDB(const QUuid& uuid);
    void relayUseForDiagn();
    // Day/month/year, a new line and hour:minute:second, two digits each but
    // the year ("05/03/2024\n07:08:09"), in the time's own zone.
    static QString _formatedTime(const QDateTime& time);
    QString pointText() const;
    // The folder of the point's local files.
    QString localFolder() const;
    QString signalsText(const records_item* item) const;
    QString tachoText(const records_item* item) const;
    QVariant display(const records_item* item, int column) const;

    QList<records_item*> m_items;
    quint64 m_revision;
    QUuid pointUUID;
    QString path;
    kvrd::storage::local_storage* storage;
};

} // namespace kvrd::data::recordModels
