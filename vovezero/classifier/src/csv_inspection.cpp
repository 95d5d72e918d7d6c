/*
 * Inspects classifier CSV files for the user and thins their columns into chart series. Both entry
 * points start with readFirstLine, which fixes the delimiter, field count and headers and leaves
 * the reader at the first data row. The inspection then gathers counts, extremes and preview rows;
 * the chart runs a full inspection first to learn the row count, then reads the rows again through
 * a Bucket that keeps only telling samples. Failures are answered as a map with success false and
 * an error text.
 */
#include "vovezero/classifier/csv_inspection.h"

#include "csv_fields.h"
#include "csv_line_reader.h"
#include "vovezero/classifier/csv_columns.h"
#include "vovezero/classifier/csv_line.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vovezero::classifier {

namespace {

const QString openText = QStringLiteral("Не удалось открыть CSV-файл: %1");
const QString noRowsText = QStringLiteral("CSV-файл не содержит строк данных.");
const QString tooLargeText = QStringLiteral("CSV превышает допустимый размер 64 МиБ.");
const QString utf8Text = QStringLiteral("CSV-файл должен быть сохранён в кодировке UTF-8.");
const QString rewindText = QStringLiteral("Не удалось прочитать первую строку CSV-файла.");
const QString previewSeparator = QStringLiteral("  |  ");

QVariantMap failure(const QString& text)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), text}};
}

// A variant holding a null pointer, which Qt turns into null in JSON and in scripts; an invalid
// variant would reach a script as undefined.
QVariant absent()
{
    return QVariant::fromValue(nullptr);
}

// The first line of an open file: its delimiter, fields and headers; the
// reader stands at the first data row (rewound when there is no header).
struct FirstLine
{
    QChar delimiter;
    QStringList fields;
    bool hasHeader = false;
    QStringList headers;
};

// Running figures of one parameter column. The infinities let the first number replace both
// extremes. The cells 3, an empty one, abc and -1 give numeric 2, empty 1, minimum -1 and maximum
// 3: text that is no number is counted nowhere.
struct ColumnStats
{
    int numeric = 0;
    int empty = 0;
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();

    void add(QStringView cell)
    {
        double v;
        if (cell.isEmpty()) {
            ++empty;
        } else if (csvNumber(cell, &v)) {
            ++numeric;
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
    }

    // Without a single number the extremes are still infinite, so null is answered in their place.
    // One number is enough to mark the column as numeric.
    QVariantMap record(int index, const QString& name) const
    {
        return {{QStringLiteral("index"), index},
                {QStringLiteral("name"), name},
                {QStringLiteral("numericCount"), numeric},
                {QStringLiteral("emptyCount"), empty},
                {QStringLiteral("minimum"), numeric > 0 ? QVariant(minimum) : absent()},
                {QStringLiteral("maximum"), numeric > 0 ? QVariant(maximum) : absent()},
                {QStringLiteral("numeric"), numeric > 0}};
    }
};

// Empty, or the failure of the header check.
QString headerError(const QStringList& headers)
{
    QSet<QString> seen;
    for (const QString& header : headers) {
        const QString name = header.trimmed();
        if (name.isEmpty())
            return QStringLiteral("В CSV обнаружен пустой заголовок колонки.");
        // Names are compared without regard to case, so "Temp" and "temp" clash; the message shows
        // the later spelling. The time column takes part in the check as well.
        const QString folded = name.toCaseFolded();
        if (seen.contains(folded))
            return QStringLiteral("Заголовок колонки «%1» повторяется.").arg(name);
        seen.insert(folded);
    }
    return {};
}

QString previewText(const QStringList& headers, const QVariantList& rows)
{
    QStringList lines{headers.join(previewSeparator)};
    for (const QVariant& row : rows)
        lines.append(row.toStringList().join(previewSeparator));
    return lines.join(u'\n');
}

// Totals of one pass over the data rows. Column 0 is the time, so stats[c - 1] belongs to column
// c.
struct Inspection
{
    int rows = 0;
    int invalid = 0;
    QVariantList preview;
    std::vector<ColumnStats> stats;
};

// Reads the data rows; false on undecodable text.
bool readRows(CsvLineReader& reader, const FirstLine& first, bool previewOnly, Inspection& out)
{
    const qsizetype n = first.fields.size();
    out.stats.assign(size_t(n - 1), {});
    QString line;
    CsvFields fields;
    // Malformed rows count towards the preview limit too, otherwise a file full of them would be
    // read on and on. The limit is tested before next(), so no line is taken from the reader and
    // then dropped.
    while (!(previewOnly && out.rows + out.invalid >= csvPreviewReadRows) && reader.next(line)) {
        if (line.isEmpty())
            continue;
        dropByteOrderMark(line);
        // Decoding puts this character in place of bytes that are not valid UTF-8. A file that
        // really contains the character is refused as well.
        if (line.contains(QChar::ReplacementCharacter))
            return false;
        if (!fields.split(line, first.delimiter) || fields.size() != n) {
            ++out.invalid;
            continue;
        }
        ++out.rows;
        if (out.preview.size() < csvPreviewRows)
            out.preview.append(fields.toStringList());
        for (qsizetype c = 1; c < n; ++c)
            out.stats[size_t(c - 1)].add(fields[c]);
    }
    return true;
}

// A chart sample: a valid row with its time label and requested values (NaN
// for a cell that is not a number; numbers are finite).
struct Sample
{
    // -1 marks a slot of the Bucket that holds no sample.
    int row = -1;
    QString time;
    std::vector<double> values;
};

// The open bucket of the chart: first and latest sample and, per column, the
// samples of the earliest minimum and maximum.
class Bucket
{
public:
    explicit Bucket(size_t columns) : m_minimum(columns), m_maximum(columns) {}

    // Takes the samples in row order. The strict comparisons keep the earliest row among equal
    // values, and a column with only NaN so far keeps its extreme slots unused. An extreme is
    // stored as the whole sample, because flush() writes the values of every column for each row
    // it keeps.
    void add(const Sample& s)
    {
        if (m_first.row < 0)
            m_first = s;
        m_latest = s;
        for (size_t j = 0; j < s.values.size(); ++j) {
            const double v = s.values[j];
            if (std::isnan(v))
                continue;
            if (m_minimum[j].row < 0 || v < m_minimum[j].values[j])
                m_minimum[j] = s;
            if (m_maximum[j].row < 0 || v > m_maximum[j].values[j])
                m_maximum[j] = s;
        }
    }

    bool empty() const { return m_first.row < 0; }

    // Appends the kept samples in row order, each row once, and empties the bucket.
    void flush(QVariantList& rows, QVariantList& times, std::vector<QVariantList>& values)
    {
        // One row may fill several slots: with first 10, latest 19, minimum 10 and maximum 14, the
        // rows written are 10, 14 and 19. Unused slots go first, and the sort must precede
        // unique(), which removes only neighbouring duplicates.
        std::vector<const Sample*> kept{&m_first, &m_latest};
        for (size_t j = 0; j < m_minimum.size(); ++j) {
            kept.push_back(&m_minimum[j]);
            kept.push_back(&m_maximum[j]);
        }
        kept.erase(std::remove_if(kept.begin(), kept.end(), [](const Sample* s) { return s->row < 0; }),
                   kept.end());
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Sample* a, const Sample* b) { return a->row < b->row; });
        kept.erase(std::unique(kept.begin(), kept.end(),
                               [](const Sample* a, const Sample* b) { return a->row == b->row; }),
                   kept.end());
        for (const Sample* s : kept) {
            rows.append(s->row);
            times.append(s->time);
            // NaN becomes null, so the lists stay as long as rows and times and a position means
            // the same row in all of them.
            for (size_t j = 0; j < values.size(); ++j)
                values[j].append(std::isnan(s->values[j]) ? absent() : QVariant(s->values[j]));
        }
        // Resetting the row numbers is enough to empty the bucket, since add() looks at a slot's
        // values only when its row is not negative.
        m_first.row = m_latest.row = -1;
        for (size_t j = 0; j < m_minimum.size(); ++j)
            m_minimum[j].row = m_maximum[j].row = -1;
    }

private:
    Sample m_first;
    Sample m_latest;
    std::vector<Sample> m_minimum;
    std::vector<Sample> m_maximum;
};

// The requested indexes as columns 1..n-1, each once; empty with error set.
QList<int> chartColumns(const QVariantList& indexes, qsizetype fieldCount, QString& error)
{
    QList<int> columns;
    for (const QVariant& value : indexes) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        // The test runs on the double, before the cast: 2.0 is accepted and 2.5 refused. NaN fails
        // the comparison with its floor, and infinities fail the bounds, so the cast below sees
        // only small whole numbers.
        if (!ok || v != std::floor(v) || v < 1 || v >= double(fieldCount)) {
            error = QStringLiteral("Выбрана отсутствующая колонка CSV.");
            return {};
        }
        columns.append(int(v));
    }
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // indexOf finds the first occurrence, so a repeat shows at its later position: in 2, 5, 2
        // the last entry is found at 0 instead of 2.
        if (columns.indexOf(columns[i]) != i) {
            error = QStringLiteral("Одна колонка выбрана несколько раз.");
            return {};
        }
    }
    return columns;
}

} // namespace

QStringList classifierCsvHeaders(const QStringList& fields, bool hasHeader)
{
    if (hasHeader)
        return fields;
    // The generated names follow the column indexes: the name with number i belongs to field i,
    // and the time column takes position 0.
    QStringList names{QStringLiteral("Время")};
    for (qsizetype i = 1; i < fields.size(); ++i)
        names.append(QStringLiteral("Параметр %1").arg(i));
    return names;
}

namespace {

// Reads the first line; empty, or the failure text (`malformed` for a line that
// does not split into at least two fields). A first line cut by the reader's
// cap is refused as too large.
QString readFirstLine(CsvLineReader& reader, FirstLine& first, const QString& malformed, bool checkUtf8)
{
    QString line;
    if (!reader.nextNonEmpty(line) || line.isEmpty())
        return reader.capped() ? tooLargeText : noRowsText;
    // Tested before the line is split, so a file in another encoding gets the encoding message and
    // not one about its columns.
    if (checkUtf8 && line.contains(QChar::ReplacementCharacter))
        return utf8Text;
    first.delimiter = detectCsvDelimiter(line);
    bool ok = false;
    first.fields = parseCsvLine(line, first.delimiter, &ok);
    if (!ok || first.fields.size() < 2)
        return malformed;
    first.hasHeader = csvHasHeader(first.fields);
    first.headers = classifierCsvHeaders(first.fields, first.hasHeader);
    // Without a header the first line is data and must be read again as row 0. With a header the
    // reader already stands behind it.
    if (!first.hasHeader && !reader.rewind())
        return rewindText;
    return {};
}

} // namespace

QVariantMap inspectClassifierCsv(const QString& file, bool previewOnly)
{
    const QFileInfo info(csvLocalPath(file));
    if (!info.isFile() || !info.isReadable())
        return failure(QStringLiteral("CSV-файл не найден или недоступен для чтения."));
    // A preview of a larger file is allowed, because readRows stops it after a limited number of
    // rows.
    if (!previewOnly && info.size() > csvSizeLimit)
        return failure(tooLargeText);
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return failure(openText.arg(f.errorString()));

    // The cap bounds the preview, which has no size limit, and a file that
    // grows while it is read.
    CsvLineReader reader(f, csvSizeLimit);
    FirstLine first;
    QString error = readFirstLine(
        reader, first, QStringLiteral("В CSV должно быть не менее двух колонок: время и параметр."), true);
    if (error.isEmpty())
        error = headerError(first.headers);
    if (!error.isEmpty())
        return failure(error);

    Inspection rows;
    if (!readRows(reader, first, previewOnly, rows))
        return failure(utf8Text);
    if (rows.rows == 0)
        return failure(QStringLiteral("В CSV не найдено ни одной корректной строки данных."));

    QVariantList columns;
    // first.headers has one entry per field, so c runs over the same columns as the stats, shifted
    // by one for the time.
    for (qsizetype c = 1; c < first.headers.size(); ++c)
        columns.append(rows.stats[size_t(c - 1)].record(int(c), first.headers[c]));
    return {{QStringLiteral("success"), true},
            {QStringLiteral("error"), QString()},
            {QStringLiteral("filePath"), info.absoluteFilePath()},
            {QStringLiteral("fileName"), info.fileName()},
            {QStringLiteral("modifiedUtc"), info.lastModified().toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("delimiter"), csvDelimiterName(first.delimiter)},
            {QStringLiteral("delimiterValue"), QString(first.delimiter)},
            {QStringLiteral("headers"), first.headers},
            {QStringLiteral("hasHeader"), first.hasHeader},
            {QStringLiteral("timeColumn"), first.headers.front()},
            {QStringLiteral("columns"), columns},
            {QStringLiteral("rowCount"), rows.rows},
            {QStringLiteral("invalidRowCount"), rows.invalid},
            {QStringLiteral("truncated"), !reader.atEnd()},
            {QStringLiteral("previewRows"), rows.preview},
            {QStringLiteral("previewText"), previewText(first.headers, rows.preview)}};
}

QVariantMap classifierCsvChart(const QString& file, const QVariantList& columnIndexes, int maxPoints,
                               const std::function<void()>& afterInspection)
{
    const QFileInfo info(csvLocalPath(file));
    if (!info.isFile() || !info.isReadable())
        return failure(QStringLiteral("Обучающий CSV-файл недоступен для построения графика."));
    if (columnIndexes.isEmpty() || columnIndexes.size() > csvColumnLimit)
        return failure(QStringLiteral("Не выбраны колонки для графика."));
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return failure(openText.arg(f.errorString()));

    // The first line is read and the column choice checked before the inspection, so a wrong
    // choice is refused without a pass over the whole file.
    CsvLineReader reader(f, csvSizeLimit);
    FirstLine first;
    // Undecodable text is the inspection's to report.
    QString error = readFirstLine(reader, first, QStringLiteral("Некорректная первая строка CSV."), false);
    const QList<int> columns =
        error.isEmpty() ? chartColumns(columnIndexes, first.fields.size(), error) : QList<int>();
    if (!error.isEmpty())
        return failure(error);

    // The inspection opens the file by itself and reads it completely. Its row count is needed
    // before the first sample is taken, because the bucket size depends on it; its failure map is
    // passed on as it is.
    const QVariantMap inspection = inspectClassifierCsv(file, false);
    if (!inspection.value(QStringLiteral("success")).toBool())
        return inspection;
    const int total = inspection.value(QStringLiteral("rowCount")).toInt();
    // Runs between the two passes, so a change it makes to the number of valid rows is caught by
    // the comparison after the loop.
    if (afterInspection)
        afterInspection();

    const int k = int(columns.size());
    // A bucket writes at most its first and latest rows plus a minimum and a maximum per column.
    // With three columns that is 8 rows, so a budget of 1000 gives 125 buckets; 10001 rows then
    // need a bucket size of 81. Rounding the size up keeps the bucket count within 125 and the
    // points within the budget.
    const int perBucket = 2 * k + 2;
    // A small, zero or negative maxPoints is raised to 100, or to one full bucket when that is
    // more, so the divisions below always have a usable budget.
    const int budget = std::max(std::min(maxPoints, csvChartMaxPoints), std::max(perBucket, 100));
    const int buckets = std::max(1, budget / perBucket);
    const int bucketSize = std::max(1, (total + buckets - 1) / buckets);

    QVariantList rows;
    QVariantList times;
    std::vector<QVariantList> values(static_cast<size_t>(k));
    Bucket bucket{size_t(k)};
    Sample sample;
    // The one sample is reused for all rows. Each row overwrites every value, and Bucket::add
    // copies what it keeps.
    sample.values.resize(size_t(k));
    int valid = 0;
    int invalidRows = 0;
    int invalidValues = 0;
    const qsizetype n = first.fields.size();
    QString line;
    CsvFields fields;
    while (reader.next(line)) {
        if (line.isEmpty())
            continue;
        dropByteOrderMark(line);
        if (!fields.split(line, first.delimiter) || fields.size() != n) {
            ++invalidRows;
            continue;
        }
        // Rows are numbered over the valid ones only; a malformed row is counted but takes no
        // number.
        sample.row = valid;
        sample.time = fields[0].toString();
        for (int j = 0; j < k; ++j) {
            if (!csvNumber(fields[columns[j]], &sample.values[size_t(j)])) {
                sample.values[size_t(j)] = std::numeric_limits<double>::quiet_NaN();
                ++invalidValues;
            }
        }
        bucket.add(sample);
        // The bucket is flushed when valid reaches a multiple of bucketSize; the remainder at the
        // end of the file is written after the loop.
        if (++valid % bucketSize == 0)
            bucket.flush(rows, times, values);
    }
    if (!bucket.empty())
        bucket.flush(rows, times, values);
    // The bucket size and the reported rowCount come from the first pass, so the second must find
    // the same number of valid rows and must not hit the reader's cap.
    if (valid != total || reader.capped())
        return failure(QStringLiteral("CSV изменился во время построения графика."));

    QVariantList series;
    // Entry j of series, values and columns is the same column, in the order the caller asked for.
    for (int j = 0; j < k; ++j) {
        series.append(QVariantMap{{QStringLiteral("name"), first.headers[columns[j]]},
                                  {QStringLiteral("columnIndex"), columns[j]},
                                  {QStringLiteral("values"), values[size_t(j)]}});
    }
    return {{QStringLiteral("success"), true},
            {QStringLiteral("error"), QString()},
            {QStringLiteral("series"), series},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("timeLabels"), times},
            {QStringLiteral("rowCount"), total},
            {QStringLiteral("invalidRowCount"), invalidRows},
            {QStringLiteral("invalidValueCount"), invalidValues},
            {QStringLiteral("truncated"), false}};
}

} // namespace vovezero::classifier
