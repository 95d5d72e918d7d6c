// Per-record classification: every refusal and the stored members, the
// record plots, the CSV test's plot descriptors and the WAV script guard.
#include "record_fixture.h"
#include "vovezero/classifier/point_options.h"
#include "vovezero/classifier/record_classification.h"

#include <QTest>

using namespace classifier_test;
using namespace vovezero::classifier;

namespace {

// The base comes in by value, so the fixture stays as it was. A change replaces a top-level member
// whole: giving "classifier_model" drops every member of the old model that the new text does not
// repeat.
QJsonObject merged(QJsonObject base, const QJsonObject& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // JSON null serves as the removal mark here, so this helper cannot store a null. The rows
        // use that to test absent keys, for example {"script": null} for a context without a
        // script.
        if (it.value().isNull())
            base.remove(it.key());
        else
            base.insert(it.key(), it.value());
    }
    return base;
}

QVariantMap map(const char* text)
{
    return jsonObject(text).toVariantMap();
}

} // namespace

class TestClassifierRecord : public QObject
{
    Q_OBJECT

private slots:
    // Changes to the fixture's options and context (null removes a key); an
    // empty error means the record is stored.
    void appendResult_data();
    void appendResult();
    void disabledChangesNothing();
    void missingContextMembersLeaveKeysOut();
    void appendPlots();
    void resultPlotCounts_data();
    void resultPlotCounts();
    void resultPlotMembers();
    void recordScriptError_data();
    void recordScriptError();
    void builderScriptResults_data();
    void builderScriptResults();
    void unknownResultPaths_data();
    void unknownResultPaths();
};

// The bodies stand outside the class and the JSON texts outside the test
// macros: moc misreads raw strings there.

void TestClassifierRecord::appendResult_data()
{
    // The values streamed into each row must follow these columns in order and type, since QFETCH
    // looks them up by name and exact type. Qt Test turns a plain character literal into a
    // QString, which is why "" fits the last column.
    QTest::addColumn<QJsonObject>("options");
    QTest::addColumn<QJsonObject>("result");
    QTest::addColumn<QJsonObject>("context");
    QTest::addColumn<QString>("error");

    const QJsonObject options = recordOptions();
    const QJsonObject result = recordResult();
    const QJsonObject context = recordContext();
    const QString notOurs = QStringLiteral("Запись не принадлежит настроенной точке классификатора.");
    const QString noModel = QStringLiteral("Error: Создайте переносимую модель классификатора заново.");

    QTest::newRow("success") << options << result << context << "";
    // The options name a foreign point, as in the "foreign point" row below. The empty context
    // alone makes the difference: with nothing to compare, the result is stored.
    QTest::newRow("empty context skips the ownership checks")
        << merged(options, jsonObject(R"({"classifier_point_uuid": "7c9e6679-7425-40de-944b-e07fc1f90ae7"})"))
        << result << QJsonObject() << "";
    // The context names a script the options do not know. An empty setting means no restriction,
    // whereas a non-empty one must match, as the "other script" row shows.
    QTest::newRow("empty classifier_script accepts any script")
        << merged(options, jsonObject(R"({"classifier_script": ""})")) << result
        << merged(context, jsonObject(R"({"script": "other.js"})")) << "";
    // Braces and upper-case digits are another spelling of the same UUID value. Comparing texts
    // would tie a record to the way its sender happens to write the identifier.
    QTest::newRow("point UUID compared as a value")
        << options << result
        << merged(context, jsonObject(R"({"pointUUID": "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"})")) << "";
    // The classifier is switched off and the record is refused all the same, so this check must
    // come before the one that lets disabled points pass. The input already carries a
    // "__classifier", which the refusal has to replace.
    QTest::newRow("shared-csv result")
        << merged(options, jsonObject(R"({"classifier_enabled": false})"))
        << merged(result,
                  jsonObject(R"({"__classifier": {"success": true, "calculation_source": "shared-csv"}})"))
        << context
        << "Расчёт CSV нельзя сохранить как классификацию WAV-записи. Назначьте точке скрипт расчёта "
           "параметров сигнала.";
    // Here too the refusal outranks the disabled classifier. The configured text is handed on word
    // for word as the error.
    QTest::newRow("configuration error")
        << merged(options,
                  jsonObject(
                      R"({"classifier_configuration_error": "Настройки классификатора точки повреждены.",
                                          "classifier_enabled": false})"))
        << result << context << "Настройки классификатора точки повреждены.";
    QTest::newRow("other script")
        << options << result << merged(context, jsonObject(R"({"script": "peak.js"})"))
        << "Для модели настроен другой диагностический скрипт. Выберите его или обновите сопоставление "
           "параметров точки.";
    // When the options name a script, a context without one counts as a mismatch and gives the
    // same text as a wrong script.
    QTest::newRow("context without script")
        << options << result << merged(context, jsonObject(R"({"script": null})"))
        << "Для модели настроен другой диагностический скрипт. Выберите его "
           "или обновите сопоставление параметров точки.";
    QTest::newRow("foreign point")
        << merged(options, jsonObject(R"({"classifier_point_uuid": "7c9e6679-7425-40de-944b-e07fc1f90ae7"})"))
        << result << context << notOurs;
    // Text that is no UUID is refused even though the point itself matches. It shares its message
    // with a foreign point and with a missing point UUID.
    QTest::newRow("bad record UUID") << options << result
                                     << merged(context, jsonObject(R"({"recordUUID": "r-1"})")) << notOurs;
    QTest::newRow("no point UUID in the context")
        << options << result << merged(context, jsonObject(R"({"pointUUID": null})")) << notOurs;
    // The "Error: " prefix is what a JavaScript Error gives when turned into text. The refusals
    // above carry plain messages without it.
    QTest::newRow("no model") << merged(options, jsonObject(R"({"classifier_model": null})")) << result
                              << context << noModel;
    // Training data alone is not enough: a model of version 1 is refused for records even with
    // both lists present. The CSV test computation, by contrast, accepts such a model through its
    // training file.
    QTest::newRow("model of another version")
        << merged(options,
                  jsonObject(
                      R"({"classifier_model": {"version": 1, "training_data": [[0, 4, 8], [10, 20, 30]]}})"))
        << result << context << noModel;
    // The replacement result has rms but no levels object. The error names the full path that was
    // looked up, so the user can see which mapping failed.
    QTest::newRow("missing diagnostic value") << options << jsonObject(R"({"rms": 5})") << context
                                              << "Error: В диагностике нет параметра: /levels/peak";
}

void TestClassifierRecord::appendResult()
{
    QFETCH(QJsonObject, options);
    QFETCH(QJsonObject, result);
    QFETCH(QJsonObject, context);
    QFETCH(QString, error);

    // The function edits the record in place, so it works on a copy and the row's input stays
    // available for the comparison below.
    QJsonObject record = result;
    QString message;
    // The namespace must be spelled out: inside the class, the test slot of the same name hides
    // the function that the using directive brings in.
    const bool stored = vovezero::classifier::appendResult(options, record, message, context);
    // The text is compared before the flag, so a failing row prints the message it got. Together
    // the two lines fix the rule that true goes with an empty message and false with a filled one.
    QCOMPARE(message, error);
    QCOMPARE(stored, error.isEmpty());
    // Only "__classifier" changes.
    QJsonObject rest = record;
    rest.remove("__classifier");
    QJsonObject before = result;
    // The key is taken out of the input as well, because the "shared-csv result" row brings its
    // own classification.
    before.remove("__classifier");
    QCOMPARE(rest, before);

    const QJsonObject classification = record.value("__classifier").toObject();
    if (!stored) {
        // The whole object is compared, so a refusal leaves exactly these two members. A
        // calculation source left over from an earlier classification would fail here.
        QCOMPARE(classification, (QJsonObject{{"success", false}, {"error", error}}));
        return;
    }
    QCOMPARE(classification.value("success"), QJsonValue(true));
    QCOMPARE(classification.value("calculation_source").toString(), QStringLiteral("record-diagnostic"));
    // The fingerprint is taken from this row's own options, not from the unchanged fixture, so
    // rows with altered settings expect a different text.
    QCOMPARE(classification.value("configuration_hash").toString(), configurationFingerprint(options));
    QCOMPARE(classification.value("model_created_utc").toString(),
             QStringLiteral("2026-02-01T08:00:00.000Z"));
    // rms 5 against the reference 4: 25 % above the 10 % limit.
    QCOMPARE(classification.value("value").toInt(), 1);
    const QJsonObject rms = classification.value("parameters").toArray().at(0).toObject();
    QCOMPARE(rms.value("deviation").toDouble(), 25.0);
    QCOMPARE(rms.value("exceeded"), QJsonValue(true));
    // For the row with an empty context both sides are undefined and therefore equal, so this loop
    // also proves that no such key is invented. In the other stored rows the value is copied from
    // the context as it was spelled, braces included.
    for (const char* key : {"point_uuid", "record_uuid", "script"}) {
        static const QHash<QString, QString> source{
            {"point_uuid", "pointUUID"}, {"record_uuid", "recordUUID"}, {"script", "script"}};
        QCOMPARE(classification.value(key), context.value(source.value(key)));
    }
    // The file name comes from the context's "recordOptions", so an empty context must leave the
    // key out instead of storing an empty name.
    QCOMPARE(classification.contains("record_file"), !context.isEmpty());
    if (!context.isEmpty())
        QCOMPARE(classification.value("record_file").toString(), QStringLiteral("r-0001.wav"));
}

void TestClassifierRecord::disabledChangesNothing()
{
    // Only a JSON true switches the classifier on: false, a missing key and the text "true" all
    // count as off.
    for (const char* change : {R"({"classifier_enabled": false})", R"({"classifier_enabled": null})",
                               R"({"classifier_enabled": "true"})"}) {
        QJsonObject record = recordResult();
        QString message;
        // Being disabled is reported as success with no message and no "__classifier" member. A
        // caller therefore cannot take true as proof that a classification was stored.
        QVERIFY(vovezero::classifier::appendResult(merged(recordOptions(), jsonObject(change)), record,
                                                   message, recordContext()));
        QCOMPARE(record, recordResult());
        QVERIFY(message.isEmpty());
    }
}

void TestClassifierRecord::missingContextMembersLeaveKeysOut()
{
    QJsonObject options = recordOptions();
    // The setting has to go together with the context's script. With the setting left in place,
    // the missing script would be refused as in the "context without script" row.
    options.remove("classifier_script");
    QJsonObject context = recordContext();
    context.remove("script");
    context.remove("recordOptions");
    QJsonObject record = recordResult();
    QString message;
    QVERIFY2(vovezero::classifier::appendResult(options, record, message, context), qPrintable(message));
    const QJsonObject classification = record.value("__classifier").toObject();
    // An absent source must leave the key out, not store null or an empty text. The point UUID is
    // still in the context and so is still recorded.
    QVERIFY(!classification.contains("script"));
    QVERIFY(!classification.contains("record_file"));
    QVERIFY(classification.contains("point_uuid"));
}

void TestClassifierRecord::appendPlots()
{
    QJsonObject record = recordResult();
    QString message;
    QVERIFY(vovezero::classifier::appendResult(recordOptions(), record, message, recordContext()));
    // The state starts with one plot and an unrelated member, to show that plots are added behind
    // the existing ones and the rest is kept.
    QJsonObject state = jsonObject(R"({"plots": [{"title": "Спектр"}], "other": 1})");
    vovezero::classifier::appendPlots(record, state);
    const QJsonArray plots = state.value("plots").toArray();
    // One plot was there already, one shows the distance and two show the parameters rms and peak,
    // four in all. The new ones therefore start at index 1, and peak is at index 3.
    QCOMPARE(plots.size(), 1 + 1 + 2);
    QCOMPARE(state.value("other").toInt(), 1);
    const QJsonObject classification = record.value("__classifier").toObject();
    // The series has two points whose index is the x value: the class limit at 0 and the measured
    // distance at 1. Swapping them would contradict the axis title.
    QCOMPARE(plots.at(1).toObject(),
             (QJsonObject{{"title", "Классификатор: расстояние и граница класса"},
                          {"xAxisTitle", "0 – граница класса, 1 – измерение"},
                          {"yAxisTitle", "Нормированное расстояние"},
                          {"series", QJsonArray{QJsonObject{
                                         {"name", "Расстояние"},
                                         {"data", QJsonArray{classification.value("class_limit"),
                                                             classification.value("distance")}}}}}}));
    // Parameter plots use the same two-point form, with the nearest reference first and the
    // measurement second. For peak both are 20, so the line is flat.
    QCOMPARE(plots.at(3).toObject(),
             jsonObject(
                 R"({"title": "Классификатор: peak", "xAxisTitle": "0 – ближайший эталон, 1 – измерение",
                 "yAxisTitle": "peak", "series": [{"name": "peak", "data": [20, 20]}]})"));

    // No plots after a failure, for a CSV classification, or without one.
    QJsonObject failed = recordResult();
    // Despite its name this is a change to the options: it removes the model so that the
    // classification fails.
    const QJsonObject expected1 = jsonObject(R"({"classifier_model": null})");
    QVERIFY(!vovezero::classifier::appendResult(merged(recordOptions(), expected1), failed, message,
                                                recordContext()));
    QJsonObject shared = recordResult();
    // This copy of a successful classification differs in its source alone, which shows that the
    // source by itself is enough to suppress the plots.
    shared.insert("__classifier",
                  merged(classification, jsonObject(R"({"calculation_source": "shared-csv"})")));
    for (const QJsonObject& none : {failed, shared, recordResult()}) {
        QJsonObject untouched = jsonObject(R"({"plots": [{"title": "Спектр"}]})");
        vovezero::classifier::appendPlots(none, untouched);
        QCOMPARE(untouched.value("plots").toArray().size(), 1);
    }
    // A state without plots gets the list.
    QJsonObject empty;
    // With no "plots" key the list is created: one distance plot and two parameter plots make
    // three.
    vovezero::classifier::appendPlots(record, empty);
    QCOMPARE(empty.value("plots").toArray().size(), 3);
}

void TestClassifierRecord::resultPlotCounts_data()
{
    QTest::addColumn<QVariantMap>("result");
    QTest::addColumn<int>("count");
    // This is a fragment without outer braces. Each row adds the braces and its own further
    // members, so the two parameters are the same throughout.
    const char* two =
        R"("parameters": [{"parameterName": "rms", "limitType": "percent", "limitText": "10"},
                                        {"parameterName": "peak", "limitType": "absolute", "limitText": "0,5"}])";
    // One distance plot, then a value plot and a deviation plot for each of the two parameters: 1
    // + 2 * 2 = 5.
    QTest::newRow("no correlations") << map((QByteArray("{") + two + "}").constData()) << 1 + 2 * 2;
    // An empty window list counts as no correlations. The object's mere presence must not add
    // plots that would have no points.
    QTest::newRow("correlations without windows")
        << map((QByteArray("{") + two + R"(, "correlations": {"window_rows": []}})").constData())
        << 1 + 2 * 2;
    // Windows add a third plot per parameter and one counter plot: 2 + 3 * 2 = 8. The flag is
    // absent here, so a missing "use_general_threshold" means on.
    QTest::newRow("windows, general threshold on")
        << map((QByteArray("{") + two + R"(, "correlations": {"window_rows": [0, 3]}})").constData())
        << 2 + 3 * 2;
    // Switching the flag off removes the counter plot alone, which leaves 1 + 3 * 2 = 7.
    QTest::newRow("windows, general threshold off")
        << map((QByteArray("{") + two +
                R"(, "use_general_threshold": false, "correlations": {"window_rows": [0, 3]}})")
                   .constData())
        << 1 + 3 * 2;
    // The distance plot does not depend on any member of the result, so even an empty map yields
    // one descriptor.
    QTest::newRow("empty result") << QVariantMap() << 1;
}

void TestClassifierRecord::resultPlotCounts()
{
    QFETCH(QVariantMap, result);
    QFETCH(int, count);
    QCOMPARE(resultPlots(result).size(), count);
}

void TestClassifierRecord::resultPlotMembers()
{
    // The first limit uses a decimal comma and the second is not a number, which covers both
    // outcomes of reading the limit text.
    const QVariantMap result = map(R"({"class_limit": 0.75, "use_general_threshold": false,
        "parameters": [{"parameterName": "rms", "limitType": "percent", "limitText": "12,5"},
                       {"parameterName": "peak", "limitType": "absolute", "limitText": "x"}],
        "correlations": {"window_rows": [4]}})");
    const QVariantList plots = resultPlots(result);
    QCOMPARE(plots.size(), 1 + 3 * 2);
    // A series names the result list it draws, or has an empty "result_field" and a "constant" for
    // a level line. With the general threshold off, the limit and the general signal stay in the
    // list but start hidden.
    const QVariantMap expected2 = map(R"({"name": "Классификация по расстоянию",
        "title": "Классификация по расстоянию", "xAxisTitle": "Строка CSV", "yAxisTitle": "Расстояние",
        "series": [
          {"name": "Расстояние до центра модели", "result_field": "distances", "color": "#5e35b1", "visible": true},
          {"name": "Граница класса", "result_field": "", "color": "#d32f2f", "constant": 0.75, "visible": false},
          {"name": "Общий сигнал отклонения", "result_field": "general_signals", "color": "#ef6c00",
           "visible": false}]})");
    QCOMPARE(plots.at(0).toMap(), expected2);
    // Titles count parameters from 1, while "parameter_index" counts from 0 because it selects a
    // list inside the result. Here "[1]" goes with index 0.
    const QVariantMap expected3 = map(R"({"name": "[1] rms", "title": "[1] rms", "xAxisTitle": "Строка CSV",
        "yAxisTitle": "rms", "series": [
          {"name": "Измерение: rms", "result_field": "parameter_values", "color": "#5e35b1",
           "parameter_index": 0, "visible": true},
          {"name": "Ближайший эталон: rms", "result_field": "parameter_references", "color": "#00897b",
           "parameter_index": 0, "visible": true}]})");
    QCOMPARE(plots.at(1).toMap(), expected3);
    const QVariantMap expected4 = map(R"({"name": "[1] rms – отклонение", "title": "[1] rms – отклонение",
        "xAxisTitle": "Строка CSV", "yAxisTitle": "%", "series": [
          {"name": "Отклонение", "result_field": "parameter_deviations", "color": "#5e35b1",
           "parameter_index": 0, "visible": true},
          {"name": "Допустимое отклонение", "result_field": "", "color": "#d32f2f", "constant": 12.5,
           "visible": true},
          {"name": "Сигнал превышения (0/1\u0029", "result_field": "parameter_signals", "color": "#ef6c00",
           "parameter_index": 0, "visible": true
}]
})");
    QCOMPARE(plots.at(2).toMap(), expected4);
    // Window series are shorter than row series, so each carries an "x_field" that places its
    // points at the CSV rows of the windows.
    const QVariantMap expected5 = map(R"({"name": "[1] rms – корреляции", "title": "[1] rms – корреляции",
        "xAxisTitle": "Строка CSV", "yAxisTitle": "PCC", "series": [
          {"name": "С общей классификацией", "result_field": "correlations.window_parameter_distance",
           "color": "#5e35b1", "parameter_index": 0, "visible": true, "x_field": "correlations.window_rows"},
          {"name": "С выбранным параметром", "result_field": "correlations.window_selected_parameter",
           "color": "#00897b", "parameter_index": 0, "visible": true, "x_field": "correlations.window_rows"},
          {"name": "Отклонение и общая классификация", "result_field": "correlations.window_deviation_distance",
           "color": "#ef6c00", "parameter_index": 0, "visible": true, "x_field": "correlations.window_rows"}]})");
    QCOMPARE(plots.at(3).toMap(), expected5);
    // An absolute limit is in the parameter's units; a limit that is no number leaves the line's constant
    // out.
    const QVariantMap peakDeviation = plots.at(5).toMap();
    QCOMPARE(peakDeviation.value("name").toString(), QStringLiteral("[2] peak – отклонение"));
    QCOMPARE(peakDeviation.value("yAxisTitle").toString(), QStringLiteral("peak"));
    QVERIFY(!peakDeviation.value("series").toList().at(1).toMap().contains("constant"));
    QCOMPARE(plots.at(6).toMap().value("series").toList().at(2).toMap().value("parameter_index").toInt(), 1);

    // Without a class limit the line has no constant; with the threshold
    // on, the counter plot closes the list.
    const QVariantList on = resultPlots(map(R"({"parameters": [], "correlations": {"window_rows": [4]}})"));
    QCOMPARE(on.size(), 2);
    QVERIFY(!on.at(0).toMap().value("series").toList().at(1).toMap().contains("constant"));
    const QVariantMap expected6 = map(R"({"name": "Счётчик общей сигнализации по окнам",
        "title": "Счётчик общей сигнализации по окнам", "xAxisTitle": "Строка CSV", "yAxisTitle": "Счётчик",
        "series": [{"name": "Счётчик отклонений", "result_field": "correlations.window_general_signals",
                    "color": "#ef6c00", "visible": true, "x_field": "correlations.window_rows"}]})");
    QCOMPARE(on.at(1).toMap(), expected6);
}

void TestClassifierRecord::recordScriptError_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("refused");
    // All three names occur here. That combination marks the script as a CSV classifier, whether
    // or not the point's classifier is enabled.
    const QString csvClassifier = "var x_learn_arr = []; var x_test_deviation_arr = []; calcDeviations();";
    QTest::newRow("CSV classifier, disabled") << csvClassifier << false << true;
    QTest::newRow("CSV classifier, enabled") << csvClassifier << true << true;
    // One of the three names is missing, and two are not enough for a refusal.
    QTest::newRow("two of the three names") << "x_learn_arr; calcDeviations" << true << false;
    QTest::newRow("names in other case")
        << "X_LEARN_ARR x_test_deviation_arr calcDeviations" << false << false;
    // Spaces and a line break around the dots and before the bracket are legal JavaScript, so the
    // search must allow for them. This sign counts only while the classifier is enabled, as the
    // next row shows.
    QTest::newRow("CSV reader call") << "var t = kvr . io\n.from_csv  (path);" << true << true;
    QTest::newRow("CSV reader call, disabled") << "var t = kvr.io.from_csv(path);" << false << false;
    // The name without an opening bracket is no call. A script that merely mentions the reader in
    // a comment must stay usable.
    QTest::newRow("CSV reader mentioned, not called") << "// kvr.io.from_csv is not used" << true << false;
    QTest::newRow("CSV reader in other case") << "KVR.io.from_csv(p)" << true << false;
    QTest::newRow("test file key") << "kvr.options.name_file_testData" << true << true;
    QTest::newRow("shared-csv, enabled") << "r.calculation_source = 'shared-csv'" << true << true;
    QTest::newRow("shared-csv, disabled") << "r.calculation_source = 'shared-csv'" << false << false;
    QTest::newRow("diagnostic script") << "function diagnose() { kvr.results = {rms: 1}; }" << true << false;
}

void TestClassifierRecord::recordScriptError()
{
    QFETCH(QString, script);
    QFETCH(bool, enabled);
    QFETCH(bool, refused);
    // An empty text means the script is accepted. Every refusal uses the same wording, whichever
    // sign triggered it.
    QCOMPARE(vovezero::classifier::recordScriptError(script, enabled),
             refused
                 ? QStringLiteral("Этот скрипт классифицирует CSV, а не WAV-запись. Используйте проверку CSV "
                                  "во вкладке «Тестирование», а точке назначьте скрипт расчёта параметров "
                                  "сигнала.")
                 : QString());
}

namespace {

// The results part of a builder script: the model comment, the results
// object with the point label and one entry per name (JSON string texts).
QString builderScript(const QStringList& entries, const QString& extra = {})
{
    QString text = QStringLiteral("\"use strict\";\n\n/* KVRD_BUILDER_MODEL\n{\"schemaVersion\": 8, "
                                  "\"blocks\": []}\nKVRD_BUILDER_MODEL_END */\n\n"
                                  "function diagnose() {\n    let diagnosticResults = {\n"
                                  "        \"Метка точки\": currentPointName()\n    };\n");
    // Each entry is put between the brackets as it stands, so it must already be a quoted and
    // escaped JSON string such as "\"rms\"".
    for (const QString& entry : entries)
        text += QStringLiteral("    diagnosticResults[%1] = {\n        value: block_1.value,\n"
                               "        comment: \"\"\n    };\n")
                    .arg(entry);
    // The extra text lands inside diagnose(), after the entries and before the final assignment,
    // where a user's own edit could change the results.
    return text + extra +
           QStringLiteral("    kvr.results = diagnosticResults;\n    kvr.diagnostic.stop();\n}\n");
}

} // namespace

void TestClassifierRecord::builderScriptResults_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QStringList>("names");
    // Names come back unescaped, in order of first appearance and without repeats: three entries
    // give two names.
    QTest::newRow("builder script") << builderScript({"\"rms\"", "\"Пик \\\"A\\\"\"", "\"rms\""}) << true
                                    << QStringList{"rms", "Пик \"A\""};
    // True with an empty list means the script is understood and has no results. That differs from
    // false, where nothing can be said about them. The point label does not count as a result.
    QTest::newRow("no results but the label") << builderScript({}) << true << QStringList{};
    // Taking away just the opening marker is enough to make the script unknown, although its
    // entries are still in the usual form.
    QTest::newRow("no builder model")
        << builderScript({"\"rms\""}).remove(QStringLiteral("/* KVRD_BUILDER_MODEL")) << false
        << QStringList{};
    // A name added in another form would be missing from the list, so the function gives up on the
    // whole script and does not return "rms" alone.
    QTest::newRow("an entry added another way")
        << builderScript({"\"rms\""}, "    diagnosticResults.peak = {value: 1};\n") << false << QStringList{};
    QTest::newRow("results assigned again")
        << builderScript({"\"rms\""}, "    kvr.results = {peak: 1};\n") << false << QStringList{};
    QTest::newRow("hand-written script")
        << QStringLiteral("function diagnose() { kvr.results = {rms: 1, spectrum: [1, 2]}; }") << false
        << QStringList{};
}

void TestClassifierRecord::builderScriptResults()
{
    QFETCH(QString, script);
    QFETCH(bool, known);
    QFETCH(QStringList, names);
    // The list starts filled to prove that the function clears it, also when it returns false.
    QStringList found{QStringLiteral("stale")};
    QCOMPARE(vovezero::classifier::builderScriptResults(script, found), known);
    QCOMPARE(found, names);
}

void TestClassifierRecord::unknownResultPaths_data()
{
    QTest::addColumn<QVariantList>("paths");
    QTest::addColumn<QStringList>("unknown");
    // "a/b" contains a slash but does not start with one, so it is taken as a whole name and not
    // as a path.
    QTest::newRow("names") << QVariantList{"rms", "a/b"} << QStringList{};
    // In a JSON pointer ~1 stands for a slash and ~0 for a tilde, so "/a~1b/value" leads to the
    // result "a/b" and "/~0x" to "~x".
    QTest::newRow("pointers") << QVariantList{"/rms/value", "/rms", "/a~1b/value", "/~0x"} << QStringList{};
    // Repeats are judged by the text as given: the second "Пик" is dropped, yet "/Пик/value" is
    // listed on its own although it leads to the same missing result.
    QTest::newRow("missing, each once") << QVariantList{"Пик", "rms", "Эксцесс", "Пик", "/Пик/value"}
                                        << QStringList{"Пик", "Эксцесс", "/Пик/value"};
    // Nothing is trimmed or repaired. " rms" keeps its space, and "/rms~1value" is the single name
    // "rms/value", not the value of rms. The point label is unknown here too.
    QTest::newRow("as given") << QVariantList{" rms", "/rms~1value", "/", "Метка точки"}
                              << QStringList{" rms", "/rms~1value", "/", "Метка точки"};
}

void TestClassifierRecord::unknownResultPaths()
{
    QFETCH(QVariantList, paths);
    QFETCH(QStringList, unknown);
    QCOMPARE(vovezero::classifier::unknownResultPaths(paths, {"rms", "a/b", "~x"}), unknown);
}

// The class is declared in this source file, so the generated moc code has to be included after
// it. The guiless main needs no display.
QTEST_GUILESS_MAIN(TestClassifierRecord)
#include "tst_classifier_record.moc"
