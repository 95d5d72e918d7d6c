// What a classifier CSV file holds, for the settings page before the file is
// used: its structure with per-column statistics and a preview, and a chart of
// chosen columns over the whole file with a bounded number of samples.
//
// Line rules: the file is a path or a local file URL, read line by line, each
// line decoded as UTF-8 and trimmed; empty lines are skipped and counted
// nowhere; a leading U+FEFF is removed from every line. A data row is valid
// when it splits cleanly into exactly as many fields as the first line; rows
// are numbered in the order of the valid rows only.
//
// Answers are {success: true, error: "", ...} or {success: false, error}. The
// session calls both on the GUI thread; nothing is kept between calls, so
// they may also run on any other thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace vovezero::classifier {

// In preview mode at most this many data rows are read, and at most
// csvSizeLimit bytes.
inline constexpr int csvPreviewReadRows = 32;
// Rows kept in previewRows.
inline constexpr int csvPreviewRows = 12;
// Samples per list of a chart reply.
inline constexpr int csvChartMaxPoints = 5000;

// With a header the fields as they are; without, "Время" and "Параметр %1"
// for every further field.
QStringList classifierCsvHeaders(const QStringList& fields, bool hasHeader);

// {filePath, fileName, modifiedUtc, delimiter, delimiterValue, headers,
// hasHeader, timeColumn, columns: [{index, name, numericCount, emptyCount,
// minimum, maximum, numeric}], rowCount, invalidRowCount, truncated,
// previewRows, previewText}. Without previewOnly the whole file is read and
// may hold at most csvSizeLimit bytes; with it reading stops after
// csvPreviewReadRows data rows or csvSizeLimit bytes (truncated: true when
// the end of the file was not reached).
QVariantMap inspectClassifierCsv(const QString& file, bool previewOnly = false);

// {series: [{name, columnIndex, values}], rows, timeLabels, rowCount,
// invalidRowCount, invalidValueCount, truncated: false}. The rows are cut
// into buckets; each bucket keeps its first and latest sample and, per
// column, the samples of the earliest minimum and maximum, so a reply holds
// at most max(min(maxPoints, 5000), max(2k + 2, 100)) samples for k columns.
// Values that are not numbers are null. afterInspection (tests) runs between
// the inspection and the second reading.
QVariantMap classifierCsvChart(const QString& file, const QVariantList& columnIndexes, int maxPoints = 1200,
                               const std::function<void()>& afterInspection = {});

} // namespace vovezero::classifier
