// Row ranges of classifier CSV files: maps {start, end} of inclusive 0-based
// data row numbers. A list is normalised when every range is valid, the list
// is sorted by start and no two ranges overlap or touch. An empty list stands
// for the whole file.
//
// Stateless; every function may run on any thread.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantList>

namespace vovezero::classifier {

// The rows covered: the sum of end - start + 1, values read as integers.
qint64 selectedRows(const QVariantList& ranges);

// Whether some range holds the row.
bool includesRow(const QVariantList& ranges, qint64 row);

// Validates (integral 0 <= start <= end < rowCount), sorts and merges
// overlapping and touching ranges. On a refusal the answer is empty and error
// is set; an empty list is answered empty without error.
QVariantList normalizeRanges(const QVariantList& ranges, qint64 rowCount, QString& error);

// The point's training ranges: "classifier_training_ranges" when it is a list,
// otherwise one range from the older "classifier_training_range_start" and
// "classifier_training_range_end" (-1 for a missing or non-integral value, which
// normalizeRanges refuses).
QVariantList trainingRanges(const QJsonObject& options);

} // namespace vovezero::classifier
