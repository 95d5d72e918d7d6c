#include "vovezero/classifier/csv_line.h"

#include <QUrl>
#include <QVarLengthArray>

#include <cmath>

namespace vovezero::classifier {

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
    for (qsizetype i = 1; i < fields.size(); ++i) {
        if (!csvNumber(fields[i]))
            return true;
    }
    return false;
}

bool csvNumber(QStringView field, double* value)
{
    bool ok = false;
    double v;
    if (field.contains(u',')) {
        // Numbers are short: the copy stays on the stack.
        QVarLengthArray<QChar, 64> copy(field.begin(), field.end());
        for (QChar& c : copy) {
            if (c == u',')
                c = u'.';
        }
        v = QStringView(copy.constData(), copy.size()).toDouble(&ok);
    } else {
        v = field.toDouble(&ok);
    }
    if (!ok || !std::isfinite(v))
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
