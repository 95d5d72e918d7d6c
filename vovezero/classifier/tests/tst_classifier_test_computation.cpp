// The CSV test computation: its checks in order, the training data of
// portable and older models, the batched run against one unbatched call of
// the same prepared test, the progress reports, correlations, cancellation,
// and the answer checks fed by a test-only module.

#include "csv_test_context.h"
#include "csv_test_support.h"

#include "vovezero/classifier/algorithm.h"
#include "vovezero/classifier/csv_test_computation.h"
#include "vovezero/classifier/model_build.h"
#include "vovezero/classifier/row_ranges.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

namespace cls = vovezero::classifier;

namespace {

// This module lives in the test's own resources and takes the place of the real algorithm, so that
// wrong answers can be produced on demand.
const QString faultsModule = QStringLiteral(":/classifier-tests/batch_faults.mjs");
constexpr int trainingRows = 40;

QString text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Rows are labelled t0, t1 and so on, which lets a test recognise a source row by its label.
// Values repeat in a fixed pattern and are never zero: with seed 0, row 0 has (13 % 23) + 3 = 16
// in p1 and (26 % 23) + 5 = 8 in p2.
QByteArray csvOf(int rows, int seed, int columns = 2)
{
    QByteArray csv = "time";
    for (int c = 1; c <= columns; ++c)
        csv += ";p" + QByteArray::number(c);
    csv += '\n';
    for (int r = 0; r < rows; ++r) {
        csv += "t" + QByteArray::number(r);
        // Column c lies between 2c + 1 and 2c + 23. The seed changes the step from row to row, so
        // training and test files differ while covering the same span.
        for (int c = 1; c <= columns; ++c)
            csv += ';' + QByteArray::number(((r * (7 + seed) + c * 13) % 23) + c * 2 + 1);
        csv += '\n';
    }
    return csv;
}

// Settings of two parameters trained on columns 1 and 2 of "train.csv".
QJsonObject baseSettings()
{
    // The lists run in parallel, one entry per parameter, and must keep equal lengths. Column
    // indexes start at 1 because field 0 holds the time label. Range ends are inclusive, so 0 to
    // 39 covers the 40 rows.
    return {{"quantity_params", 2},
            {"name_params_arr", QJsonArray{"a", "b"}},
            {"weights", QJsonArray{1.0, 0.5}},
            {"deviation_limits", QJsonArray{2.0, 30.0}},
            {"deviation_limit_types", QJsonArray{"absolute", "percent"}},
            {"class_limit_coef", 1.5},
            {"classifier_training_column_indexes", QJsonArray{1, 2}},
            {"name_file_learnData", "train.csv"},
            {"classifier_training_rows", trainingRows},
            {"classifier_training_range_start", 0},
            {"classifier_training_range_end", trainingRows - 1},
            {"classifier_training_ranges", QJsonArray{QJsonObject{{"start", 0}, {"end", trainingRows - 1}}}}};
}

// One call of the progress callback, kept in order so that tests can check both the sequence and
// the moment of a cancellation.
struct Report
{
    int value;
    QString text;
};

// The reply holds "success" with either "result" or "error". The reports are kept beside it
// because a refused run may have sent some before it stopped.
struct Outcome
{
    QVariantMap reply;
    QList<Report> reports;
};

Outcome run(const QString& settings, const QString& folder, const QString& csv, const QVariantList& columns,
            const QVariantList& ranges = {}, const QString& module = {},
            const std::function<bool(const QList<Report>&)>& cancel = {})
{
    Outcome outcome;
    cls::CsvTestContext context;
    // Both callbacks capture the local outcome by reference. That works because the computation is
    // finished when calculateClassifierTest returns and the context does not outlive this
    // function.
    context.progress = [&](int value, const QString& t) {
        outcome.reports.append({value, t});
    };
    // Without a cancel function the callback stays unset, so most tests also cover a run that
    // cannot be cancelled.
    if (cancel)
        context.cancelled = [&] {
            // The decision is based on the reports received so far, which makes the moment of
            // cancellation exact and independent of timing.
            return cancel(outcome.reports);
        };
    // An empty module path selects the real algorithm. Only the tests of faulty answers pass
    // another one.
    context.modulePath = module.isEmpty() ? QString::fromLatin1(cls::algorithmResourcePath) : module;
    outcome.reply = cls::calculateClassifierTest(settings, csv, columns, folder, ranges, context);
    return outcome;
}

QString errorOf(const Outcome& outcome)
{
    return outcome.reply.value("error").toString();
}

QVariantMap resultOf(const Outcome& outcome)
{
    // The error is logged and an empty map is returned, so a caller's later comparison fails with
    // the cause already visible in the test log.
    if (!outcome.reply.value("success").toBool())
        qWarning("%s", qPrintable(errorOf(outcome)));
    return outcome.reply.value("result").toMap();
}

} // namespace

class TestClassifierTestComputation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void checks_data();
    void checks();
    void batchedEqualsOneCall();
    void progressOf33Rows();
    void olderModelReadsItsTrainingFile();
    void correlations_data();
    void correlations();
    void answerChecks_data();
    void answerChecks();
    void accumulation_data();
    void accumulation();
    void cancellation_data();
    void cancellation();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QJsonObject portableSettings() const;
    QJsonObject olderSettings() const;

    // The folder and its files are deleted with the test object. All tests share it, so each file
    // name should have one writer.
    QTemporaryDir m_dir;
    // Built once in initTestCase and then only read: tests that need a variant change a copy.
    QJsonObject m_model;
};

// Qt Test runs this slot before any other, the data functions included. They depend on that, since
// their settings contain the model built here.
void TestClassifierTestComputation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    csv_test::writeFile(m_dir, "train.csv", csvOf(trainingRows, 0));
    // 33 rows are one more than a batch of 32, the smallest file that needs a second batch.
    csv_test::writeFile(m_dir, "test.csv", csvOf(33, 3));
    csv_test::writeFile(m_dir, "header.csv", "time;p1;p2\n");
    // The model build reports through a promise. Nobody holds its future here, so the build simply
    // runs to its end in this call.
    QPromise<QVariantMap> promise;
    const QVariantMap built = cls::calculateClassifierModel(text(baseSettings()), m_dir.path(), promise);
    QVERIFY2(built.value("success").toBool(), qPrintable(built.value("error").toString()));
    // The model goes into the settings as JSON, so it is converted once here. The version check
    // makes sure that the tests below really use the portable form.
    m_model = QJsonObject::fromVariantMap(built.value("model").toMap());
    QCOMPARE(m_model.value("version").toInt(), 2);
}

// The settings still name the training file, but the model brings its own training data and the
// file is not needed.
QJsonObject TestClassifierTestComputation::portableSettings() const
{
    QJsonObject settings = baseSettings();
    settings.insert("classifier_model", m_model);
    return settings;
}

// A model of the first version: no training data of its own, the training
// file's time as it was at the build.
QJsonObject TestClassifierTestComputation::olderSettings() const
{
    // The time must match the file's to the millisecond, so this has to be called after train.csv
    // was written for the last time. Any later write would turn the settings into those of a
    // changed file.
    QJsonObject settings = baseSettings();
    settings.insert(
        "classifier_model",
        QJsonObject{{"version", 1},
                    {"source_modified_utc",
                     QFileInfo(path("train.csv")).lastModified().toUTC().toString(Qt::ISODateWithMs)}});
    return settings;
}

void TestClassifierTestComputation::checks_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QVariantList>("columns");
    QTest::addColumn<QVariantList>("ranges");
    QTest::addColumn<QString>("error");

    const QJsonObject portable = portableSettings();
    const QJsonObject older = olderSettings();
    // The settings arrive by value, so each row changes its own copy. An undefined value removes
    // the key, which leaves JSON null usable as an ordinary value.
    auto with = [](QJsonObject settings, const QString& key, const QJsonValue& value) {
        if (value.isUndefined())
            settings.remove(key);
        else
            settings.insert(key, value);
        return text(settings);
    };
    // This changes one member inside the model, while the function above replaces whole settings.
    auto modelWith = [&](const QString& key, const QJsonValue& value) {
        QJsonObject model = m_model;
        model.insert(key, value);
        return with(portable, "classifier_model", model);
    };
    QJsonArray wide;
    for (int i = 1; i <= 129; ++i)
        wide.append(i);
    const QVariantList two{1, 2};
    const QString test = path("test.csv");
    const QString absent = path("absent.csv");
    const QString badParameters = "Сохранённые параметры модели или выбранные тестовые колонки некорректны.";
    const QString badModel = "Сохранённые параметры модели некорректны.";
    // The expected text is taken from normalizeRanges itself, so the row follows any change of
    // wording. The row count of 10 plays no part, as a start of -1 is refused for a file of any
    // length.
    QString rangeError;
    cls::normalizeRanges({QVariantMap{{"start", -1}, {"end", -1}}}, 10, rangeError);

    QTest::newRow("portable model") << text(portable) << test << two << QVariantList{} << "";
    // A portable model must work after its training file has gone, so the absent name has to be
    // ignored.
    QTest::newRow("portable model without its training file")
        << with(portable, "name_file_learnData", "absent.csv") << test << two << QVariantList{} << "";
    QTest::newRow("older model, training file unchanged")
        << text(older) << test << two << QVariantList{} << "";
    // Two tolerated spellings in one row: the test file may be given as a file URL, and threshold
    // types are read without regard to case.
    QTest::newRow("file URL, upper-case type")
        << with(portable, "deviation_limit_types", QJsonArray{"ABSOLUTE", "percent"})
        << QUrl::fromLocalFile(test).toString() << two << QVariantList{} << "";
    // The part after the colon is Qt's own description of the parse error, appended untranslated.
    QTest::newRow("not JSON")
        << "{" << test << two << QVariantList{}
        << "Дополнительные настройки объекта содержат некорректный JSON: unterminated object";
    QTest::newRow("no model") << with(portable, "classifier_model", QJsonValue::Undefined) << test << two
                              << QVariantList{} << "Сначала создайте модель классификатора.";
    // Without stored training data the file is the only source of the reference rows. Whether it
    // can be found is settled before its time is compared.
    QTest::newRow("older model without its training file")
        << with(older, "name_file_learnData", "absent.csv") << test << two << QVariantList{}
        << "Сохранённый обучающий CSV-файл недоступен.";
    QTest::newRow("older model, training file changed")
        << with(older, "classifier_model",
                QJsonObject{{"version", 1}, {"source_modified_utc", "2000-01-01T00:00:00.000Z"}})
        << test << two << QVariantList{}
        << "Обучающий CSV изменился после создания модели. Создайте модель заново.";
    // A missing build time cannot prove that the file is unchanged, so it is treated like a
    // changed one.
    QTest::newRow("older model without a build time")
        << with(older, "classifier_model", QJsonObject{{"version", 1}}) << test << two << QVariantList{}
        << "Обучающий CSV изменился после создания модели. Создайте модель заново.";
    // Refused before the (absent) test file is looked at.
    QTest::newRow("129 training columns")
        << with(portable, "classifier_training_column_indexes", wide) << absent << two << QVariantList{}
        << "Некорректное количество параметров модели.";
    // The weights and thresholds still have two entries, yet the text concerns the parameter
    // count. The count is therefore checked before the list lengths, here as with 129 columns.
    QTest::newRow("no training columns")
        << with(portable, "classifier_training_column_indexes", QJsonArray{}) << absent << two
        << QVariantList{} << "Некорректное количество параметров модели.";
    // The message gives the three list lengths and then the parameter count: 1, 2 and 2 against 2.
    QTest::newRow("one weight")
        << with(portable, "weights", QJsonArray{1}) << absent << two << QVariantList{}
        << "Количество весов (1), порогов (2) или типов порогов (2) не совпадает с числом "
           "параметров модели (2). Проверьте общие настройки классификатора.";
    QTest::newRow("three test columns") << text(portable) << absent << QVariantList{1, 2, 3} << QVariantList{}
                                        << "Количество выбранных тестовых колонок (3) не совпадает с числом "
                                           "параметров модели (2).";
    // Field 0 is the time label and not a measurement, so the smallest valid index is 1.
    QTest::newRow("test column 0") << text(portable) << absent << QVariantList{0, 2} << QVariantList{}
                                   << badParameters;
    // An index must be a whole number. Cutting 1.5 down to 1 would silently test another column
    // than the one requested.
    QTest::newRow("test column 1.5") << text(portable) << absent << QVariantList{1.5, 2} << QVariantList{}
                                     << badParameters;
    // The text "1" is refused and not converted, so callers have to pass numbers.
    QTest::newRow("test column as text")
        << text(portable) << absent << QVariantList{"1", 2} << QVariantList{} << badParameters;
    QTest::newRow("training column 0")
        << with(portable, "classifier_training_column_indexes", QJsonArray{0, 2}) << absent << two
        << QVariantList{} << badParameters;
    // The first weight of 1 is still valid, as the base settings use it too. The 1.5 beside it is
    // what fails.
    QTest::newRow("weight above 1") << with(portable, "weights", QJsonArray{1, 1.5}) << absent << two
                                    << QVariantList{} << badParameters;
    QTest::newRow("negative threshold") << with(portable, "deviation_limits", QJsonArray{1, -1}) << absent
                                        << two << QVariantList{} << badParameters;
    QTest::newRow("unknown threshold type")
        << with(portable, "deviation_limit_types", QJsonArray{"absolute", "relative"}) << absent << two
        << QVariantList{} << badParameters;
    QTest::newRow("negative range start") << with(portable, "classifier_training_range_start", -1) << absent
                                          << two << QVariantList{} << badModel;
    // The start of 50 lies past the end of 39 from the base settings. The test file is absent in
    // these rows, so their errors also prove that the settings are judged first.
    QTest::newRow("range end below start") << with(portable, "classifier_training_range_start", 50) << absent
                                           << two << QVariantList{} << badModel;
    QTest::newRow("zero coefficient")
        << with(portable, "class_limit_coef", 0) << absent << two << QVariantList{} << badModel;
    // The model holds one list for two parameters. Taking it as it is would leave the second
    // parameter without references.
    QTest::newRow("portable model with one list")
        << modelWith("training_data", QJsonArray{QJsonArray{1, 2}}) << test << two << QVariantList{}
        << "Сохранённая модель повреждена.";
    // The count says 41 while each list holds 40 values. The disagreement is reported with the
    // text for a range beyond the file.
    QTest::newRow("portable model of another count")
        << modelWith("sample_count", trainingRows + 1) << test << two << QVariantList{}
        << "Сохранённый диапазон выходит за пределы обучающего CSV.";
    // An older model reads its rows through these ranges, so an empty list leaves it with nothing
    // to train on.
    QTest::newRow("older model without ranges")
        << with(older, "classifier_training_ranges", QJsonArray{}) << test << two << QVariantList{}
        << "Выберите обучающие диапазоны.";
    // Rows count from 0 and the end is inclusive, so with 40 rows the last valid end is 39 and 40
    // is one too far.
    QTest::newRow("older model, range past its file")
        << with(older, "classifier_training_ranges",
                QJsonArray{QJsonObject{{"start", 0}, {"end", trainingRows}}})
        << test << two << QVariantList{} << "Диапазон выходит за пределы CSV.";
    QTest::newRow("no test file") << text(portable) << absent << two << QVariantList{}
                                  << "Тестовый CSV-файл недоступен.";
    // An existing path is not enough: a folder is answered like a missing file.
    QTest::newRow("test folder") << text(portable) << m_dir.path() << two << QVariantList{}
                                 << "Тестовый CSV-файл недоступен.";
    QTest::newRow("invalid test range")
        << text(portable) << test << two << QVariantList{QVariantMap{{"start", -1}, {"end", -1}}}
        << rangeError;
    // The file has rows 0 to 32, so an end of 33 is one past the last. The range is refused as a
    // whole and not shortened.
    QTest::newRow("test range past the file")
        << text(portable) << test << two << QVariantList{QVariantMap{{"start", 30}, {"end", 33}}}
        << "Диапазон выходит за пределы CSV.";
    // Each line has the fields 0 to 2. Column 3 passes the check of the settings and is found
    // missing when the file is read.
    QTest::newRow("test column past the fields") << text(portable) << test << QVariantList{1, 3}
                                                 << QVariantList{} << "Выбранная колонка отсутствует в CSV.";
    QTest::newRow("header only") << text(portable) << path("header.csv") << two << QVariantList{}
                                 << "Тестовый CSV не содержит пригодных строк данных.";
}

void TestClassifierTestComputation::checks()
{
    QFETCH(QString, settings);
    QFETCH(QString, csv);
    QFETCH(QVariantList, columns);
    QFETCH(QVariantList, ranges);
    QFETCH(QString, error);
    const Outcome outcome = run(settings, m_dir.path(), csv, columns, ranges);
    QCOMPARE(errorOf(outcome), error);
    QCOMPARE(outcome.reply.value("success").toBool(), error.isEmpty());
    // An empty range list selects the whole file, hence 33 rows. A refusal carries exactly
    // "success" and "error", with no partial result beside them.
    if (error.isEmpty())
        QCOMPARE(resultOf(outcome).value("sample_count").toInt(), 33);
    else
        QCOMPARE(outcome.reply.size(), 2);
}

// The batched run gives what one call of the same prepared test over all
// rows gives, and the summaries are the sums and maxima over the rows.
void TestClassifierTestComputation::batchedEqualsOneCall()
{
    const QString csv = path("wide.csv");
    csv_test::writeFile(m_dir, "wide.csv", csvOf(100, 5));
    // The ranges hold 38 and 40 rows, 78 together. In batches of 32 that makes 32, 32 and 14, with
    // the first batch edge at the 33rd selected row and the gap between the ranges inside the
    // second batch.
    const QVariantList ranges{QVariantMap{{"start", 3}, {"end", 40}},
                              QVariantMap{{"start", 60}, {"end", 99}}};
    // The columns are asked for in reverse, so a computation that sorted them would put the wrong
    // values under each parameter.
    const QVariantMap result = resultOf(run(text(portableSettings()), m_dir.path(), csv, {2, 1}, ranges));
    QCOMPARE(result.value("sample_count").toInt(), 78);

    // The comparison uses an engine of its own, so no state of the batched run can leak into the
    // expected values.
    QJSEngine engine;
    const QJSValue module = cls::loadAlgorithm(engine);
    QJsonObject options = baseSettings();
    const QJSValue prepared = module.property("prepareTest")
                                  .call({engine.toScriptValue(m_model.value("training_data").toArray()),
                                         engine.toScriptValue(options)});
    QVERIFY(!prepared.isError());
    const QVariantList values = result.value("parameter_values").toList();
    // The batch function is a member of the prepared test and needs it as its "this" object.
    // Offset 0 with all rows in one call gives sample indexes that already count from the start.
    const QJSValue whole =
        prepared.property("batch").callWithInstance(prepared, {engine.toScriptValue(values), 0});
    QVERIFY2(!whole.isError(), qPrintable(whole.toString()));
    const QVariantMap expected = whole.toVariant().toMap();

    // Per-row lists must join without a gap or an overlap and counts must add up. The values go
    // through QJsonValue so that nested lists are compared by content.
    for (const char* key : {"distances", "general_signals", "parameter_references", "parameter_deviations",
                            "parameter_signals", "parameter_anomaly_counts", "general_anomaly_count"})
        QCOMPARE(QJsonValue::fromVariant(result.value(key)), QJsonValue::fromVariant(expected.value(key)));
    QCOMPARE(result.value("parameter_max_deviations").toList().at(0).toDouble(),
             expected.value("parameter_max_deviations").toList().at(0).toDouble());
    // The limit belongs to the prepared model and not to the tested rows, so splitting the rows
    // must not change it.
    QCOMPARE(result.value("class_limit").toDouble(), prepared.property("class_limit").toNumber());
    QCOMPARE(result.value("anomaly_details").toList().size(),
             expected.value("anomaly_details").toList().size());
    QCOMPARE(result.value("problem_point_count").toInt(), expected.value("anomaly_details").toList().size());
    // Sample indexes of the details run on across batches.
    QCOMPARE(QJsonValue::fromVariant(result.value("anomaly_details")),
             QJsonValue::fromVariant(expected.value("anomaly_details")));
    // Without an anomaly the comparisons of details and counts would hold for empty lists too.
    // This makes sure the data produces some.
    QVERIFY(result.value("general_anomaly_count").toInt() > 0);

    // Columns in request order, source rows and labels of the selected rows.
    QVariantList rows, labels;
    // Rows 41 to 59 lie between the two ranges and must be missing. Positions in the result
    // therefore differ from CSV rows: position 38 is row 60.
    for (int r = 3; r <= 99; ++r)
        if (r <= 40 || r >= 60) {
            rows << r;
            labels << QStringLiteral("t%1").arg(r);
        }
    QCOMPARE(result.value("source_rows").toList(), rows);
    QCOMPARE(result.value("time_labels").toList(), labels);
    // The first selected row is 3, and the first requested column is 2: (3 * 12 + 2 * 13) % 23 =
    // 16, plus 5 gives 21.
    QCOMPARE(values.at(0).toList().at(0).toDouble(), double(((3 * 12 + 2 * 13) % 23) + 5));
    QCOMPARE(result.value("test_ranges").toList(), ranges);
    QCOMPARE(result.value("test_file").toString(), QFileInfo(csv).absoluteFilePath());
    QCOMPARE(result.value("test_source_modified_utc").toString(),
             QFileInfo(csv).lastModified().toUTC().toString(Qt::ISODateWithMs));
    QVERIFY(result.value("created_utc").toString().endsWith('Z'));
    QCOMPARE(result.value("algorithm_snapshot").toMap(),
             (QVariantMap{{"name", "paramClass"}, {"entrypoint", "batch"}, {"app_version", QString()}}));
    // The base settings contain neither flag, so these two lines fix the defaults: both are on
    // when not given.
    QCOMPARE(result.value("use_weights"), QVariant(true));
    QCOMPARE(result.value("use_general_threshold"), QVariant(true));
    QVERIFY(!result.contains("correlations"));
}

void TestClassifierTestComputation::progressOf33Rows()
{
    const Outcome outcome = run(text(portableSettings()), m_dir.path(), path("test.csv"), {1, 2});
    QVERIFY(outcome.reply.value("success").toBool());
    QList<int> values;
    for (const Report& report : outcome.reports)
        values << report.value;
    // A straight line from 8 to 95 over 33 rows gives 8 + 87 * 32 / 33 = 92.4 after the first
    // batch, which matches the reported 92. The last batch reaches 95.
    QCOMPARE(values, (QList<int>{1, 8, 92, 95}));
    QVERIFY(outcome.reports.at(0).text.isEmpty());
    QVERIFY(outcome.reports.at(1).text.isEmpty());
    bool ok = false;
    // toInt sets ok before the right side of && is evaluated, so the order matters: text that is
    // no number yields 0 and would pass the first half alone. The exact number is left open, as it
    // may vary between runs.
    QVERIFY(outcome.reports.at(2).text.toInt(&ok) >= 0 && ok);
    QCOMPARE(outcome.reports.at(3).text, QStringLiteral("0"));
}

// An older model reads its training rows from its file, selected ranges only.
void TestClassifierTestComputation::olderModelReadsItsTrainingFile()
{
    QJsonObject older = olderSettings();
    // Rows 0 to 9 and 20 to 39 are 30 of the 40. The gap shows whether the file reader really
    // skips unselected rows.
    const QJsonArray ranges{QJsonObject{{"start", 0}, {"end", 9}}, QJsonObject{{"start", 20}, {"end", 39}}};
    older.insert("classifier_training_ranges", ranges);
    QJsonObject portable = portableSettings();
    QVariantList data;
    const QJsonArray full = m_model.value("training_data").toArray();
    QJsonArray selected;
    // The same rows are cut out of the stored training data, which gives a portable model that
    // must behave like the older one reading its file.
    for (const QJsonValue& column : full) {
        QJsonArray kept;
        for (int r = 0; r < trainingRows; ++r)
            if (r <= 9 || r >= 20)
                kept.append(column.toArray().at(r));
        selected.append(kept);
    }
    QJsonObject model = m_model;
    model.insert("training_data", selected);
    // The count has to follow the shortened lists, because a count that disagrees with them is
    // refused as in the "portable model of another count" row.
    model.insert("sample_count", 30);
    portable.insert("classifier_model", model);
    const QVariantMap fromFile = resultOf(run(text(older), m_dir.path(), path("test.csv"), {1, 2}));
    const QVariantMap fromModel = resultOf(run(text(portable), m_dir.path(), path("test.csv"), {1, 2}));
    // Two failed runs would both give empty maps and compare as equal, so at least one result must
    // be there.
    QVERIFY(!fromFile.isEmpty());
    QCOMPARE(QJsonValue::fromVariant(fromFile.value("distances")),
             QJsonValue::fromVariant(fromModel.value("distances")));
    QCOMPARE(fromFile.value("class_limit").toDouble(), fromModel.value("class_limit").toDouble());
}

void TestClassifierTestComputation::correlations_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    // The row without a key is the counterpart: none of the four settings is present, and the
    // result must have no "correlations" member.
    QTest::newRow("none") << QString() << QJsonValue();
    QTest::newRow("param1_forPCC") << "param1_forPCC" << QJsonValue(2);
    QTest::newRow("most_corr") << "most_corr" << QJsonValue(1);
    QTest::newRow("window_size") << "window_size" << QJsonValue(5);
    QTest::newRow("step") << "step" << QJsonValue(2);
}

void TestClassifierTestComputation::correlations()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject settings = portableSettings();
    if (!key.isEmpty())
        settings.insert(key, value);
    const QVariantMap result = resultOf(run(text(settings), m_dir.path(), path("test.csv"), {1, 2}));
    // Each of the four keys is enough on its own to request correlations, and the ones left out
    // take defaults.
    QCOMPARE(result.contains("correlations"), !key.isEmpty());
    if (!key.isEmpty()) {
        const QVariantMap correlations = result.value("correlations").toMap();
        // The setting comes back under its own name, which shows that the value reached the
        // calculation and was not replaced by a default.
        QCOMPARE(correlations.value(key).toInt(), value.toInt());
        // The list has one entry for each of the two parameters.
        QCOMPARE(correlations.value("parameter_distance").toList().size(), 2);
    }
}

void TestClassifierTestComputation::answerChecks_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    const QString structure = "Алгоритм вернул некорректную структуру результатов.";
    // Text thrown by the module is kept and prefixed with the stage that failed. Preparation,
    // batch and correlations each have their own prefix, so the message tells where the run
    // stopped.
    QTest::newRow("prepare throws") << "prepare throws"
                                    << "Ошибка подготовки модели для проверки: Error: нет модели";
    QTest::newRow("prepared class limit as text") << "prepared class limit"
                                                  << "Алгоритм вернул некорректный порог класса.";
    QTest::newRow("batch throws") << "batch throws"
                                  << "Ошибка проверки модели: Error: пакет сломан";
    QTest::newRow("sample count") << "sample count"
                                  << "Алгоритм вернул неполный пакет результатов.";
    QTest::newRow("batch class limit") << "batch class limit"
                                       << "Алгоритм вернул некорректный результат проверки.";
    QTest::newRow("short distances") << "short distances" << structure;
    QTest::newRow("missing general signals") << "missing general signals" << structure;
    QTest::newRow("one parameter list too few") << "one parameter list too few" << structure;
    QTest::newRow("counts too few") << "counts too few" << structure;
    // Counts must be whole numbers. A fraction is refused along with text, before it can enter the
    // sums.
    QTest::newRow("fractional count") << "fractional count" << structure;
    QTest::newRow("general count text") << "general count text" << structure;
    QTest::newRow("details not a list") << "details not a list" << structure;
    // Here the number of lists is right but one of them is too short for the batch, which has a
    // message of its own.
    QTest::newRow("short parameter row") << "short parameter row"
                                         << "Алгоритм вернул неполные данные параметров.";
    QTest::newRow("correlations throw") << "correlations throw"
                                        << "Ошибка расчёта корреляций: Error: нет корреляций";
}

void TestClassifierTestComputation::answerChecks()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    QJsonObject settings = portableSettings();
    // The fault name travels inside the settings, which is how the module learns what to answer
    // wrongly.
    settings.insert("fault", fault);
    // Any correlation key would do. Without one the correlation stage is skipped and the
    // "correlations throw" row would succeed.
    settings.insert("step", 1);
    const Outcome outcome = run(text(settings), m_dir.path(), path("test.csv"), {1, 2}, {}, faultsModule);
    // Comparing the whole reply proves that nothing computed before the fault is handed out.
    QCOMPARE(outcome.reply, (QVariantMap{{"success", false}, {"error", error}}));
}

// Sums, maxima and details over the batches of 33 rows (offsets 0 and 32).
void TestClassifierTestComputation::accumulation_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<double>("first");
    // The two columns are the expected maxima of the two parameters. NaN in a row means that no
    // valid maximum is expected.
    QTest::addColumn<double>("second");
    QTest::newRow("right") << "" << 32.0 << 33.0;
    // One infinite maximum spoils that parameter for the whole run, although its first batch was
    // fine. The other parameter keeps its 32.
    QTest::newRow("infinite maximum in the second batch") << "infinite maximum once" << 32.0 << qQNaN();
    // The reverse order: a maximum missing at the start is not repaired by a valid one in the
    // second batch.
    QTest::newRow("missing maximum in the first batch") << "null maximum once" << qQNaN() << 33.0;
}

void TestClassifierTestComputation::accumulation()
{
    QFETCH(QString, fault);
    QFETCH(double, first);
    QFETCH(double, second);
    QJsonObject settings = portableSettings();
    settings.insert("fault", fault);
    // A correlation key again, so that the "correlations" member checked at the end is produced.
    settings.insert("window_size", 3);
    const Outcome outcome = run(text(settings), m_dir.path(), path("test.csv"), {1, 2}, {}, faultsModule);
    const QVariantMap result = resultOf(outcome);
    const QVariantList maxima = result.value("parameter_max_deviations").toList();
    QCOMPARE(maxima.size(), 2);
    // NaN is not equal to itself, so whether a value is NaN is compared first, and numbers are
    // compared only where one is expected.
    QCOMPARE(std::isnan(maxima.at(0).toDouble()), std::isnan(first));
    QCOMPARE(std::isnan(maxima.at(1).toDouble()), std::isnan(second));
    if (!std::isnan(first))
        QCOMPARE(maxima.at(0).toDouble(), first);
    if (!std::isnan(second))
        QCOMPARE(maxima.at(1).toDouble(), second);
    // These are totals over two batches. Keeping just the last batch's counts would give smaller
    // numbers.
    QCOMPARE(result.value("parameter_anomaly_counts").toList(), (QVariantList{2, 2}));
    QCOMPARE(result.value("general_anomaly_count").toInt(), 4);
    // Each batch contributes one detail, at its own first row. Index 32 in the second shows that
    // the batch offset was passed on, and the order shows that details are appended.
    QCOMPARE(result.value("anomaly_details").toList(),
             (QVariantList{QVariantMap{{"sample_index", 0}}, QVariantMap{{"sample_index", 32}}}));
    QCOMPARE(result.value("problem_point_count").toInt(), 2);
    QCOMPARE(result.value("class_limit").toDouble(), 0.75);
    QCOMPARE(result.value("distances").toList(), result.value("parameter_values").toList().at(0).toList());
    // The module answers with the sizes it was given: two parameters and all 33 rows. Correlations
    // therefore run once over the joined data and not per batch.
    QCOMPARE(result.value("correlations").toMap(),
             (QVariantMap{{"parameters", 2}, {"samples", 33}, {"rows", 33}, {"deviations", 2}}));
}

void TestClassifierTestComputation::cancellation_data()
{
    QTest::addColumn<int>("afterReports");
    // The number is the count of reports after which cancellation is requested. With 0 the
    // condition holds from the first query, before any report was sent.
    QTest::newRow("before the training data") << 0;
    QTest::newRow("before the batches") << 2;
    // The third report follows the first of the two batches, so the second must not be started.
    QTest::newRow("between batches") << 3;
    QTest::newRow("before the correlations") << 4;
}

void TestClassifierTestComputation::cancellation()
{
    QFETCH(int, afterReports);
    QJsonObject settings = portableSettings();
    // This requests correlations, so that the run still has a stage to stop before once the fourth
    // report was sent.
    settings.insert("step", 1);
    const Outcome outcome = run(text(settings), m_dir.path(), path("test.csv"), {1, 2}, {}, {},
                                [=](const QList<Report>& reports) { return reports.size() >= afterReports; });
    // A cancelled run is answered like a refusal, with its own text and without the rows already
    // computed.
    QCOMPARE(outcome.reply, (QVariantMap{{"success", false}, {"error", "Проверка отменена."}}));
    // No report may follow the request. One more would mean that a stage began after the
    // cancellation.
    QCOMPARE(outcome.reports.size(), afterReports);
}

// The computation needs no windows, so the test runs on a core application alone. The moc include
// below belongs to the class declared in this source file.
QTEST_GUILESS_MAIN(TestClassifierTestComputation)
#include "tst_classifier_test_computation.moc"
