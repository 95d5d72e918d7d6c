#pragma once

// The signal ranges of diagnostics: the per-recording selections kept in the
// project's sidecar "<name>_vovezero_signal_ranges.json"
// ({"version": 1, "records": {record UUID: selection}}), their validation
// against a recording's length and sample grid, the merged ranges a run plays
// and the program suffix that hands them to the script. Stateless.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class DiagnosticSignalRanges
{
public:
    static constexpr int maxRanges = 256;

    // The recording's UUID in lower case without braces from the first of
    // "recordUUID", "recordUuid", "uuid", "_id" that parses; empty otherwise.
    static QString recordKey(const QJsonObject& record);
    // {"enabled": false, "ranges": []}: the whole recording.
    static QJsonObject fullSelection();

    // Checks a selection against duration (s) and rate (samples/s) and writes
    // the cleaned form {"enabled", "ranges": [{"from", "to", "enabled"}]} to
    // validated; on failure validated keeps its content and error says why.
    static bool validate(const QJsonObject& selection, double duration, double rate, QJsonObject& validated,
                         QString& error);

    // The enabled ranges of an enabled selection, sorted and merged, as
    // {"min", "max"} objects; empty for a disabled one.
    static QJsonArray mergedRanges(const QJsonObject& selection);

    // The program followed by the assignments of kvr.player.custom_ranges and
    // kvr.player.play_all.
    static QString program(const QString& programText, const QJsonArray& ranges, bool enabled);

    // Reads the "records" object of the file. A missing file is no error and
    // gives an empty object; any other failure sets error.
    static QJsonObject load(const QString& path, QString& error);
    // Replaces the file atomically by {"version": 1, "records": records};
    // false with the file's error text, the old file then stays.
    static bool save(const QString& path, const QJsonObject& records, QString& error);
};
