// The column reader of classifier CSV files: the chosen numeric columns of the
// chosen data rows, with the file's time labels and row numbers.
//
// Data rows are numbered from 0 in file order, not counting the header line
// and empty lines; messages show a row as its number plus 2. Column 0 is the
// time label; parameter columns are 1..(field count - 1). Without a header the
// first line is row 0 and the columns are named "Параметр %1".
//
// Stateless; runs on any thread (the model build and the CSV test call it on
// the task pool with their cancel state as `cancel`).
#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace vovezero::classifier {

// Files above this size are refused.
inline constexpr qint64 csvSizeLimit = 67108864;
// At most this many columns per read.
inline constexpr int csvColumnLimit = 128;
// At most this many selected rows per read.
inline constexpr int csvRowLimit = 100000;

// Reads rows firstRow..lastRow (inclusive) that lie in `ranges` (all rows when
// empty; expected normalised) and keeps the cells of `columns`, in that order.
// delimiter: ";", "," or a tab, or empty to detect it from the first line.
// Every data line up to lastRow is checked, selected or not. Answers
// {columns: [[number]] per column, source_rows, time_labels, validRows (data
// rows read), row_count (rows selected)}, or an empty map with error set.
QVariantMap readCsvColumns(const QString& path, const QList<int>& columns, int firstRow, int lastRow,
                           const QVariantList& ranges, const QString& delimiter, QString& error,
                           const std::function<bool()>& cancel = {});

} // namespace vovezero::classifier
