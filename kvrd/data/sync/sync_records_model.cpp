/*
 * Lists the records of one point that are in one sync state as a table of name, date and size,
 * newest first. refresh() rebuilds the rows from the point and appendRow() adds a single record;
 * both use _insertRecord(), which keeps the order. The model holds plain pointers that it never
 * deletes, and it does not watch the point, so a change there shows only after refresh().
 */
#include "kvrd/data/sync/sync_records_model.h"

#include "kvrd/data/sync/r_point.h"
#include "kvrd/data/sync/r_record.h"

namespace kvrd::data::sync::table {

namespace {

// Column 3 has neither header nor text here: headerData() and data() answer it with an invalid
// QVariant.
constexpr int columns = 4;

// Two digits with a leading zero.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

sync_records_model::sync_records_model(r_point* point, syncState state)
    : QAbstractTableModel(nullptr), recordRows(std::make_unique<QList<r_record*>>()), pointRecord(point),
      filterState(state)
{
    refresh();
}

sync_records_model::~sync_records_model() = default;

int sync_records_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(recordRows->size());
}

int sync_records_model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant sync_records_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case 0:
        return tr("File name");
    case 1:
        return tr("Date");
    case 2:
        return tr("Size");
    default:
        return QVariant();
    }
}

QVariant sync_records_model::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || index.row() < 0 || index.column() < 0 || index.row() >= recordRows->size())
        return QVariant();
    const r_record* record = recordRows->at(index.row());
    // A REMOTE record is shown by its remote fields, one in another state by its local fields.
    const bool remote = record->state == REMOTE;
    switch (index.column()) {
    case 0:
        return remote ? record->remoteFileName : record->localFileName;
    case 1:
        return _formatedTime(remote ? record->remoteDate : record->localDate);
    case 2:
        return _sizeHR(remote ? record->remoteSize : record->localSize);
    default:
        return QVariant();
    }
}

r_record* sync_records_model::getRecordByIndex(QModelIndex index) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.row() >= recordRows->size())
        return nullptr;
    return recordRows->at(index.row());
}

int sync_records_model::getIndexByRecord(r_record* record) const
{
    return int(recordRows->indexOf(record));
}

QList<r_record*> sync_records_model::getRecords() const
{
    return *recordRows;
}

// Takes rows out of this list only. The point keeps its records, so refresh() brings back those
// whose state still matches.
bool sync_records_model::removeRows(int row, int count, const QModelIndex& parent)
{
    // Added in 64 bits, as row + count could overflow an int. Row 2 with count 3 needs at least 5
    // rows.
    if (row < 0 || count < 0 || qint64(row) + count > recordRows->size())
        return false;
    if (count == 0)
        return true;
    // The last row is inclusive: row 2 with count 3 removes rows 2 to 4.
    beginRemoveRows(parent, row, row + count - 1);
    recordRows->remove(row, count);
    endRemoveRows();
    return true;
}

// The record must not be null, since sortKey() reads it, and its state is not compared with the
// filter.
void sync_records_model::appendRow(r_record* record)
{
    // A reset is used because the sorted position is known only inside _insertRecord().
    beginResetModel();
    _insertRecord(record);
    endResetModel();
}

void sync_records_model::refresh()
{
    beginResetModel();
    recordRows->clear();
    if (pointRecord) {
        for (r_record* record : std::as_const(pointRecord->records)) {
            if (record && record->state == filterState)
                _insertRecord(record);
        }
    }
    endResetModel();
}

// The filter, not the record, picks the date, so that all rows are compared by the same field.
qint64 sync_records_model::sortKey(const r_record* record) const
{
    return (filterState == REMOTE ? record->remoteDate : record->localDate).toSecsSinceEpoch();
}

// Goes before the first entry that is not newer: with keys 30, 20, 10 a new 20 lands at index 1,
// ahead of its equal. This relies on the list already being in descending order.
void sync_records_model::_insertRecord(r_record* record)
{
    const qint64 key = sortKey(record);
    for (qsizetype i = 0; i < recordRows->size(); ++i) {
        if (sortKey(recordRows->at(i)) <= key) {
            recordRows->insert(i, record);
            return;
        }
    }
    recordRows->append(record);
}

// A unit starts above its limit, not at it: 1024 gives "1024 B", 1536 gives "1.5 KB" and 1048576
// still gives "1024.0 KB".
QString sync_records_model::_sizeHR(qint64 size) const
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    if (size > gb)
        return QString::number(double(size) / double(gb), 'f', 1) + QLatin1Char(' ') + tr("GB");
    if (size > mb)
        return QString::number(double(size) / double(mb), 'f', 1) + QLatin1Char(' ') + tr("MB");
    if (size <= kb)
        return QString::number(size) + QLatin1Char(' ') + tr("B");
    return QString::number(double(size) / double(kb), 'f', 1) + QLatin1Char(' ') + tr("KB");
}

QString sync_records_model::_formatedTime(QDateTime dateTime) const
{
    // The year is written in full without leading zeros, which "yyyy" would add.
    const QDate date = dateTime.date();
    // Day 7, month 3 and hour 9 are written 07, 03 and 09; the time goes on a second line.
    const QTime time = dateTime.time();
    return twoDigits(date.day()) + QLatin1Char('/') + twoDigits(date.month()) + QLatin1Char('/') +
           QString::number(date.year()) + QLatin1Char('\n') + twoDigits(time.hour()) + QLatin1Char(':') +
           twoDigits(time.minute()) + QLatin1Char(':') + twoDigits(time.second());
}

} // namespace kvrd::data::sync::table
