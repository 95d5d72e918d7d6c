/*
 * Splits one CSV line into trimmed fields, guesses its delimiter, tells a header from a data row
 * and reads numbers with either a point or a comma as decimal mark. The functions keep no state
 * between calls. Delimiter detection runs the splitter itself, so a delimiter inside quotes does
 * not count, and header detection rests on the number reader, so what passes as a number decides
 * whether a line is data.
 */
#include "vovezero/classifier/csv_line.h"

#include <QUrl>

#include <charconv>
#include <cmath>

namespace vovezero::classifier {

namespace {

// Long fields (many digits) through Qt itself.
bool slowNumber(QStringView field, double* value)
{
    QString copy = field.toString();
    copy.replace(u',', u'.');
    bool ok = false;
    const double v = copy.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    if (value)
        *value = v;
    return true;
}

} // namespace

QStringList parseCsvLine(QStringView line, QChar delimiter, bool* ok)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    // Text between quotes and delimiters is appended as whole runs.
    qsizetype run = 0;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            field.append(line.sliced(run, i - run));
            // Inside quotes a doubled quote stands for one literal quote, so "a""b" gives a"b. Any
            // other quote just toggles the quoted state and is dropped.
            if (quoted && i + 1 < n && line[i + 1] == u'"') {
                field.append(u'"');
                ++i;
            } else {
                quoted = !quoted;
            }
            run = i + 1;
        } else if (c == delimiter && !quoted) {
            field.append(line.sliced(run, i - run));
            fields.append(field.trimmed());
            field.resize(0);
            run = i + 1;
        }
    }
    field.append(line.sliced(run, n - run));
    fields.append(field.trimmed());
    if (ok)
        *ok = !quoted;
    return fields;
}

QChar detectCsvDelimiter(QStringView line)
{
    // Semicolon and tab are tried before the comma because a comma may be a decimal mark: 1,5;2,5
    // is split into two fields at the semicolon, not into three at the commas.
    for (const QChar candidate : {QChar(u';'), QChar(u'\t'), QChar(u',')}) {
        if (line.contains(candidate) && parseCsvLine(line, candidate).size() > 1)
            return candidate;
    }
    return QChar(u',');
}

bool csvHasHeader(const QStringList& fields)
{
    if (fields.size() <= 1)
        return true;
    // The first field is not tested, so a row such as 12:00;1,5;2 still counts as data.
    for (qsizetype i = 1; i < fields.size(); ++i) {
        if (!csvNumber(fields[i]))
            return true;
    }
    return false;
}

bool csvNumber(QStringView field, double* value)
{
    // The C-locale syntax of QString::toDouble, which std::from_chars reads
    // but for a leading '+' (checked against Qt over signs, exponents, hex,
    // overflow and subnormals). Text that is not ASCII is never a number.
    field = field.trimmed();
    const qsizetype n = field.size();
    char text[64];
    if (n == 0 || n >= qsizetype(sizeof text))
        return n > 0 && slowNumber(field, value);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = field[i].unicode();
        if (u >= 0x80)
            return false;
        text[i] = u == u',' ? '.' : char(u);
    }
    const char* begin = text;
    const char* end = text + n;
    // from_chars rejects a leading plus, so it is skipped here. Without the sign check, +-5 would
    // pass as -5.
    if (*begin == '+' && ++begin < end && (*begin == '+' || *begin == '-'))
        return false;
    double v = 0;
    const auto [stop, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || stop != end || !std::isfinite(v))
        return false;
    if (value)
        *value = v;
    return true;
}

QString csvDelimiterName(QChar delimiter)
{
    return delimiter == u'\t' ? QStringLiteral("табуляция") : QString(delimiter);
}

QString csvLocalPath(const QString& file)
{
    if (file.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(file);
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return file;
}

} // namespace vovezero::classifier
