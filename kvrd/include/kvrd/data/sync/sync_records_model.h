#pragma once

#include "kvrd/data/sync/r_base.h"
#include "kvrd/kvrd_global.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>

#include <memory>

namespace kvrd::data::sync {
class r_point;
class r_record;
} // namespace kvrd::data::sync

namespace kvrd::data::sync::table {

// The recording records of one point record that are in one state, newest
// first: file name, date and size of the record's side (the server's for a
// REMOTE record, the project's otherwise). The rows change only through
// refresh(), appendRow() and removeRows(); the records are borrowed from the
// point record, so a caller that deletes one refreshes or removes its row
// first.
class KVRD_EXPORT sync_records_model : public QAbstractTableModel
{
    Q_OBJECT
public:
    sync_records_model(kvrd::data::sync::r_point* point, kvrd::data::sync::syncState state);
    ~sync_records_model() override;

    // A flat table: no rows or columns below a valid parent.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    kvrd::data::sync::r_record* getRecordByIndex(QModelIndex index) const;
    int getIndexByRecord(kvrd::data::sync::r_record* record) const;
    // The rows in display order.
    QList<kvrd::data::sync::r_record*> getRecords() const;

    // Takes rows out of the table; the records stay in their point record.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Inserts the record in date order whatever its state.
    void appendRow(kvrd::data::sync::r_record* record);
    // Refills the rows from the point record's recordings in the state.
    void refresh();

private:
    // Inserts before the first row not newer than the record; no signals.
    void _insertRecord(kvrd::data::sync::r_record* record);
    QString _sizeHR(qint64 size) const;
    QString _formatedTime(QDateTime dateTime) const;
    // The sort key: seconds of the server date under a REMOTE filter, of the
    // project date otherwise.
    qint64 sortKey(const kvrd::data::sync::r_record* record) const;

    std::unique_ptr<QList<kvrd::data::sync::r_record*>> recordRows;
    kvrd::data::sync::r_point* pointRecord;
    kvrd::data::sync::syncState filterState;
};

} // namespace kvrd::data::sync::table
