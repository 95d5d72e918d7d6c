/*
 * Builds a classifier model from selected rows of a saved training CSV. Settings are checked
 * first, then the file is read once, line by line, into one list of numbers per column. Those
 * lists go to the buildModel function of a JavaScript module, and its answer is completed with the
 * training data and details of the source. The path and the weights are read through the helpers
 * of point_options.cpp. Each refusal, cancelling included, comes back as a map with success false
 * and an error text. Progress runs from 5 to below 65 while reading, then to 75 before the script
 * and 95 at the end.
 */
#include "vovezero/classifier/model_build.h"

#include "vovezero/classifier/algorithm.h"
#include "vovezero/classifier/csv_columns.h"
#include "vovezero/classifier/csv_inspection.h"
#include "vovezero/classifier/csv_line.h"
#include "vovezero/classifier/point_options.h"
#include "vovezero/classifier/row_ranges.h"

#include "csv_line_reader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vovezero::classifier {

namespace {

QVariantMap failed(const QString& error)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), error}};
}

QString utcText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// QJsonValue::toInt also gives the fallback for a number that is not whole or does not fit an int,
// so a stored 1.5 reads like a missing value.
int intOr(const QJsonValue& value, int fallback)
{
    return value.isDouble() ? value.toInt(fallback) : fallback;
}

} // namespace

QVariantMap calculateClassifierModel(const QString& settingsText, const QString& projectFolder,
                                     QPromise<QVariantMap>& promise)
{
    const QString cancelled = QStringLiteral("Создание модели отменено.");

    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(settingsText.toUtf8(), &parse);
    if (!doc.isObject())
        return failed(QStringLiteral("Дополнительные настройки объекта содержат некорректный JSON: %1")
                          .arg(parse.errorString()));
    const QJsonObject settings = doc.object();

    const QString sourceText = settings.value(QStringLiteral("name_file_learnData")).toString();
    const QString path = resolvePath(projectFolder, sourceText);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable())
        return failed(QStringLiteral("Сохранённый обучающий CSV-файл недоступен."));

    const QJsonArray indexArray =
        settings.value(QStringLiteral("classifier_training_column_indexes")).toArray();
    // With weights switched off this list holds only ones, so stored weights are then not judged
    // by value. Their count must still match the columns, because both lists are walked by the
    // same index.
    const QJsonArray weights = effectiveWeights(settings);
    if (indexArray.isEmpty() || indexArray.size() != weights.size())
        return failed(QStringLiteral("Сначала сохраните общие настройки и сопоставление колонок."));
    std::vector<int> columns;
    columns.reserve(size_t(indexArray.size()));
    for (qsizetype i = 0; i < indexArray.size(); ++i) {
        const int index = intOr(indexArray.at(i), -1);
        const QJsonValue weight = weights.at(i);
        // Column 0 is refused along with negative indexes, and an index that is no whole number
        // arrives here as -1. A weight may be exactly 0 or 1.
        if (index <= 0 || !weight.isDouble() || !std::isfinite(weight.toDouble()) || weight.toDouble() < 0 ||
            weight.toDouble() > 1)
            return failed(QStringLiteral("Сохранённые колонки или веса модели некорректны."));
        columns.push_back(index);
    }

    // The start is only recorded in the model. Which rows are taken is decided by the normalized
    // ranges, while the end also stops the reading loop and scales the progress.
    const int rangeStart = intOr(settings.value(QStringLiteral("classifier_training_range_start")), -1);
    const int rangeEnd = intOr(settings.value(QStringLiteral("classifier_training_range_end")), -1);
    const qint64 rowCount = intOr(settings.value(QStringLiteral("classifier_training_rows")), 0);
    QString error;
    const QVariantList ranges = normalizeRanges(trainingRanges(settings), rowCount, error);
    if (ranges.isEmpty())
        return failed(error);

    const QJsonValue coefficient = settings.value(QStringLiteral("class_limit_coef"));
    if (!coefficient.isDouble() || !std::isfinite(coefficient.toDouble()) || coefficient.toDouble() <= 0)
        return failed(QStringLiteral("Коэффициент границы класса должен быть больше нуля."));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("Не удалось открыть CSV-файл: %1").arg(file.errorString()));
    // Nothing past the size limit is read, also of a file that grew after its check.
    const QString tooLarge = QStringLiteral("CSV превышает допустимый размер 64 МиБ.");
    // Detection of the delimiter and the header uses the first non-empty line. With a header the
    // reader simply goes on behind it; without one it is rewound below, so that this line is read
    // again as data row 0.
    CsvLineReader reader(file, csvSizeLimit + 1);
    QString line;
    if (!reader.nextNonEmpty(line))
        return failed(reader.capped() ? tooLarge : QStringLiteral("Некорректная первая строка CSV."));
    const QChar delimiter = detectCsvDelimiter(line);
    bool ok = false;
    const QStringList first = parseCsvLine(line, delimiter, &ok);
    if (!ok || first.size() < 2)
        return failed(QStringLiteral("Некорректная первая строка CSV."));
    const bool header = csvHasHeader(first);
    const QStringList names = classifierCsvHeaders(first, header);
    if (!header && !reader.rewind())
        return failed(QStringLiteral("Не удалось прочитать первую строку CSV-файла."));
    // Checked once here, so that the names.at calls in the error texts below stay in range.
    for (int index : columns)
        if (index >= names.size())
            return failed(QStringLiteral("Сохранённая колонка отсутствует в CSV-файле."));
    if (info.size() > csvSizeLimit)
        return failed(tooLarge);
    // The row limit is applied before memory is reserved, since every chosen column reserves room
    // for this many values.
    const qint64 selected = selectedRows(ranges);
    if (selected > csvRowLimit)
        return failed(QStringLiteral("Выберите не более 100000 обучающих строк."));

    promise.setProgressValue(5);
    std::vector<std::vector<double>> values(columns.size());
    for (auto& column : values)
        column.reserve(size_t(selected));
    // 64-bit: a hand-edited range end of INT_MAX must not overflow end + 1.
    const qint64 span = qint64(rangeEnd) + 1;
    // Counts non-empty data rows from 0, with the header left out. The ranges use the same
    // numbering, so blank lines must not advance it.
    qint64 row = 0;
    qint64 taken = 0;
    while (row <= rangeEnd && !reader.atEnd()) {
        if (promise.isCanceled())
            return failed(cancelled);
        // With a range end of 999, span is 1000 and row 512 reports 5 + 30720 / 1000 = 35. A range
        // end of -1 makes span 0, but then the loop body never runs and nothing is divided.
        if (row % 256 == 0)
            promise.setProgressValue(int(5 + row * 60 / span));
        if (!reader.next(line))
            break;
        if (line.isEmpty())
            continue;
        dropByteOrderMark(line);
        const QStringList fields = parseCsvLine(line, delimiter, &ok);
        // Every row up to the range end must parse and have the width of the first line, also a
        // row that lies outside the chosen ranges.
        if (!ok || fields.size() != first.size())
            return failed(QStringLiteral("Повреждена строка %1 обучающего CSV.").arg(row + 2));
        if (includesRow(ranges, row)) {
            for (size_t c = 0; c < columns.size(); ++c) {
                QString field = fields.at(columns[c]).trimmed();
                // A decimal comma is accepted, so "3,5" becomes 3.5. A text with both separators,
                // such as "1,234.5", turns into "1.234.5" and is refused as not numeric.
                field.replace(u',', u'.');
                bool number = false;
                const double value = field.toDouble(&number);
                if (!number || !std::isfinite(value))
                    return failed(QStringLiteral("В строке %1, колонке «%2» находится нечисловое значение.")
                                      .arg(row + 1 + (header ? 1 : 0))
                                      .arg(names.at(columns[c])));
                values[c].push_back(value);
            }
            ++taken;
        }
        ++row;
    }
    // Must come before the range check: reading that stopped at the size limit may also leave row
    // short of the range end, and the message would then blame the range.
    if (reader.capped())
        return failed(tooLarge);
    // A complete read leaves row one past the end: a range end of 9 needs row to reach 10.
    if (row <= rangeEnd)
        return failed(QStringLiteral("Сохранённый диапазон выходит за пределы CSV-файла."));
    if (taken < 2)
        return failed(QStringLiteral("Для модели выберите не менее двух строк данных."));

    QJsonArray training;
    for (size_t c = 0; c < columns.size(); ++c) {
        const std::vector<double>& column = values[c];
        // With at least two rows taken, equal sizes also mean that the column is not empty, which
        // the dereference of low and high below relies on.
        if (qint64(column.size()) != taken)
            return failed(QStringLiteral("Не удалось полностью прочитать выбранный диапазон."));
        const auto [low, high] = std::minmax_element(column.begin(), column.end());
        // The spread is compared with the size of the values, not with zero, to catch columns that
        // differ by rounding only. Values 1000 and 1000.0000000001 give about 100 <= 1000 and are
        // refused; 0 and 1 give 1e12 <= 0 and pass. A column of zeros gives 0 <= 0 and is refused
        // too.
        if (std::abs(*high - *low) * 1e12 <= std::min(std::abs(*low), std::abs(*high)))
            return failed(QStringLiteral("Параметр «%1» не изменяется в выбранном диапазоне. Нормализация "
                                         "min-max невозможна.")
                              .arg(names.at(columns[c])));
        QJsonArray list;
        for (double value : column)
            list.append(value);
        training.append(list);
    }
    // Last look at the cancel flag. Once the script has started, the function runs to its end.
    if (promise.isCanceled())
        return failed(cancelled);
    promise.setProgressValue(75);

    QJSEngine engine;
    const QJSValue module = loadAlgorithm(engine);
    if (module.isError())
        return failed(QStringLiteral("Ошибка загрузки алгоритма классификатора: %1").arg(module.toString()));
    // A working copy without the earlier model and test result, so the script is not handed old
    // outcomes along with the new data.
    QJsonObject options = settings;
    options.remove(QStringLiteral("classifier_model"));
    options.remove(QStringLiteral("classifier_test_result"));
    const QJSValue built = module.property(QStringLiteral("buildModel"))
                               .call({engine.toScriptValue(training), engine.toScriptValue(options)});
    if (built.isError())
        return failed(QStringLiteral("Ошибка расчёта модели: %1").arg(built.toString()));
    QVariantMap model = built.toVariant().toMap();
    const double average = model.value(QStringLiteral("distance_average"), 0).toDouble();
    const double limit = model.value(QStringLiteral("class_limit"), 0).toDouble();
    if (!std::isfinite(average) || !std::isfinite(limit))
        return failed(QStringLiteral("Алгоритм вернул некорректные параметры модели."));

    // Inserted after the script has answered, so these values replace any of the same name that it
    // returned.
    model.insert(QStringLiteral("version"), 2);
    model.insert(QStringLiteral("training_data"), training.toVariantList());
    model.insert(QStringLiteral("sample_count"), taken);
    model.insert(QStringLiteral("ranges"), ranges);
    model.insert(QStringLiteral("range_start"), rangeStart);
    model.insert(QStringLiteral("range_end"), rangeEnd);
    // The path is kept as written in the settings, not as resolved against the project folder.
    model.insert(QStringLiteral("source_file"), sourceText);
    model.insert(QStringLiteral("source_modified_utc"), utcText(info.lastModified()));
    model.insert(QStringLiteral("created_utc"), utcText(QDateTime::currentDateTimeUtc()));
    promise.setProgressValue(95);
    return {{QStringLiteral("success"), true}, {QStringLiteral("model"), model}};
}

} // namespace vovezero::classifier
