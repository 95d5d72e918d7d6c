/*
 * Checks the saved settings and chosen columns, obtains the training matrix from the model or its
 * CSV, reads the test rows and runs a script algorithm over them in batches. Most steps return an
 * error text, empty on success, and fill an out parameter; the first non-empty text ends the run
 * as a failure map. The order matters: the request checks fill Checked, whose parameter count and
 * column lists the later steps rely on. Cancellation is polled between steps and batches, and
 * progress rises from 1 through 8 to at most 95.
 */
#include "vovezero/classifier/csv_test_computation.h"

#include "csv_test_context.h"

#include "algorithm_loader.h"
#include "vovezero/classifier/algorithm.h"
#include "vovezero/classifier/csv_columns.h"
#include "vovezero/classifier/point_options.h"
#include "vovezero/classifier/row_ranges.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <cmath>
#include <limits>
#include <vector>

namespace vovezero::classifier {

namespace {

const QString cancelledText = QStringLiteral("Проверка отменена.");
const QString structureText = QStringLiteral("Алгоритм вернул некорректную структуру результатов.");
constexpr int maxParameters = 128;
constexpr qint64 noUpperBound = std::numeric_limits<qint64>::max();
// One of these keys in the settings is enough to turn on the correlation step, whatever its value.
const QStringList correlationKeys{QStringLiteral("param1_forPCC"), QStringLiteral("most_corr"),
                                  QStringLiteral("window_size"), QStringLiteral("step")};

// The failure map has no result key, so a caller has to look at success before reading a result.
QVariantMap failed(const QString& error)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), error}};
}

// The text is compared character by character with the time saved in the model, so a change of
// zone or precision here would make unchanged training files look modified.
QString utcText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// A number of the variant's own type: null, texts and lists are none.
bool numberOf(const QVariant& value, double& out)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        out = value.toDouble();
        return true;
    default:
        return false;
    }
}

bool integerOf(const QVariant& value, qint64& out)
{
    double number = 0;
    // Script numbers may arrive as doubles, so 3.0 is taken as 3 while 2.5, NaN and infinity are
    // refused. The bound is 2^53, up to which a double holds each whole number exactly; it also
    // keeps the cast to qint64 in range.
    if (!numberOf(value, number) || !std::isfinite(number) || std::floor(number) != number ||
        std::abs(number) > 9007199254740992.0)
        return false;
    out = qint64(number);
    return true;
}

bool columnOf(const QVariant& value, int& out)
{
    // Column numbers start at 1, so 0 is refused here, unlike row numbers, which may be 0.
    qint64 number = 0;
    if (!integerOf(value, number) || number < 1 || number > std::numeric_limits<int>::max())
        return false;
    out = int(number);
    return true;
}

// A model that carries its own training data.
bool portable(const QJsonObject& model)
{
    // The version must be a JSON number. A missing version or the text "2" sends the model down
    // the route that needs the training CSV on disk.
    const QJsonValue version = model.value(QStringLiteral("version"));
    return version.isDouble() && version.toDouble() == 2;
}

bool finiteOf(const QJsonValue& value, double& out)
{
    // The out value is written even on failure, as 0 for a value that is not a number, so callers
    // must go by the return value.
    out = value.toDouble();
    return value.isDouble() && std::isfinite(out);
}

int clampRow(qint64 row)
{
    // Ranges are kept in 64 bits while the CSV reader is called with int rows. An end of
    // 5000000000 becomes 2147483647 instead of wrapping to an unrelated row.
    return int(std::min<qint64>(row, std::numeric_limits<int>::max()));
}

// The list must not be empty, since it takes the first or last element unchecked. Both callers
// deal with empty ranges before calling.
qint64 rangeValue(const QVariantList& ranges, bool last, const char* key)
{
    const QVariant range = last ? ranges.constLast() : ranges.constFirst();
    return range.toMap().value(QLatin1String(key)).toLongLong();
}

// The settings and request after the checks of the request.
struct Checked
{
    // The settings after resolvedOptions(), not the raw JSON of the request; the later steps read
    // their options from here.
    QJsonObject settings;
    QJsonObject model;
    // Number of model parameters, 1 to maxParameters once the checks have passed. Both column
    // lists below have this length.
    qsizetype count = 0;
    // Entry i here and entry i of testColumns belong to the same parameter, so the two lists must
    // keep the same order.
    QList<int> trainingColumns;
    QList<int> testColumns;
};

// The number of training columns sets the parameter count n, and weights, limits, threshold types
// and test columns must all match it. The lengths are compared before the loop because the loop
// indexes every list with the same i. The column lists in out may be partly filled when an error
// is returned, so they are usable only after an empty text.
QString checkParameters(const QJsonObject& settings, const QVariantList& columnIndexes, Checked& out)
{
    const QJsonArray training =
        settings.value(QStringLiteral("classifier_training_column_indexes")).toArray();
    const qsizetype n = training.size();
    if (n < 1 || n > maxParameters)
        return QStringLiteral("Некорректное количество параметров модели.");
    const QJsonArray weights = effectiveWeights(settings);
    const QJsonArray limits = settings.value(QStringLiteral("deviation_limits")).toArray();
    const QJsonArray types = effectiveThresholdTypes(settings);
    if (weights.size() != n || limits.size() != n || types.size() != n)
        return QStringLiteral(
                   "Количество весов (%1), порогов (%2) или типов порогов (%3) не совпадает с числом "
                   "параметров модели (%4). Проверьте общие настройки классификатора.")
            .arg(weights.size())
            .arg(limits.size())
            .arg(types.size())
            .arg(n);
    if (columnIndexes.size() != n)
        return QStringLiteral("Количество выбранных тестовых колонок (%1) не совпадает с числом параметров "
                              "модели (%2).")
            .arg(columnIndexes.size())
            .arg(n);
    // For each parameter the weight must lie in 0 to 1 and the limit must be finite and not
    // negative; a weight or limit of 0 is accepted. The threshold type is compared in lower case,
    // so "Percent" passes.
    for (qsizetype i = 0; i < n; ++i) {
        int trainingColumn = 0, testColumn = 0;
        double weight = 0, limit = 0;
        const QString type = types.at(i).toString().toLower();
        if (!columnOf(training.at(i).toVariant(), trainingColumn) ||
            !columnOf(columnIndexes.at(i), testColumn) || !finiteOf(weights.at(i), weight) || weight < 0 ||
            weight > 1 || !finiteOf(limits.at(i), limit) || limit < 0 ||
            (type != QLatin1String("absolute") && type != QLatin1String("percent")))
            return QStringLiteral("Сохранённые параметры модели или выбранные тестовые колонки некорректны.");
        out.trainingColumns.append(trainingColumn);
        out.testColumns.append(testColumn);
    }
    out.count = n;
    return {};
}

QString checkRequest(const QString& settingsText, const QVariantList& columnIndexes,
                     const QString& projectFolder, Checked& out)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(settingsText.toUtf8(), &parse);
    if (!doc.isObject())
        return QStringLiteral("Дополнительные настройки объекта содержат некорректный JSON: %1")
            .arg(parse.errorString());
    // Options are resolved before the first check that reads them, so the checks and the algorithm
    // see the same values.
    out.settings = resolvedOptions(doc.object(), projectFolder);
    out.model = out.settings.value(QStringLiteral("classifier_model")).toObject();
    if (out.model.isEmpty())
        return QStringLiteral("Сначала создайте модель классификатора.");
    // Without its own training data the model depends on the CSV it was built from, so that file
    // must be readable and its modification time must equal the saved one. Even a touched file
    // with the same content is refused. A portable model skips this, as the file is not read for
    // it.
    if (!portable(out.model)) {
        const QFileInfo training(out.settings.value(QStringLiteral("name_file_learnData")).toString());
        if (training.filePath().isEmpty() || !training.isFile() || !training.isReadable())
            return QStringLiteral("Сохранённый обучающий CSV-файл недоступен.");
        const QString built = out.model.value(QStringLiteral("source_modified_utc")).toString();
        if (built.isEmpty() || built != utcText(training.lastModified()))
            return QStringLiteral("Обучающий CSV изменился после создания модели. Создайте модель заново.");
    }
    // out.settings is passed as input while out is filled. This works because checkParameters()
    // writes just the column lists and the count, leaving the settings it reads alone.
    if (const QString error = checkParameters(out.settings, columnIndexes, out); !error.isEmpty())
        return error;
    qint64 start = 0, end = 0;
    double coefficient = 0;
    // The || chain matters: start and end are compared only after both conversions have succeeded.
    // Equal start and end are allowed, but a coefficient of 0 is not.
    if (!integerOf(out.settings.value(QStringLiteral("classifier_training_range_start")).toVariant(),
                   start) ||
        !integerOf(out.settings.value(QStringLiteral("classifier_training_range_end")).toVariant(), end) ||
        start < 0 || end < start ||
        !finiteOf(out.settings.value(QStringLiteral("class_limit_coef")), coefficient) || coefficient <= 0)
        return QStringLiteral("Сохранённые параметры модели некорректны.");
    return {};
}

// The training matrix (one list per parameter) of the model or its CSV.
QString trainingData(const Checked& checked, const std::function<bool()>& cancel, QVariantList& out)
{
    const QString outside = QStringLiteral("Сохранённый диапазон выходит за пределы обучающего CSV.");
    if (portable(checked.model)) {
        // The matrix must have one list per checked parameter. Since the count is at least 1, this
        // also makes constFirst() below valid.
        const QJsonValue data = checked.model.value(QStringLiteral("training_data"));
        if (!data.isArray() || data.toArray().size() != checked.count)
            return QStringLiteral("Сохранённая модель повреждена.");
        for (const QJsonValue& list : data.toArray())
            if (!list.isArray())
                return QStringLiteral("Сохранённая модель повреждена.");
        out = data.toArray().toVariantList();
        // A missing sample_count becomes -1, which no list size can equal, so it ends in the
        // out-of-range error. The length is compared for the first parameter's list.
        const qint64 expected = checked.model.value(QStringLiteral("sample_count")).toInteger(-1);
        return expected == out.constFirst().toList().size() ? QString() : outside;
    }
    QString error;
    const QVariantList ranges = normalizeRanges(trainingRanges(checked.settings), noUpperBound, error);
    if (!error.isEmpty())
        return error;
    if (ranges.isEmpty())
        return QStringLiteral("Выберите обучающие диапазоны.");
    const QString path = QFileInfo(checked.settings.value(QStringLiteral("name_file_learnData")).toString())
                             .absoluteFilePath();
    // Only the span from the start of the first range to the end of the last is requested, which
    // covers the whole selection as long as the normalized ranges are in rising order. The ranges
    // themselves are passed too, for the gaps between them.
    const QVariantMap read =
        readCsvColumns(path, checked.trainingColumns, clampRow(rangeValue(ranges, false, "start")),
                       clampRow(rangeValue(ranges, true, "end")), ranges, QString(), error, cancel);
    if (!error.isEmpty())
        return error;
    out = read.value(QStringLiteral("columns")).toList();
    // Every selected row must have been read. If the ranges select 100 rows and 80 come back, the
    // run stops rather than work with a smaller training set than the one chosen.
    return read.value(QStringLiteral("row_count")).toLongLong() == selectedRows(ranges) ? QString() : outside;
}

// The test data together with what the final result reports about its origin. The count is the row
// count of read and is at least 1 after testRows() succeeds.
struct TestRows
{
    QString path;
    QString modified;
    QVariantList ranges;
    QVariantMap read;
    int count = 0;
};

QString testRows(const QString& csvFile, const QVariantList& requested, const Checked& checked,
                 const std::function<bool()>& cancel, TestRows& out)
{
    const QUrl url(csvFile);
    // The file may be given as a file URL or as a plain path; both end up as an absolute path with
    // forward slashes.
    const QFileInfo file(url.isLocalFile() ? url.toLocalFile() : csvFile);
    if (csvFile.isEmpty() || !file.isFile() || !file.isReadable())
        return QStringLiteral("Тестовый CSV-файл недоступен.");
    out.path = QDir::fromNativeSeparators(file.absoluteFilePath());
    // The time is taken before the rows are read. If the file changes during the read, the result
    // carries the older time and the change stays detectable.
    out.modified = utcText(file.lastModified());
    QString error;
    out.ranges = normalizeRanges(requested, noUpperBound, error);
    if (!error.isEmpty())
        return error;
    // No ranges means the whole file here, whereas the training side treats an empty selection as
    // an error.
    const int last = out.ranges.isEmpty() ? std::numeric_limits<int>::max()
                                          : clampRow(rangeValue(out.ranges, true, "end"));
    out.read = readCsvColumns(out.path, checked.testColumns, 0, last, out.ranges, QString(), error, cancel);
    if (!error.isEmpty())
        return error;
    out.count = out.read.value(QStringLiteral("row_count")).toInt();
    if (out.count == 0)
        return QStringLiteral("Тестовый CSV не содержит пригодных строк данных.");
    return {};
}

// Drops reports that do not rise, with their text.
class ProgressReporter
{
public:
    // Keeps a reference to the sink, not a copy, so the function object must outlive the reporter.
    // An empty function is allowed.
    explicit ProgressReporter(const std::function<void(int, const QString&)>& sink) : m_sink(sink) {}
    void report(int value, const QString& text = QString())
    {
        if (value <= m_last)
            return;
        m_last = value;
        if (m_sink)
            m_sink(value, text);
    }

private:
    const std::function<void(int, const QString&)>& m_sink;
    // Starts at the smallest int so that the first report passes whatever its value.
    int m_last = std::numeric_limits<int>::min();
};

// The row lists and summaries of all batches, checked batch by batch.
class BatchResults
{
public:
    // The total row count is known in advance, so the lists are reserved once instead of growing
    // with each batch. The maxima start at minus infinity so that the first finite batch maximum
    // replaces them, even a negative one.
    BatchResults(qsizetype parameters, int rows)
        : m_references(parameters), m_deviations(parameters), m_signals(parameters),
          m_anomalies(size_t(parameters), 0),
          m_maxima(size_t(parameters), -std::numeric_limits<double>::infinity()),
          m_poisoned(size_t(parameters), false)
    {
        m_distances.reserve(rows);
        m_generalSignals.reserve(rows);
        for (qsizetype p = 0; p < parameters; ++p) {
            m_references[p].reserve(rows);
            m_deviations[p].reserve(rows);
            m_signals[p].reserve(rows);
        }
    }

    // Empty when the batch answer was taken.
    QString append(const QVariantMap& answer, int rows);
    void store(QVariantMap& result) const;

private:
    static bool rowLists(const QVariant& value, qsizetype count, int rows, bool& complete);

    QVariantList m_distances;
    QVariantList m_generalSignals;
    std::vector<QVariantList> m_references;
    std::vector<QVariantList> m_deviations;
    std::vector<QVariantList> m_signals;
    std::vector<qint64> m_anomalies;
    std::vector<double> m_maxima;
    // Set for a parameter once a batch gives it a maximum that is not a finite number, and not
    // cleared again. Batch maxima of 3, NaN and 5 thus end as NaN rather than as a plausible 5.
    std::vector<bool> m_poisoned;
    qint64 m_generalCount = 0;
    QVariantList m_details;
};

// Whether the value is a list of `count` elements; complete is cleared when one
// of them is not a list of `rows` elements.
bool BatchResults::rowLists(const QVariant& value, qsizetype count, int rows, bool& complete)
{
    // A wrong shape returns false, while a wrong row count just clears complete, which lets
    // append() tell a malformed answer from an incomplete one. The type check has to come first
    // because the cast below reads the held list in place without converting it.
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList& lists = *static_cast<const QVariantList*>(value.constData());
    if (lists.size() != count)
        return false;
    for (const QVariant& list : lists)
        if (list.typeId() != QMetaType::QVariantList || list.toList().size() != rows)
            complete = false;
    return true;
}

// Every check that can reject the answer comes before the first append, so a refused batch leaves
// the collected lists and sums as they were. Batches must arrive in row order, since their rows
// are simply joined end to end.
QString BatchResults::append(const QVariantMap& answer, int rows)
{
    double number = 0;
    if (!numberOf(answer.value(QStringLiteral("sample_count")), number) || number != rows)
        return QStringLiteral("Алгоритм вернул неполный пакет результатов.");
    // The class limit of a batch is checked but not kept; the result takes the one from the
    // prepared model.
    if (!numberOf(answer.value(QStringLiteral("class_limit")), number) || !std::isfinite(number))
        return QStringLiteral("Алгоритм вернул некорректный результат проверки.");
    const qsizetype n = qsizetype(m_anomalies.size());
    const QVariant distances = answer.value(QStringLiteral("distances"));
    const QVariant general = answer.value(QStringLiteral("general_signals"));
    const QVariantList counts = answer.value(QStringLiteral("parameter_anomaly_counts")).toList();
    const QVariantList maxima = answer.value(QStringLiteral("parameter_max_deviations")).toList();
    bool complete = true;
    qint64 generalCount = 0;
    if (distances.typeId() != QMetaType::QVariantList || distances.toList().size() != rows ||
        general.typeId() != QMetaType::QVariantList || general.toList().size() != rows ||
        !rowLists(answer.value(QStringLiteral("parameter_references")), n, rows, complete) ||
        !rowLists(answer.value(QStringLiteral("parameter_deviations")), n, rows, complete) ||
        !rowLists(answer.value(QStringLiteral("parameter_signals")), n, rows, complete) ||
        answer.value(QStringLiteral("parameter_anomaly_counts")).typeId() != QMetaType::QVariantList ||
        counts.size() != n ||
        answer.value(QStringLiteral("parameter_max_deviations")).typeId() != QMetaType::QVariantList ||
        maxima.size() != n ||
        !integerOf(answer.value(QStringLiteral("general_anomaly_count")), generalCount) ||
        answer.value(QStringLiteral("anomaly_details")).typeId() != QMetaType::QVariantList)
        return structureText;
    if (!complete)
        return QStringLiteral("Алгоритм вернул неполные данные параметров.");
    // All counts are converted before any is added. Converting them in the merge loop could fail
    // at a later parameter after earlier ones had already been changed.
    std::vector<qint64> batchCounts(size_t(n), 0);
    for (qsizetype p = 0; p < n; ++p)
        if (!integerOf(counts.at(p), batchCounts[size_t(p)]))
            return structureText;

    m_distances.append(distances.toList());
    m_generalSignals.append(general.toList());
    const QVariantList references = answer.value(QStringLiteral("parameter_references")).toList();
    const QVariantList deviations = answer.value(QStringLiteral("parameter_deviations")).toList();
    const QVariantList signalLists = answer.value(QStringLiteral("parameter_signals")).toList();
    for (qsizetype p = 0; p < n; ++p) {
        const size_t k = size_t(p);
        m_references[k].append(references.at(p).toList());
        m_deviations[k].append(deviations.at(p).toList());
        m_signals[k].append(signalLists.at(p).toList());
        m_anomalies[k] += batchCounts[k];
        double maximum = 0;
        // A bad maximum does not reject the batch, unlike a bad count; it just marks the
        // parameter.
        if (!numberOf(maxima.at(p), maximum) || !std::isfinite(maximum))
            m_poisoned[k] = true;
        else
            m_maxima[k] = std::max(m_maxima[k], maximum);
    }
    m_generalCount += generalCount;
    m_details.append(answer.value(QStringLiteral("anomaly_details")).toList());
    return {};
}

void BatchResults::store(QVariantMap& result) const
{
    QVariantList references, deviations, signalLists, counts, maxima;
    for (size_t p = 0; p < m_anomalies.size(); ++p) {
        // The explicit QVariant keeps each parameter's list as one nested element. Appending the
        // list directly would pick the overload that joins its elements, flattening the parameters
        // into a single long list.
        references.append(QVariant(m_references[p]));
        deviations.append(QVariant(m_deviations[p]));
        signalLists.append(QVariant(m_signals[p]));
        counts.append(m_anomalies[p]);
        maxima.append(m_poisoned[p] ? std::numeric_limits<double>::quiet_NaN() : m_maxima[p]);
    }
    result.insert(QStringLiteral("distances"), m_distances);
    result.insert(QStringLiteral("general_signals"), m_generalSignals);
    result.insert(QStringLiteral("parameter_references"), references);
    result.insert(QStringLiteral("parameter_deviations"), deviations);
    result.insert(QStringLiteral("parameter_signals"), signalLists);
    result.insert(QStringLiteral("parameter_anomaly_counts"), counts);
    result.insert(QStringLiteral("parameter_max_deviations"), maxima);
    result.insert(QStringLiteral("general_anomaly_count"), m_generalCount);
    result.insert(QStringLiteral("anomaly_details"), m_details);
    // Counts the collected detail entries, while general_anomaly_count is the sum of the counts
    // reported by the batches.
    result.insert(QStringLiteral("problem_point_count"), m_details.size());
}

// The remaining seconds after `processed` of `total` rows.
QString estimateText(const QElapsedTimer& clock, qint64 processed, qint64 total)
{
    // Assumes the remaining rows take as long as the past ones: 10 seconds for 2000 of 10000 rows
    // gives 10 * 8000 / 2000 = 40. The caller must pass at least one processed row, as it is the
    // divisor. The value is capped before the cast, so a huge estimate cannot overflow.
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double remaining = std::ceil(seconds * double(total - processed) / double(processed));
    const double capped = std::min(remaining, double(std::numeric_limits<int>::max()));
    return QString::number(qint64(std::max(capped, 0.0)));
}

// Copies the rows from offset to offset + rows - 1 into script arrays, indexed first by parameter
// and then by row within the batch. Only the current slice is copied, so the script does not
// receive the whole file at once.
QJSValue batchColumns(QJSEngine& engine, const QVariantList& columns, int offset, int rows)
{
    QJSValue batch = engine.newArray(uint(columns.size()));
    for (qsizetype p = 0; p < columns.size(); ++p) {
        // Read in place without a type check; runBatches() has already made sure that each column
        // is a list with the full row count.
        const QVariantList& column = *static_cast<const QVariantList*>(columns.at(p).constData());
        QJSValue slice = engine.newArray(uint(rows));
        for (int i = 0; i < rows; ++i)
            slice.setProperty(quint32(i), column.at(offset + i).toDouble());
        batch.setProperty(quint32(p), slice);
    }
    return batch;
}

// What the script steps share. All members but prepared are references, so the objects behind them
// must outlive the run; runAlgorithm() keeps them alive for that long.
struct Run
{
    const CsvTestContext& context;
    ProgressReporter& progress;
    QJSEngine& engine;
    QJSValue prepared;
    const TestRows& rows;
};

QString runBatches(Run& run, BatchResults& results)
{
    const QVariantList columns = run.rows.read.value(QStringLiteral("columns")).toList();
    // Checked once before the loop because batchColumns() casts and indexes the columns without
    // further tests.
    for (const QVariant& column : columns)
        if (column.typeId() != QMetaType::QVariantList || column.toList().size() != run.rows.count)
            return QStringLiteral("Тестовый CSV не содержит пригодных строк данных.");
    const QJSValue batch = run.prepared.property(QStringLiteral("batch"));
    const qint64 total = run.rows.count;
    QElapsedTimer clock;
    clock.start();
    // The last batch may be shorter. With batches of 1000, for instance, 2500 rows would give the
    // offsets 0, 1000 and 2000 and the sizes 1000, 1000 and 500.
    for (int offset = 0; offset < run.rows.count; offset += csvTestBatchRows) {
        if (run.context.cancelled && run.context.cancelled())
            return cancelledText;
        const int size = std::min(csvTestBatchRows, run.rows.count - offset);
        // The call uses the prepared object as its this value, so the script method can reach the
        // state set up by prepareTest. The offset tells it where the batch lies among all test
        // rows.
        const QJSValue answer =
            batch.callWithInstance(run.prepared, {batchColumns(run.engine, columns, offset, size), offset});
        if (answer.isError())
            return QStringLiteral("Ошибка проверки модели: %1").arg(answer.toString());
        if (const QString error = results.append(answer.toVariant().toMap(), size); !error.isEmpty())
            return error;
        // The slices and answer of this batch are large and no longer needed by the script once
        // converted and merged, so the engine is asked to free what it can before the next batch.
        run.engine.collectGarbage();
        // Held in 64 bits because it is multiplied by 85 below, which could overflow an int for
        // large files. Batches fill the span from 10 to 95: 5000 of 10000 rows give 10 + 42 = 52.
        const qint64 processed = offset + size;
        run.progress.report(int(10 + processed * 85 / total), estimateText(clock, processed, total));
    }
    return {};
}

// Must run after the batches are stored in result, since it hands the script the joined lists of
// all rows, not those of one batch. Cancellation is polled before the call; the call itself is not
// interrupted from here.
QString correlations(Run& run, const QVariantMap& result, QVariant& out)
{
    if (run.context.cancelled && run.context.cancelled())
        return cancelledText;
    const QVariantMap summary{
        {QStringLiteral("sample_count"), result.value(QStringLiteral("sample_count"))},
        {QStringLiteral("distances"), result.value(QStringLiteral("distances"))},
        {QStringLiteral("parameter_deviations"), result.value(QStringLiteral("parameter_deviations"))},
        {QStringLiteral("general_signals"), result.value(QStringLiteral("general_signals"))}};
    const QJSValue answer =
        run.prepared.property(QStringLiteral("correlations"))
            .callWithInstance(run.prepared,
                              {run.engine.toScriptValue(result.value(QStringLiteral("parameter_values"))),
                               run.engine.toScriptValue(summary),
                               run.engine.toScriptValue(result.value(QStringLiteral("source_rows")))});
    if (answer.isError())
        return QStringLiteral("Ошибка расчёта корреляций: %1").arg(answer.toString());
    out = answer.toVariant();
    return {};
}

// Steps 13 to 16: the algorithm over the read rows.
QVariantMap runAlgorithm(const CsvTestContext& context, ProgressReporter& progress, const Checked& checked,
                         const QVariantList& training, const TestRows& rows)
{
    // Declared before the script values so that it is destroyed after them, because a QJSValue
    // belongs to its engine. What goes into the returned map has been converted to ordinary
    // variants and can outlive it.
    QJSEngine engine;
    const QJSValue module = loadAlgorithm(engine, context.modulePath);
    if (module.isError())
        return failed(QStringLiteral("Ошибка загрузки алгоритма классификатора: %1").arg(module.toString()));
    QJsonObject options = checked.settings;
    // The model and the previous test result are left out of the options; the training matrix goes
    // to the script as its own argument, so converting them would be wasted work.
    options.remove(QStringLiteral("classifier_model"));
    options.remove(QStringLiteral("classifier_test_result"));
    const QJSValue prepared = module.property(QStringLiteral("prepareTest"))
                                  .call({engine.toScriptValue(training), engine.toScriptValue(options)});
    if (prepared.isError())
        return failed(QStringLiteral("Ошибка подготовки модели для проверки: %1").arg(prepared.toString()));
    // Checked before the batches start, so an unusable limit fails at once instead of after the
    // whole file has been processed.
    const QJSValue classLimit = prepared.property(QStringLiteral("class_limit"));
    if (!classLimit.isNumber() || !std::isfinite(classLimit.toNumber()))
        return failed(QStringLiteral("Алгоритм вернул некорректный порог класса."));

    Run run{context, progress, engine, prepared, rows};
    BatchResults batches(checked.count, rows.count);
    if (const QString error = runBatches(run, batches); !error.isEmpty())
        return failed(error);

    QVariantMap result{{QStringLiteral("sample_count"), rows.count},
                       {QStringLiteral("class_limit"), classLimit.toNumber()},
                       {QStringLiteral("parameter_values"), rows.read.value(QStringLiteral("columns"))},
                       {QStringLiteral("source_rows"), rows.read.value(QStringLiteral("source_rows"))}};
    batches.store(result);
    // The correlations are calculated once for all keys: the first key found triggers the step and
    // the break ends the search. With none of the keys set, the result has no correlations entry.
    for (const QString& key : correlationKeys) {
        if (!checked.settings.contains(key))
            continue;
        QVariant value;
        if (const QString error = correlations(run, result, value); !error.isEmpty())
            return failed(error);
        result.insert(QStringLiteral("correlations"), value);
        break;
    }
    result.insert(QStringLiteral("algorithm_snapshot"),
                  QVariantMap{{QStringLiteral("name"), QStringLiteral("paramClass")},
                              {QStringLiteral("entrypoint"), QStringLiteral("batch")},
                              {QStringLiteral("app_version"), QCoreApplication::applicationVersion()}});
    result.insert(QStringLiteral("test_ranges"), rows.ranges);
    // A missing flag counts as switched on, here and for the general threshold below.
    result.insert(QStringLiteral("use_weights"),
                  checked.settings.value(QStringLiteral("classifier_use_weights")).toBool(true));
    result.insert(QStringLiteral("use_general_threshold"),
                  checked.settings.value(QStringLiteral("classifier_use_general_threshold")).toBool(true));
    result.insert(QStringLiteral("time_labels"), rows.read.value(QStringLiteral("time_labels")));
    result.insert(QStringLiteral("test_file"), rows.path);
    result.insert(QStringLiteral("test_source_modified_utc"), rows.modified);
    result.insert(QStringLiteral("created_utc"), utcText(QDateTime::currentDateTimeUtc()));
    return {{QStringLiteral("success"), true},
            {QStringLiteral("error"), QString()},
            {QStringLiteral("result"), result}};
}

} // namespace

// The request is checked before either CSV is read, so wrong settings fail without a long read.
// Cancellation is polled after each stage as well as inside the reads, which get the same
// callback.
QVariantMap calculateClassifierTest(const QString& settingsText, const QString& csvFile,
                                    const QVariantList& columnIndexes, const QString& projectFolder,
                                    const QVariantList& ranges, const CsvTestContext& context)
{
    // An empty callback means the run cannot be cancelled, so the readers get this wrapper, which
    // can be called in either case.
    const auto cancelled = [&context] {
        return context.cancelled && context.cancelled();
    };
    ProgressReporter progress(context.progress);
    Checked checked;
    if (const QString error = checkRequest(settingsText, columnIndexes, projectFolder, checked);
        !error.isEmpty())
        return failed(error);
    if (cancelled())
        return failed(cancelledText);
    progress.report(1);

    QVariantList training;
    if (const QString error = trainingData(checked, cancelled, training); !error.isEmpty())
        return failed(error);
    if (cancelled())
        return failed(cancelledText);
    TestRows rows;
    if (const QString error = testRows(csvFile, ranges, checked, cancelled, rows); !error.isEmpty())
        return failed(error);
    progress.report(8);
    if (cancelled())
        return failed(cancelledText);
    return runAlgorithm(context, progress, checked, training, rows);
}

// Runs the same calculation with the promise as the source of cancellation and the target of
// progress. The callbacks hold the promise by reference, which is valid because the calculation
// finishes before this function returns.
QVariantMap calculateClassifierTest(const QString& settingsText, const QString& csvFile,
                                    const QVariantList& columnIndexes, const QString& projectFolder,
                                    const QVariantList& ranges, QPromise<QVariantMap>& promise)
{
    CsvTestContext context;
    context.cancelled = [&promise] {
        return promise.isCanceled();
    };
    context.progress = [&promise](int value, const QString& text) {
        promise.setProgressValueAndText(value, text);
    };
    context.modulePath = QString::fromLatin1(algorithmResourcePath);
    return calculateClassifierTest(settingsText, csvFile, columnIndexes, projectFolder, ranges, context);
}

} // namespace vovezero::classifier
