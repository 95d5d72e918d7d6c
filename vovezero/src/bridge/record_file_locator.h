#pragma once

// Finds the WAV file of a recording that a result row or record snapshot
// describes ("pointUUID" and "recordOptions"), for reading only:
// - no file for a "classifier-csv" source or an empty "recordFileName";
// - a non-blank "recordPath" (relative to the project folder when relative)
//   joined with the file name, when that is an existing regular file;
// - else the project's "records" folder under the point id as given, then
//   under the point id as a braced UUID.
// The answer is a cleaned path, or empty when no such file exists.

#include <QJsonObject>
#include <QString>

class RecordFileLocator
{
public:
    static QString find(const QString& projectDir, const QJsonObject& result);
};
