/*
 * Holds the log rows as a flat list model with a fixed upper size. New rows go in at the end
 * through append(), which first removes as many of the oldest as needed, so a row's number shifts
 * down over time.
 */
#include "vovezero/log/log_store.h"

LogStore::LogStore(QObject* parent) : QAbstractListModel(parent) {}

int LogStore::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant LogStore::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size())
        return {};
    const LogEntry& e = rows_.at(index.row());
    switch (role) {
    case LevelRole:
        return e.level;
    case TimestampRole:
        return e.timestamp;
    case SourceRole:
        return e.source;
    case MessageRole:
        return e.message;
    default:
        return {};
    }
}

QHash<int, QByteArray> LogStore::roleNames() const
{
    return {
        {LevelRole, "level"},
        {TimestampRole, "timestamp"},
        {SourceRole, "source"},
        {MessageRole, "message"},
    };
}

// With a capacity of 5, 4 rows held and 3 arriving, overflow is 2: rows 0 and 1 go, and the new
// ones become rows 2 to 4. A batch above capacity keeps its newest entries and displaces all old
// rows.
void LogStore::append(QList<LogEntry> batch)
{
    if (batch.isEmpty())
        return;
    if (batch.size() > capacity)
        batch.remove(0, batch.size() - capacity);
    const qsizetype overflow = rows_.size() + batch.size() - capacity;
    if (overflow > 0) {
        beginRemoveRows(QModelIndex(), 0, int(overflow - 1));
        rows_.remove(0, overflow);
        endRemoveRows();
    }
    const int first = int(rows_.size());
    beginInsertRows(QModelIndex(), first, first + int(batch.size()) - 1);
    rows_.append(std::move(batch));
    endInsertRows();
}

void LogStore::clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}
