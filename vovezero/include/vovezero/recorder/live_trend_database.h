#pragma once

// The live trend samples of a project, in the SQLite sidecar ".trends.sqlite":
//
//   CREATE TABLE samples (series TEXT NOT NULL, time_ms INTEGER NOT NULL,
//       value REAL NOT NULL, new_segment INTEGER NOT NULL,
//       PRIMARY KEY (series, time_ms)) WITHOUT ROWID
//
// Rows are inserted in batches. Each batch also removes, in its transaction,
// rows older than the kept period before the batch's time (by default the
// longest window the trends show, 1440 minutes), a bounded number per batch:
// the series are visited in key order from where the last batch stopped, so
// a stale series is trimmed as well and a long backlog over several batches.
// The file then stops growing: freed pages take the new rows.
//
// The connection is a named connection of its own (a fresh UUID with braces),
// created, used and removed on one thread (the GUI thread); every query on it
// is released before it is removed. Every value is bound.

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace vovezero {

class LiveTrendDatabase
{
public:
    static constexpr qint64 defaultKeptMs = 1440LL * 60 * 1000;

    // keptMs: how far before a batch's time rows are kept (at least 1 ms).
    explicit LiveTrendDatabase(qint64 keptMs = defaultKeptMs);
    ~LiveTrendDatabase();
    LiveTrendDatabase(const LiveTrendDatabase&) = delete;
    LiveTrendDatabase& operator=(const LiveTrendDatabase&) = delete;

    bool isOpen() const { return !m_connection.isEmpty(); }
    // Opens `path` and creates the table when missing; true when already open.
    // On failure no connection is left and `error` gets the database's text.
    bool open(const QString& path, QString* error);
    void close();

    // Stores every sample ({"series", "value", "newSegment"}) at `timeMs` in one
    // transaction, which also removes rows older than timeMs minus the kept
    // period (a bounded number); on any failure nothing of the batch is
    // stored and nothing removed. Needs open().
    bool append(const QVariantList& samples, qint64 timeMs, QString* error);
    // {"x": time, "y": value, "newSegment"} of every row of `series` at or after
    // `fromMs`, oldest first. Needs open(); `ok` is false on a failed query.
    QVariantList history(const QString& series, qint64 fromMs, bool* ok, QString* error);

private:
    // Removes rows older than cutoffMs: at most `rows`, over at most `visits`
    // series, from the series after m_trimAfter on. False with the reason on
    // a failed statement.
    bool trim(qint64 cutoffMs, int rows, int visits, QString* reason);

    QString m_connection;
    qint64 m_keptMs;
    // The series the last trim finished; none: start at the first.
    std::optional<QVariant> m_trimAfter;
};

} // namespace vovezero
