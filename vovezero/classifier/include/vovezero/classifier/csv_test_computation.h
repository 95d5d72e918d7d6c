#pragma once

// The computation of a classifier CSV test: checks the point's stored model
// and settings, takes the training data (from a portable model itself, or for
// an older model from its training CSV, which must be unchanged since the
// build), reads the test rows, runs the algorithm module's prepared test over
// them in batches of 32 rows, optionally computes correlations and answers one
// result map:
//   {success: true, error: "", result} or {success: false, error}.
//
// Runs on any thread with its inputs by value; its script engine is created
// and destroyed inside the call. Reports on the promise: progress 1 after the
// checks, 8 after reading, 10 + processed * 85 / total after each batch with
// the remaining seconds as progress text; a value that does not rise is
// dropped with its text. The promise's cancel state is polled before each
// read, inside the reader, before each batch and before the correlations; a
// cancelled computation answers "Проверка отменена.".

#include <QPromise>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace vovezero::classifier {

// Rows handed to one batch call of the prepared test.
inline constexpr int csvTestBatchRows = 32;

// settingsText: the point's settings; csvFile: the test CSV (path or file
// URL); columnIndexes: one CSV field index (>= 1) per model parameter;
// projectFolder: the base of the settings' relative file names; ranges: the
// test row ranges (empty: the whole file).
QVariantMap calculateClassifierTest(const QString& settingsText, const QString& csvFile,
                                    const QVariantList& columnIndexes, const QString& projectFolder,
                                    const QVariantList& ranges, QPromise<QVariantMap>& promise);

} // namespace vovezero::classifier
