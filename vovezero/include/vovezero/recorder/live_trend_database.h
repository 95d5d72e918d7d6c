#pragma once

// The live trend samples of a project, in the SQLite sidecar ".trends.sqlite":
//
//   CREATE TABLE samples (series TEXT NOT NULL, time_ms INTEGER NOT NULL,
//       value REAL NOT NULL, new_segment INTEGER NOT NULL,
//       PRIMARY KEY (series, time_ms)) WITHOUT ROWID
//
// Rows are only inserted. The connection is a named connection of its own (a
// fresh UUID with braces), created, used and removed on one thread (the GUI
// thread); every query on it is released before it is removed. Every value
// is bound.

#include <QString>
#include <QVariantList>

namespace vovezero {

class LiveTrendDatabase
{
public:
    LiveTrendDatabase() = default;
    ~LiveTrendDatabase();
    LiveTrendDatabase(const LiveTrendDatabase&) = delete;
    LiveTrendDatabase& operator=(const LiveTrendDatabase&) = delete;

    bool isOpen() const { return !m_connection.isEmpty(); }
    // Opens `path` and creates the table when missing; true when already open.
    // On failure no connection is left and `error` gets the database's text.
    bool open(const QString& path, QString* error);
    void close();

    // Stores every sample ({"series", "value", "newSegment"}) at `timeMs` in one
    // transaction; on any failure nothing of the batch is stored. Needs open().
    bool append(const QVariantList& samples, qint64 timeMs, QString* error);
    // {"x": time, "y": value, "newSegment"} of every row of `series` at or after
    // `fromMs`, oldest first. Needs open(); `ok` is false on a failed query.
    QVariantList history(const QString& series, qint64 fromMs, bool* ok, QString* error);

private:
    QString m_connection;
};

} // namespace vovezero
