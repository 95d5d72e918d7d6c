#pragma once
// Positions in an analysed text and the recording of quoted literals, shared
// by the analysis, its tree visitor and its directive hook. Offsets count
// UTF-16 code units; lines and columns start at 1.

#include <kvrd/editing/diagnostic.h>
#include <kvrd/editing/path_reference.h>

#include <QList>
#include <QString>

namespace kvrd::editing::analysis_text {

// A diagnostic at `offset`, clamped into the text, at least 1 unit long, with
// the line and column of its offset.
diagnostic atOffset(const QString& text, qint64 offset, qint64 length, const QString& message);

// The offset of a line and column; past the last line the text's length.
int offsetAt(const QString& text, qint64 line, qint64 column);

// Appends a reference when (offset, length) lies inside the text and is a
// literal opened and closed by the same quote character; anything else (a
// template literal, an unquoted module URI) is not recorded.
void appendQuoted(const QString& text, path_reference::kind type, qint64 offset, qint64 length,
                  const QString& value, QList<path_reference>& references);

} // namespace kvrd::editing::analysis_text
