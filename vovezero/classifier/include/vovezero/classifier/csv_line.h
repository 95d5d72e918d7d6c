// The line rules of classifier CSV files: splitting a line with quotes,
// detecting the delimiter, deciding whether the first line is a header and
// whether a field is a number.
//
// Stateless; every function may run on any thread.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace vovezero::classifier {

// Splits at `delimiter` outside double quotes. Inside quotes a doubled quote
// gives one quote; any other quote toggles quoting and is dropped, so quotes
// may open anywhere in a field. Fields are trimmed; an empty line gives one
// empty field. *ok (when given) is false when a quote is left open.
QStringList parseCsvLine(QStringView line, QChar delimiter, bool* ok = nullptr);

// ';', then tab, then ',': the first that splits the line into more than one
// field; ',' when none does.
QChar detectCsvDelimiter(QStringView line);

// True for at most one field; otherwise false exactly when every field from
// the second on is a number. The first field is never examined.
bool csvHasHeader(const QStringList& fields);

// A field is a number when, with every ',' replaced by '.', it parses as a
// finite double in the C locale ("inf", "nan" and "1e400" are not numbers).
bool csvNumber(QStringView field, double* value = nullptr);

// The display form of a delimiter: "табуляция" for the tab, else the character.
QString csvDelimiterName(QChar delimiter);

// The local path of a local file URL, otherwise the text itself.
QString csvLocalPath(const QString& file);

} // namespace vovezero::classifier
