#pragma once

// The remembered verdicts on recording files: whether a file begins as a WAV
// file (bytes 0-3 "RIFF", "RIFX" or "RF64", bytes 8-11 "WAVE"). One table for
// the process, keyed by the cleaned, case-folded absolute path; a verdict is
// trusted while the file keeps its size and modification time. The table holds
// at most 4096 entries and is emptied when a new one would exceed that.
//
// A file's status is read with one stat() and one access(), as QFileInfo
// reads it (links followed, the process's own read right), without its
// time-zone conversions, which cost more than the calls themselves.
//
// Threads. Any thread: the table is guarded by a lock of its own, which is
// not held while a file is read.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class RecordFileProbeTable
{
public:
    struct RecordFileProbe
    {
        qint64 size = 0;
        qint64 modifiedMs = 0;
        bool readable = false;
    };

    // What the snapshot of a recording says of its file.
    struct FileStatus
    {
        // An existing regular file.
        bool isFile = false;
        // ... that the process may read.
        bool mayRead = false;
        qint64 size = 0;
        qint64 modifiedMs = 0;
    };

    static constexpr qsizetype capacity = 4096;

    // The table's key of a file path.
    static QString keyOf(const QString& path);
    static FileStatus status(const QByteArray& nativePath);
    // For a file whose status says it may be read. A file that cannot be
    // opened is refused and not remembered.
    static bool accepts(const QString& key, const QByteArray& nativePath, const FileStatus& status);
    // The remembered verdict, without opening the file: 1 accepted, 0 refused,
    // -1 not known for its size and time.
    static int remembered(const QString& key, const FileStatus& status);
    static qsizetype size();
    // Forgets every verdict (benchmarks of the cold table).
    static void clear();

private:
    struct Table;
    static Table& table();
};
