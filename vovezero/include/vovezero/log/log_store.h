#pragma once

// The rows of the application log panel, oldest first, at most `capacity`.
// GUI thread only: rows arrive in batches from LogModel's drain.

#include "vovezero/log/log_entry.h"

#include <QAbstractListModel>
#include <QList>

class LogStore : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int capacity = 5000;

    enum Role
    {
        LevelRole = Qt::UserRole + 1,
        TimestampRole,
        SourceRole,
        MessageRole,
    };

    explicit LogStore(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Appends the batch as one insertion at the end, after removing the
    // overflow from the oldest end as one removal. A batch larger than the
    // capacity keeps only its newest rows.
    void append(QList<LogEntry> batch);
    // Empties the store as one model reset.
    void clear();

    const LogEntry& entry(int row) const { return rows_.at(row); }

private:
    QList<LogEntry> rows_;
};
