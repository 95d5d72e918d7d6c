#pragma once

// The remembered verdicts on recording files: whether a file begins as a WAV
// file (bytes 0-3 "RIFF", "RIFX" or "RF64", bytes 8-11 "WAVE"). One table for
// the process, keyed by the cleaned, case-folded absolute path; a verdict is
// trusted while the file keeps its size and modification time. The table holds
// at most 4096 entries and is emptied when a new one would exceed that.
//
// Threads. GUI thread only; the table has no lock.

#include <QFileInfo>
#include <QHash>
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

    static constexpr qsizetype capacity = 4096;

    // For a file that exists and may be read. A file that cannot be opened is
    // refused and not remembered.
    static bool accepts(const QFileInfo& file);
    static qsizetype size() { return table().size(); }
    // Forgets every verdict (benchmarks of the cold table).
    static void clear() { table().clear(); }

private:
    static QHash<QString, RecordFileProbe>& table();
};
