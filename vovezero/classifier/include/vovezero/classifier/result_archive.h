// File primitives of the classifier's result archive: the result identifier,
// the JSON-safe form of a result and the atomic write of one archive file.
//
// Each CSV test leaves two compact JSON files in the results folder of the
// point's object, both named by the result identifier:
//   <id>.json       {"schema_version": 1, "result": <the result object>}
//   <id>.meta.json  the index record the history lists (13 members)
// The data file is written first (by the test's worker), the meta file after
// the test finished (on the GUI thread), so that a listed entry always has its
// data file.
//
// Stateless; every function may run on any thread.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

namespace vovezero::classifier {

// Meta files above this size are rejected by the history.
inline constexpr qint64 archiveMetaSizeLimit = 1048576;
// Data files above this size are not loaded.
inline constexpr qint64 archiveDataSizeLimit = 268435456;
inline constexpr int archiveSchemaVersion = 1;

// A new random identifier in canonical form: lower case, hyphens, no braces.
QString newResultId();

// True only for a non-null UUID written exactly in canonical form; braced or
// upper-case text is refused, so an identifier is safe as a file name.
bool isResultId(const QString& text);

// The value as JSON: non-finite doubles and floats become the texts "NaN",
// "Infinity" and "-Infinity" (JSON has no such numbers), maps and lists are
// converted member by member, anything else by the standard conversion.
QJsonValue classifierArchiveValue(const QVariant& value);

// Writes the object as compact JSON through an atomic save file (no
// direct-write fallback): the target is replaced only by a complete file and
// keeps its earlier content, or stays absent, on failure. False with the
// file's error text in `error`. A document longer than limitBytes, which its
// reader would refuse, is not written at all (the meta file passes
// archiveMetaSizeLimit).
bool writeClassifierArchive(const QString& path, const QJsonObject& object, QString& error,
                            qint64 limitBytes = archiveDataSizeLimit);

} // namespace vovezero::classifier
