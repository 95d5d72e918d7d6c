/*
 * Reads chosen numeric columns of a CSV file within a row window and an optional list of row
 * ranges, and answers them column by column with row numbers and time texts alongside. The first
 * line settles the delimiter, the field count and the names; then one pass walks the data rows
 * while RangeCursor picks those to keep. Every refusal goes through failure(), which sets the
 * error text and answers an empty map, so partial data never gets out.
 */
#include "vovezero/classifier/csv_columns.h"

#include "csv_fields.h"
#include "csv_line_reader.h"
#include "vovezero/classifier/csv_line.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace vovezero::classifier {

namespace {

struct Span
{
    qint64 start;
    qint64 end;
};

// Membership of increasing rows in a list sorted by start: the cursor skips the
// ranges that ended before the row, so each row costs amortised O(1).
class RangeCursor
{
public:
    explicit RangeCursor(const QVariantList& ranges)
    {
        m_spans.reserve(size_t(ranges.size()));
        for (const QVariant& r : ranges) {
            const QVariantMap m = r.toMap();
            m_spans.push_back(
                {m.value(QStringLiteral("start")).toLongLong(), m.value(QStringLiteral("end")).toLongLong()});
        }
        std::stable_sort(m_spans.begin(), m_spans.end(),
                         [](const Span& a, const Span& b) { return a.start < b.start; });
    }

    // Rows must be asked in ascending order, because m_next never moves back. With the spans 2..4
    // and 8..9, row 5 passes the first span for good and is refused since 8 > 5; row 8 is then
    // accepted.
    bool includes(qint64 row)
    {
        while (m_next < m_spans.size() && m_spans[m_next].end < row)
            ++m_next;
        return m_next < m_spans.size() && m_spans[m_next].start <= row;
    }

private:
    std::vector<Span> m_spans;
    size_t m_next = 0;
};

QVariantMap failure(QString& error, const QString& text)
{
    error = text;
    return {};
}

} // namespace

QVariantMap readCsvColumns(const QString& path, const QList<int>& columns, int firstRow, int lastRow,
                           const QVariantList& ranges, const QString& delimiter, QString& error,
                           const std::function<bool()>& cancel)
{
    error.clear();
    const QString tooLarge = QStringLiteral("CSV недоступен или превышает 64 МиБ: %1").arg(path);
    QFile file(path);
    if (QFileInfo(path).size() > csvSizeLimit || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return failure(error, tooLarge);

    // The cap also bounds a file that grows while it is read, or a device.
    CsvLineReader reader(file, csvSizeLimit);
    QString line;
    reader.nextNonEmpty(line);
    if (reader.capped())
        return failure(error, tooLarge);

    QChar sep;
    if (delimiter.isEmpty())
        sep = detectCsvDelimiter(line);
    else if (delimiter == QLatin1String(";") || delimiter == QLatin1String(",") ||
             delimiter == QLatin1String("\t"))
        sep = delimiter.front();
    else
        return failure(error, QStringLiteral("Неподдерживаемый разделитель CSV."));

    bool ok = false;
    QStringList header = parseCsvLine(line, sep, &ok);
    if (!ok || header.size() < 2)
        return failure(error, QStringLiteral("Некорректная первая строка CSV."));
    const qsizetype fieldCount = header.size();
    // Without a header the first line is already data, so the reader goes back and that line
    // becomes row 0. The generated names count from 1, like the column indexes, and serve the
    // message about non-numeric cells.
    if (!csvHasHeader(header)) {
        if (!reader.rewind())
            return failure(error, QStringLiteral("Не удалось прочитать CSV."));
        for (qsizetype i = 1; i < fieldCount; ++i)
            header[i] = QStringLiteral("Параметр %1").arg(i);
    }

    // Column 0 holds the time text, so a parameter may use 1 to fieldCount - 1 only. This bound
    // check must come before the index into taken.
    std::vector<bool> taken(size_t(fieldCount), false);
    for (const int c : columns) {
        if (c < 1 || c >= fieldCount)
            return failure(error, QStringLiteral("Выбранная колонка отсутствует в CSV."));
        if (taken[size_t(c)])
            return failure(error, QStringLiteral("Одна колонка CSV назначена нескольким параметрам."));
        taken[size_t(c)] = true;
    }
    if (columns.isEmpty() || columns.size() > csvColumnLimit)
        return failure(error, QStringLiteral("Некорректное число колонок CSV."));

    std::vector<QVariantList> values(size_t(columns.size()));
    QVariantList sourceRows;
    QVariantList timeLabels;
    RangeCursor cursor(ranges);
    const bool allRows = ranges.isEmpty();
    int selected = 0;
    qint64 row = 0;
    CsvFields fields;
    // lastRow is inclusive, and reading stops after it, so validRows is at most lastRow + 1 and
    // not necessarily the row count of the file.
    while (row <= lastRow && !reader.atEnd()) {
        if (cancel && cancel())
            return failure(error, QStringLiteral("Проверка отменена."));
        if (!reader.next(line))
            break;
        if (line.isEmpty())
            continue;
        dropByteOrderMark(line);
        if (!fields.split(line, sep) || fields.size() != fieldCount)
            return failure(error, QStringLiteral("Повреждена строка %1 CSV.").arg(row + 2));
        // Rows outside the window or the ranges have already been split and checked for their
        // field count, so a damaged row before firstRow still fails the read. Only the kept rows
        // must hold numbers.
        if (row >= firstRow && (allRows || cursor.includes(row))) {
            // Tested before the row is added, so exactly csvRowLimit rows still pass.
            if (selected == csvRowLimit)
                return failure(error, QStringLiteral("Выбрано больше 100000 строк. Уменьшите диапазоны."));
            for (qsizetype j = 0; j < columns.size(); ++j) {
                double v;
                if (!csvNumber(fields[columns[j]], &v))
                    return failure(
                        error,
                        QStringLiteral("В колонке «%1» есть нечисловые данные.").arg(header[columns[j]]));
                values[size_t(j)].append(v);
            }
            sourceRows.append(int(row));
            timeLabels.append(fields[0].toString());
            ++selected;
        }
        ++row;
    }
    // A capped reader ends the loop just as the end of the file does, so the rows gathered so far
    // are dropped here rather than answered as complete.
    if (reader.capped())
        return failure(error, tooLarge);
    if (reader.failed())
        return failure(error, file.errorString());
    // row is now the number of data rows read: a range ending at 99 needs 100 of them. Looking at
    // the last range alone is enough only for a normalised list, where it has the greatest end.
    if (!ranges.isEmpty() && ranges.last().toMap().value(QStringLiteral("end")).toLongLong() >= row)
        return failure(error, QStringLiteral("Диапазон выходит за пределы CSV."));

    QVariantList columnLists;
    columnLists.reserve(columns.size());
    // The explicit QVariant keeps each column as one nested element; appending a bare QVariantList
    // would join its values to the outer list.
    for (QVariantList& list : values)
        columnLists.append(QVariant(std::move(list)));
    return {{QStringLiteral("columns"), columnLists},
            {QStringLiteral("source_rows"), sourceRows},
            {QStringLiteral("time_labels"), timeLabels},
            {QStringLiteral("validRows"), int(row)},
            {QStringLiteral("row_count"), selected}};
}

} // namespace vovezero::classifier
