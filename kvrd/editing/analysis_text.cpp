/*
 * Converts between offsets and 1-based line and column positions in a text, both counted in UTF-16
 * units, and collects quoted path literals into a caller's list.
 */
#include "editing/analysis_text.h"

#include <algorithm>

namespace kvrd::editing::analysis_text {

diagnostic atOffset(const QString& text, qint64 offset, qint64 length, const QString& message)
{
    const qint64 size = text.size();
    offset = std::clamp<qint64>(offset, 0, size);
    // Stays at least 1 even at the end of the text, where the range then reaches one past it.
    length = std::max<qint64>(std::min(length, size - offset), 1);
    diagnostic d;
    d.offset = int(offset);
    d.length = int(length);
    const QStringView before = QStringView(text).left(offset);
    d.line = 1 + int(before.count(QLatin1Char('\n')));
    d.column = 1 + int(offset - (before.lastIndexOf(QLatin1Char('\n')) + 1));
    d.message = message;
    return d;
}

int offsetAt(const QString& text, qint64 line, qint64 column)
{
    const qint64 size = text.size();
    qint64 start = 0;
    for (qint64 l = 1; l < line; ++l) {
        const qsizetype next = text.indexOf(QLatin1Char('\n'), start);
        if (next < 0)
            return int(size);
        start = next + 1;
    }
    // A column below 1 means the line start; a large one is bounded by the text's end, not the
    // line's.
    if (column >= 1)
        start += column - 1;
    return int(std::clamp<qint64>(start, 0, size));
}

void appendQuoted(const QString& text, path_reference::kind type, qint64 offset, qint64 length,
                  const QString& value, QList<path_reference>& references)
{
    // Two characters at least, so that one quote cannot count as both opening and closing.
    if (offset < 0 || length < 2 || offset + length > text.size())
        return;
    const QChar quote = text.at(offset);
    if ((quote != QLatin1Char('"') && quote != QLatin1Char('\'')) || text.at(offset + length - 1) != quote)
        return;
    references.append(path_reference{type, int(offset), int(length), value, quote});
}

} // namespace kvrd::editing::analysis_text
