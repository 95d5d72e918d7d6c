// The classifier's script module driven in a QJSEngine: training, batches and
// correlations against numpy references, exact boundary cases, every error
// text, option defaults, and the classification of one diagnostic result.
#include "algorithm_loader.h"
#include "script_compare.h"

#include <QJsonDocument>
#include <QTest>

using namespace classifier_test;

namespace {

// Parses any JSON value, also a bare null or text: the text is wrapped in a list first, since a
// QJsonDocument holds a list or an object at its root, and element 0 is returned. Bad JSON stops
// the program, as a test row has no way to report it.
QJsonValue json(const char* text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    if (doc.isNull())
        qFatal("bad JSON in a test row: %s", text);
    return doc.array().at(0);
}

} // namespace

// Drives the script module through one shared engine. initTestCase runs first and sets module and
// run, on which the later tests depend. Most tests are table driven: Qt Test calls the matching
// _data slot, then runs the test once for each row. Rows carry inputs and references as
// QJsonValue, call() sends them to the script, and difference() or the error message decides the
// outcome. The engine is declared before the script values, so it is destroyed after them.
class TestClassifierAlgorithm : public QObject
{
    Q_OBJECT

    QJSEngine engine;
    // The loaded module object. Tests that need a handle across several calls use it directly
    // instead of run.
    QJSValue module;
    QJSValue run; // run(module, kind, a, b, c): one call of the module by kind

    // Turns a JSON value into a script value of the shared engine; a JSON null becomes a script
    // null.
    QJSValue value(const QJsonValue& v) { return engine.toScriptValue(v); }

    // Arguments left out reach the script as null, not undefined. An exception thrown in the
    // script comes back as an error value, so callers must look at isError() before reading the
    // answer.
    QJSValue call(const QString& kind, const QJsonValue& a, const QJsonValue& b = {},
                  const QJsonValue& c = {})
    {
        return run.call({module, kind, value(a), value(b), value(c)});
    }

    // Gives the whole value as JSON text. Failure messages use it to show an unexpected answer in
    // full, and the idempotence test uses it to compare contents and key order at once. Script NaN
    // and infinities appear as null in it.
    QString stringify(const QJSValue& v)
    {
        return engine.globalObject().property("JSON").property("stringify").call({v}).toString();
    }

private slots:
    void initTestCase()
    {
        // A load failure is reported here with the engine's own text. When initTestCase fails, Qt
        // Test skips the test functions, so they do not run on a broken module.
        module = vovezero::classifier::loadAlgorithm(engine);
        QVERIFY2(!module.isError(), qPrintable(module.toString()));
        // A script wrapper lets one C++ call reach plain functions, the constructor paramClass and
        // the chained prepareTest(...).batch(...). The module comes in as an argument because it
        // is no global of the engine. The batch offset is fixed at 7, so sample indexes in the
        // expected details start at 7. An unknown kind returns undefined, which is no error value.
        run = engine.evaluate(R"((function (m, kind, a, b, c) {
            switch (kind) {
            case "options": return m.classifierOptions(a, b);
            case "train": return new m.paramClass(a);
            case "build": return m.buildModel(a, b);
            case "batch": return m.prepareTest(a, b).batch(c, 7);
            case "classify": return m.classifyDiagnostic(a, b);
            }
        }))");
        // The outer parentheses make evaluate() return the function itself; a syntax error in the
        // wrapper would show up here.
        QVERIFY(run.isCallable());
    }

    void loaderExportsAndFailures()
    {
        // A module namespace lists its exports alphabetically, not in source order. The comparison
        // is exact, so a new or renamed export must be entered here too.
        QCOMPARE(keys(engine, module), (QStringList{"buildModel", "classifierOptions", "classifyDiagnostic",
                                                    "paramClass", "prepareTest"}));

        // The failing loads get an engine of their own, which keeps their errors away from the one
        // the other tests share.
        QJSEngine other;
        const QJSValue broken = vovezero::classifier::loadAlgorithm(other, ":/classifier-tests/broken.mjs");
        QVERIFY(broken.isError());
        // The text must begin with the error type, so the loader has to hand on the engine's
        // syntax error and not a general message.
        QVERIFY2(broken.toString().startsWith("SyntaxError"), qPrintable(broken.toString()));
        const QJSValue missing = vovezero::classifier::loadAlgorithm(other, ":/classifier-tests/missing.mjs");
        QVERIFY(missing.isError());
        QVERIFY(!missing.toString().isEmpty());
        // Loaded in the same engine after two failures: a failed load must not stop a later good
        // one.
        const QJSValue probe = vovezero::classifier::loadAlgorithm(other, ":/classifier-tests/probe.mjs");
        QCOMPARE(probe.property("answer").toInt(), 42);
    }

    // Training fields, buildModel and one batch with an offset against numpy.
    void trainingAndBatchAgainstNumpy()
    {
        const QJsonObject f = fixture("batch.json");
        const QJsonObject options = f["options"].toObject();
        // paramClass takes the weights and the coefficient directly, under the names "weights" and
        // "limit", without a pass through classifierOptions.
        QJsonObject args{{"learn", f["learn"]},
                         {"test", QJsonArray()},
                         {"weights", options["weights"]},
                         {"limit", options["class_limit_coef"]}};
        const QJSValue trained = call("train", args);
        QVERIFY2(!trained.isError(), qPrintable(trained.toString()));
        const QJsonObject model = f["model"].toObject();
        // These intermediate values sit under "learn" in the trained object, while class_limit
        // sits at its top level. The key also serves as the path in a failure message.
        for (const char* key : {"min_max", "normalized", "averages", "dist", "dist_avg"})
            QCOMPARE(difference(model[key], trained.property("learn").property(key), key), QString());
        QCOMPARE(difference(f["result"].toObject()["class_limit"], trained.property("class_limit")),
                 QString());

        // buildModel gives the same numbers other names: averages become normalized_averages and
        // dist_avg becomes distance_average. It takes the full options rather than bare weights
        // and a limit.
        const QJSValue built = call("build", f["learn"], options);
        QCOMPARE(difference(QJsonObject{{"min_max", model["min_max"]},
                                        {"normalized_averages", model["averages"]},
                                        {"distance_average", model["dist_avg"]},
                                        {"class_limit", f["result"].toObject()["class_limit"]}},
                            built),
                 QString());

        const QJSValue batch = call("batch", f["learn"], options, f["test"]);
        QVERIFY2(!batch.isError(), qPrintable(batch.toString()));
        QCOMPARE(difference(f["result"], batch), QString());
        // difference() walks the keys of the reference and passes over extra ones, so this list is
        // what pins the complete set of fields and their order.
        QCOMPARE(keys(engine, batch),
                 (QStringList{"sample_count", "class_limit", "distances", "general_signals",
                              "parameter_references", "parameter_deviations", "parameter_signals",
                              "general_anomaly_count", "anomaly_details", "parameter_anomaly_counts",
                              "parameter_max_deviations"}));
    }

    // Small exact cases: signals at their boundaries, zero references, ties,
    // weight 0 and weighting off. The batch's offset is 7.
    void exactBatches_data()
    {
        // The expected objects may be partial: a field they leave out is not compared, so each row
        // can state just what it is about.
        QTest::addColumn<QJsonValue>("learn");
        QTest::addColumn<QJsonValue>("test");
        QTest::addColumn<QJsonValue>("options");
        QTest::addColumn<QJsonValue>("expected");

        // Training values 0 and 4 normalise to 0 and 1 around the centre 0.5, so their mean
        // distance and the class limit are 0.5. Values 0 and 4 lie exactly on it and raise the
        // signal. Value 2 is equally near to both samples and takes the first, 0; a deviation from
        // 0 is infinite, written as null here, and exceeds even 1000 percent. For 0 against 0 the
        // deviation is 0.
        QTest::newRow("distance equal to the class limit; zero references")
            << json("[[0, 4]]") << json("[[0, 2, 4]]")
            << json(R"({"weights": [1], "class_limit_coef": 1, "deviation_limits": [1000]})")
            << json(R"({"sample_count": 3, "class_limit": 0.5, "distances": [0.5, 0, 0.5],
                        "general_signals": [1, 0, 1], "parameter_references": [[0, 0, 4]],
                        "parameter_deviations": [[0, null, 0]], "parameter_signals": [[0, 1, 0]],
                        "general_anomaly_count": 2, "parameter_anomaly_counts": [1],
                        "parameter_max_deviations": [null],
                        "anomaly_details": [{"sample_index": 7, "distance": 0.5, "general_signal": 1},
                                            {"sample_index": 8, "distance": 0, "general_signal": 0},
                                            {"sample_index": 9, "distance": 0.5, "general_signal": 1}]})");
        // Same data without the general signal. The distances are still reported, and the details
        // keep just the middle sample, 7 + 1 = 8, because its parameter signal is set.
        QTest::newRow("general threshold off")
            << json("[[0, 4]]") << json("[[0, 2, 4]]")
            << json(R"({"weights": [1], "class_limit_coef": 1, "deviation_limits": [1000],
                        "classifier_use_general_threshold": false})")
            << json(R"({"distances": [0.5, 0, 0.5], "general_signals": [0, 0, 0], "general_anomaly_count": 0,
                        "anomaly_details": [{"sample_index": 8, "distance": 0, "general_signal": 0}]})");
        // Unlike the class limit, a deviation equal to its limit raises no signal: 1 against limit
        // 1 gives 0 and 1.5 gives 1. The coefficient 10 puts the class limit at 5, which keeps the
        // general signal out of this case.
        QTest::newRow("absolute deviation equal to its limit")
            << json("[[0, 4]]") << json("[[1, 1.5]]")
            << json(R"({"weights": [1], "class_limit_coef": 10, "deviation_limits": [1],
                        "deviation_limit_types": ["absolute"]})")
            << json(R"({"parameter_references": [[0, 0]], "parameter_deviations": [[1, 1.5]],
                        "parameter_signals": [[0, 1]], "parameter_anomaly_counts": [1],
                        "parameter_max_deviations": [1.5], "general_signals": [0, 0],
                        "anomaly_details": [{"sample_index": 8, "general_signal": 0}]})");
        // Value 1 lies midway between 0 and 2, and 3 midway between 2 and 4; both take the earlier
        // training sample, hence the references 0 and 2.
        QTest::newRow("ties go to the lowest index")
            << json("[[0, 2, 4]]") << json("[[1, 3]]")
            << json(R"({"weights": [1], "deviation_limits": [0], "deviation_limit_types": ["absolute"]})")
            << json(R"({"parameter_references": [[0, 2]], "parameter_deviations": [[1, 1]]})");
        // The test point normalises to (0.05, 0). With weight 0 on the second parameter, the first
        // alone decides: sample 0 is nearest and the distance to the centre is 0.5 - 0.05 = 0.45.
        // The second parameter is still compared with that sample's 100, deviates by 100 percent
        // and passes its limit of 50.
        QTest::newRow("weight 0: no distance share, still deviations")
            << json("[[0, 1, 2], [100, 0, 50]]") << json("[[0.1], [0]]")
            << json(R"({"weights": [1, 0], "deviation_limits": [1000, 50]})")
            << json(R"({"distances": [0.45], "parameter_references": [[0], [100]],
                        "parameter_deviations": [[null], [100]], "parameter_signals": [[1], [1]]})");
        // The same point with both parameters counted: sample 0 is now about 1.001 away and sample
        // 1 just 0.45, so the references become 1 and 0. The first deviation is |0.1 - 1| / 1, or
        // 90 percent.
        QTest::newRow("weighting off: every weight 1")
            << json("[[0, 1, 2], [100, 0, 50]]") << json("[[0.1], [0]]")
            << json(R"({"weights": [1, 0], "deviation_limits": [1000, 50], "classifier_use_weights": false})")
            << json(R"({"parameter_references": [[1], [0]], "parameter_deviations": [[90], [0]]})");
    }

    void exactBatches()
    {
        QFETCH(QJsonValue, learn);
        QFETCH(QJsonValue, test);
        QFETCH(QJsonValue, options);
        QFETCH(QJsonValue, expected);
        // The wrapper's order is training data, options, test data, which differs from the order
        // of the columns.
        const QJSValue batch = call("batch", learn, options, test);
        QVERIFY2(!batch.isError(), qPrintable(batch.toString()));
        QCOMPARE(difference(expected, batch), QString());
    }

    void correlationsAgainstNumpy()
    {
        const QJsonObject f = fixture("correlations.json");
        // prepareTest is called directly because batch and correlations must run on the same
        // handle, while the wrapper drops its handle after one batch.
        QJSValue handle = module.property("prepareTest").call({value(f["learn"]), value(f["options"])});
        QVERIFY2(!handle.isError(), qPrintable(handle.toString()));
        const QJSValue values = value(f["values"]);
        // callWithInstance passes the handle as this, as a method call in script would. The offset
        // is 0 here, not the 7 of the wrapper.
        const QJSValue batch = handle.property("batch").callWithInstance(handle, {values, 0});
        QCOMPARE(difference(f["result"], batch), QString());
        // The correlations need the finished batch along with the values; the third argument gives
        // the source row of each sample.
        const QJSValue correlations =
            handle.property("correlations").callWithInstance(handle, {values, batch, value(f["rows"])});
        QVERIFY2(!correlations.isError(), qPrintable(correlations.toString()));
        // The tolerance is 1e-9, wider than the default 1e-11 used for the batch.
        QCOMPARE(difference(f["correlations"], correlations, "$", 1e-9), QString());
        QCOMPARE(keys(engine, correlations),
                 (QStringList{"param1_forPCC", "most_corr", "window_size", "step", "parameter_distance",
                              "selected_parameter", "deviation_distance", "window_rows", "window_starts",
                              "window_parameter_distance", "window_selected_parameter",
                              "window_deviation_distance", "window_general_signals",
                              "mean_window_parameter_distance", "mean_window_selected_parameter",
                              "mean_window_deviation_distance", "top_selected", "top_distance"}));
        // No window spans the gap between source rows 99 and 200.
        const QJsonArray rows = f["correlations"].toObject()["window_rows"].toArray();
        // A window covers 50 rows, so one before the gap may start at row 50 at the latest and end
        // at 99; the others start at row 200 or later. The loop reads the reference, which the
        // script's answer has already matched.
        for (const QJsonValue& row : rows)
            QVERIFY(row.toInt() + 50 <= 100 || row.toInt() >= 200);

        // Without source rows the samples count as one run.
        const QJSValue plain = handle.property("correlations").callWithInstance(handle, {values, batch});
        // With 200 samples, windows of 50 and a step of 3 there are (200 - 50) / 3 + 1 = 51
        // starts. These literals repeat settings of the fixture and must change with it.
        QCOMPARE(plain.property("window_starts").property("length").toInt(), (200 - 50) / 3 + 1);
    }

    // Null result without correlation keys, and the ranking with most_corr 0.
    void correlationEdges_data()
    {
        QTest::addColumn<QJsonValue>("learn");
        QTest::addColumn<QJsonValue>("options");
        QTest::addColumn<int>("topCount"); // -1: null result

        // Two parameters with four samples each; the same data serves as training set and as test
        // batch.
        const QJsonValue two = json("[[0, 1, 2, 3], [3, 1, 2, 0]]");
        // No correlation setting is present, so correlations stay off and the result is null.
        QTest::newRow("no correlation keys")
            << two << json(R"({"weights": [1, 1], "deviation_limits": [5, 5]})") << -1;
        // An explicit false wins over window_size, which would switch correlations on by itself.
        QTest::newRow("switched off")
            << two << json(R"({"weights": [1, 1], "deviation_limits": [5, 5], "window_size": 2,
                                                  "__correlationsEnabled": false})")
            << -1;
        // An empty ranking is not a null result: the other correlation data is still expected, and
        // just the two top lists are empty.
        QTest::newRow("most_corr 0")
            << two
            << json(R"({"weights": [1, 1], "deviation_limits": [5, 5], "window_size": 2, "most_corr": 0})")
            << 0;
        // A single parameter has no other to be ranked against, so the default for most_corr drops
        // to 0.
        QTest::newRow("one parameter: default most_corr 0")
            << json("[[0, 1, 2, 3]]")
            << json(R"({"weights": [1], "deviation_limits": [5], "window_size": 2})") << 0;
        QTest::newRow("two parameters: one listed")
            << two << json(R"({"weights": [1, 1], "deviation_limits": [5, 5], "window_size": 2})") << 1;
    }

    void correlationEdges()
    {
        QFETCH(QJsonValue, learn);
        QFETCH(QJsonValue, options);
        QFETCH(int, topCount);
        QJSValue handle = module.property("prepareTest").call({value(learn), value(options)});
        QVERIFY2(!handle.isError(), qPrintable(handle.toString()));
        // The methods are called without the handle as this and without an offset or source rows,
        // so they must also work detached from the handle and with those arguments left out.
        const QJSValue batch = handle.property("batch").call({value(learn)});
        const QJSValue c = handle.property("correlations").call({value(learn), batch});
        QVERIFY2(!c.isError(), qPrintable(c.toString()));
        // A null result has no lists to read, so the row ends here. The error check comes first,
        // so that a thrown error is shown with its text.
        if (topCount < 0) {
            QVERIFY(c.isNull());
            return;
        }
        QCOMPARE(c.property("top_selected").property("length").toInt(), topCount);
        QCOMPARE(c.property("top_distance").property("length").toInt(), topCount);
        // The default reference is parameter 1, counted from 1, which is index 0 in the result;
        // the one left to list has index 1.
        if (topCount > 0) // the reference parameter is never listed against itself
            QCOMPARE(c.property("top_selected").property(0).property("parameter_index").toInt(), 1);
    }

    void errors_data()
    {
        // Columns a, b and c are the wrapper's arguments and mean different things for each kind:
        // text and count for options, training data and options for build, and the test data as c
        // for batch.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonValue>("a");
        QTest::addColumn<QJsonValue>("b");
        QTest::addColumn<QJsonValue>("c");
        QTest::addColumn<QString>("message");

        // A training set and options that are valid together, so that a batch row can be refused
        // just for its test data.
        const QJsonValue learn = json("[[0, 1, 2], [5, 6, 9]]");
        const QJsonValue ok = json(R"({"weights": [1, 1], "deviation_limits": [1, 1]})");
        // Adds a row for classifierOptions; the parameter count travels as the second argument.
        auto options = [](const char* name, const char* text, int count, const char* message) {
            QTest::newRow(name) << "options" << json(text) << QJsonValue(count) << QJsonValue()
                                << QString(message);
        };
        options("count 0", "{}", 0, "Количество параметров не совпадает с данными классификатора.");
        options("count 129", "{}", 129, "Количество параметров не совпадает с данными классификатора.");
        options("quantity_params differs", R"({"quantity_params": 3})", 2,
                "Количество параметров не совпадает с данными классификатора.");
        // Weights and limits are missing here as well, yet the message speaks of the names. The
        // rows thus also pin the order of the checks: names, then weights, then limits.
        options("names too few", R"({"name_params_arr": ["a"]})", 2,
                "Количество значений «name_params_arr» не совпадает с параметрами.");
        options("weights missing", "{}", 2, "Количество значений «weights» не совпадает с параметрами.");
        options("weights false", R"({"weights": false})", 2,
                "Количество значений «weights» не совпадает с параметрами.");
        options("limits missing", R"({"weights": [1, 1]})", 2,
                "Количество значений «deviation_limits» не совпадает с параметрами.");
        // A missing deviation_limit_types would be filled with "percent", but a null that is
        // present is refused like a list of the wrong length.
        options("types null",
                R"({"weights": [1, 1], "deviation_limits": [1, 1], "deviation_limit_types": null})", 2,
                "Количество значений «deviation_limit_types» не совпадает с параметрами.");
        // Names are trimmed before the check, so two spaces count as empty.
        options("empty name",
                R"({"name_params_arr": ["a", "  "], "weights": [1, 1], "deviation_limits": [1, 1]})", 2,
                "Пустое или повторяющееся имя параметра.");
        // Trimming and ignoring case make both names "rms", which counts as a repeat.
        options("names equal but for case",
                R"({"name_params_arr": ["Rms", " rMS"], "weights": [1, 1], "deviation_limits": [1, 1]})", 2,
                "Пустое или повторяющееся имя параметра.");
        // The message quotes the configured name of the offending parameter, not its index.
        options("weight above 1",
                R"({"name_params_arr": ["a", "b"], "weights": [1, 1.5], "deviation_limits": [1, 1]})", 2,
                "Вес параметра «b» должен быть от 0 до 1.");
        // Text is not converted to a number. Without configured names the message uses the default
        // one, numbered from 1.
        options("weight as text", R"({"weights": ["1", 1], "deviation_limits": [1, 1]})", 2,
                "Вес параметра «Параметр 1» должен быть от 0 до 1.");
        // Weights must be in range even when they will not be used.
        options("weight checked with weighting off",
                R"({"weights": [-1, 1], "deviation_limits": [1, 1], "classifier_use_weights": false})", 2,
                "Вес параметра «Параметр 1» должен быть от 0 до 1.");
        options("negative limit", R"({"weights": [1, 1], "deviation_limits": [1, -1]})", 2,
                "Некорректный порог параметра «Параметр 2».");
        // A bad limit and an unknown limit type share one message.
        options(
            "unknown type",
            R"({"weights": [1, 1], "deviation_limits": [1, 1], "deviation_limit_types": ["percent", "ratio"]})",
            2, "Некорректный порог параметра «Параметр 2».");
        options("all weights 0", R"({"weights": [0, 0], "deviation_limits": [1, 1]})", 2,
                "Хотя бы один вес должен быть больше нуля.");
        options("coefficient 0", R"({"weights": [1, 1], "deviation_limits": [1, 1], "class_limit_coef": 0})",
                2, "Коэффициент границы класса должен быть больше нуля.");
        // A null coefficient is refused; the default 1.6 stands in just for a missing one.
        options("coefficient null",
                R"({"weights": [1, 1], "deviation_limits": [1, 1], "class_limit_coef": null})", 2,
                "Коэффициент границы класса должен быть больше нуля.");
        // One message covers all four window settings, so the row names tell which of them is at
        // fault.
        const char* windowMessage =
            "Проверьте param1_forPCC, most_corr, window_size и step: требуются допустимые "
            "целые числа.";
        // The reference parameter counts from 1, so with two parameters 3 is out of range.
        options("param1_forPCC past N",
                R"({"weights": [1, 1], "deviation_limits": [1, 1], "param1_forPCC": 3})", 2, windowMessage);
        // At most N - 1 parameters can be ranked, since the reference parameter is left out: 2 of
        // 2 is too many.
        options("most_corr N", R"({"weights": [1, 1], "deviation_limits": [1, 1], "most_corr": 2})", 2,
                windowMessage);
        options("window_size 0", R"({"weights": [1, 1], "deviation_limits": [1, 1], "window_size": 0})", 2,
                windowMessage);
        options("step above window",
                R"({"weights": [1, 1], "deviation_limits": [1, 1], "window_size": 4, "step": 5})", 2,
                windowMessage);
        // The step is checked although correlations are switched off, as the weights are with
        // weighting off.
        options(
            "step fractional, correlations off",
            R"({"weights": [1, 1], "deviation_limits": [1, 1], "step": 1.5, "__correlationsEnabled": false})",
            2, windowMessage);

        // These rows call the constructor directly, past classifierOptions, and so reach the
        // checks that paramClass makes itself.
        auto train = [](const char* name, const char* args, const char* message) {
            QTest::newRow(name) << "train" << json(args) << QJsonValue() << QJsonValue() << QString(message);
        };
        // The weights are missing too; the empty training set is reported first.
        train("no training rows", R"({"learn": []})", "Обучающая выборка пуста.");
        train("rows of unequal length", R"({"learn": [[1, 2], [1]], "weights": [1, 1]})",
              "Обучающая выборка: требуются непустые числовые массивы одинаковой длины.");
        train("empty first row", R"({"learn": [[]], "weights": [1]})",
              "Обучающая выборка: требуются непустые числовые массивы одинаковой длины.");
        train("text value", R"({"learn": [[1, "2"]], "weights": [1]})",
              "Обучающая выборка: требуются непустые числовые массивы одинаковой длины.");
        // Each inner list is one parameter, so two values in one list still need a single weight.
        train("weights of wrong count", R"({"learn": [[1, 2]], "weights": [1, 1]})",
              "Задайте веса от 0 до 1; хотя бы один вес должен быть больше нуля.");
        train("weights all 0", R"({"learn": [[1, 2]], "weights": [0]})",
              "Задайте веса от 0 до 1; хотя бы один вес должен быть больше нуля.");
        train("limit negative", R"({"learn": [[1, 2]], "weights": [1], "limit": -1})",
              "Коэффициент границы класса должен быть больше нуля.");
        // The second parameter has minimum and maximum 3, and a range of 0 cannot divide.
        train("constant parameter", R"({"learn": [[1, 2], [3, 3]], "weights": [1, 1]})",
              "Параметр не изменяется или диапазон слишком велик для нормализации.");
        // Both values are finite, but their difference of 3.4e308 is beyond the largest double,
        // about 1.8e308.
        train("range overflows", R"({"learn": [[-1.7e308, 1.7e308]], "weights": [1]})",
              "Параметр не изменяется или диапазон слишком велик для нормализации.");
        // Nine parameters put each sample sqrt(9 × 0.25) = 1.5 from the centre, and 1.5 × 1.7e308
        // overflows. With a single parameter the distance would be 0.5 and the product would stay
        // finite.
        train("class limit overflows",
              R"({"learn": [[0, 1], [0, 1], [0, 1], [0, 1], [0, 1], [0, 1], [0, 1], [0, 1], [0, 1]],
                  "weights": [1, 1, 1, 1, 1, 1, 1, 1, 1], "limit": 1.7e308})",
              "Некорректная граница класса.");
        // A training set that buildModel hands on with wrong counts.
        QTest::newRow("build without rows") << "build" << json("[]") << ok << QJsonValue()
                                            << "Количество параметров не совпадает с данными классификатора.";

        // One row of values is given for two trained parameters.
        QTest::newRow("test rows of wrong count")
            << "batch" << learn << ok << json("[[1]]")
            << "Тестовая выборка: требуются непустые числовые массивы одинаковой длины.";
        // The count of parameters is right here, but there are no samples.
        QTest::newRow("test empty")
            << "batch" << learn << ok << json("[[], []]")
            << "Тестовая выборка: требуются непустые числовые массивы одинаковой длины.";
        QTest::newRow("test value null")
            << "batch" << learn << ok << json("[[1], [null]]")
            << "Тестовая выборка: требуются непустые числовые массивы одинаковой длины.";
        // 1e308 is a valid number and normalises over the range 0 to 2 to 5e307, but its square no
        // longer fits a double.
        QTest::newRow("test distance overflows") << "batch" << learn << ok << json("[[1e308], [6]]")
                                                 << "Числа слишком велики для расчёта расстояния.";
    }

    void errors()
    {
        QFETCH(QString, kind);
        QFETCH(QJsonValue, a);
        QFETCH(QJsonValue, b);
        QFETCH(QJsonValue, c);
        QFETCH(QString, message);
        const QJSValue answer = call(kind, a, b, c);
        // If the script accepts the bad input, the failure message shows what it answered.
        QVERIFY2(answer.isError(), qPrintable(stringify(answer)));
        // The message property lacks the "Error: " prefix that toString() adds, so the texts in
        // the table stay bare.
        QCOMPARE(answer.property("message").toString(), message);
    }

    // Defaults and normalised texts; a second pass changes nothing.
    void optionDefaultsAndIdempotence_data()
    {
        QTest::addColumn<QJsonValue>("options");
        QTest::addColumn<int>("count");
        QTest::addColumn<QJsonValue>("expected");

        // Correlations stay off, yet their settings are filled in all the same. An unknown key
        // such as "other" must survive.
        QTest::newRow("defaults")
            << json(R"({"weights": [1, 0.5], "deviation_limits": [1, 2], "other": "kept"})") << 2
            << json(R"({"quantity_params": 2, "name_params_arr": ["Параметр 1", "Параметр 2"],
                        "deviation_limit_types": ["percent", "percent"], "classifier_use_weights": true,
                        "classifier_use_general_threshold": true, "class_limit_coef": 1.6,
                        "__correlationsEnabled": false, "param1_forPCC": 1, "most_corr": 1, "window_size": 50,
                        "step": 3, "other": "kept"})");
        // The value 0 leaves weighting on; a flag needs a real false to switch off. Giving
        // window_size switches correlations on, and the default step 3 is lowered to 2 so that it
        // does not exceed the window. A weight of 0 and a limit of 0 are both accepted.
        QTest::newRow("texts trimmed, flags only false is off")
            << json(R"({"name_params_arr": [" Rms ", "Peak"], "weights": [0, 1], "deviation_limits": [0, 2],
                        "deviation_limit_types": [" Absolute", "PERCENT "], "classifier_use_weights": 0,
                        "classifier_use_general_threshold": false, "window_size": 2})")
            << 2
            << json(R"({"name_params_arr": ["Rms", "Peak"], "deviation_limit_types": ["absolute", "percent"],
                        "classifier_use_weights": true, "classifier_use_general_threshold": false,
                        "__correlationsEnabled": true, "window_size": 2, "step": 2, "most_corr": 1})");
        // A step alone is enough to switch correlations on; the window keeps its default 50, and
        // most_corr is 0 as there is no second parameter.
        QTest::newRow("one parameter")
            << json(R"({"weights": [1], "deviation_limits": [0], "step": 1})") << 1
            << json(R"({"most_corr": 0, "window_size": 50, "step": 1, "__correlationsEnabled": true})");
    }

    void optionDefaultsAndIdempotence()
    {
        QFETCH(QJsonValue, options);
        QFETCH(int, count);
        QFETCH(QJsonValue, expected);
        const QJSValue once = call("options", options, count);
        QVERIFY2(!once.isError(), qPrintable(once.toString()));
        QCOMPARE(difference(expected, once), QString());
        // The second pass receives the script object itself, not a JSON copy, so what the first
        // pass returned is fed back unchanged.
        const QJSValue twice = module.property("classifierOptions").call({once, count});
        // Comparing the texts also covers the order of keys and fields the expected object leaves
        // out.
        QCOMPARE(stringify(twice), stringify(once));
    }

    // Values found by plain keys and JSON Pointers, and every refusal.
    void classifyDiagnosticPaths_data()
    {
        QTest::addColumn<QJsonValue>("paths");
        QTest::addColumn<QJsonValue>("results");
        QTest::addColumn<QString>("message"); // empty: classified, "b" is 25
        QTest::addColumn<double>("a");

        // The keys are chosen to be awkward: they hold a slash, a tilde or nothing at all. The
        // value 6 marks most of the targets, and "b" is a plain second parameter that lets a row
        // vary the first path alone.
        const QJsonValue results = json(R"({"rms": 2, "a/b": {"c": 6}, "t~x": 6, "x/y": 6, "list": [1, 6],
                                            "obj": {"value": 3.5}, "text": "6", "deep": {"k": {"value": "x"}},
                                            "": {"": 6}, "b": 25})");
        QTest::newRow("plain keys") << json(R"(["rms", "b"])") << results << "" << 2.0;
        // In a JSON Pointer ~1 stands for a slash within a key, so this reads key "a/b", then "c".
        QTest::newRow("pointer with ~1") << json(R"(["/a~1b/c", "b"])") << results << "" << 6.0;
        QTest::newRow("pointer with ~0") << json(R"(["/t~0x", "b"])") << results << "" << 6.0;
        // Just a leading slash makes a path a pointer; here the slash is part of the key.
        QTest::newRow("slash without pointer is one key") << json(R"(["x/y", "b"])") << results << "" << 6.0;
        // List indexes count from 0, so index 1 is the 6.
        QTest::newRow("list index") << json(R"(["/list/1", "b"])") << results << "" << 6.0;
        // An object is accepted when its "value" is a number. The second path shows that "/b" and
        // "b" reach the same member.
        QTest::newRow("object with value") << json(R"(["/obj", "/b"])") << results << "" << 3.5;
        // The two adjacent literals join to the path "//", which reads the member with an empty
        // key inside another one with an empty key.
        QTest::newRow("empty tokens") << json("[\"/"
                                              "/\", \"b\"]") /* two empty tokens */
                                      << results << "" << 6.0;
        // A null in this column means that the option is left out; the parameter names then serve
        // as the keys.
        QTest::newRow("names as paths") << json("null") << json(R"({"a": 1, "b": 25})") << "" << 1.0;

        // The message repeats the path as configured, with ~1 left undecoded.
        QTest::newRow("missing member")
            << json(R"(["/a~1b/d", "b"])") << results << "В диагностике нет параметра: /a~1b/d" << 0.0;
        // A script object inherits constructor, and its length is a finite number, so a lookup
        // that followed inherited members would wrongly succeed. The rows with __proto__ guard the
        // same rule by another way in.
        QTest::newRow("constructor is no member")
            << json(R"(["/constructor/length", "b"])") << results
            << "В диагностике нет параметра: /constructor/length" << 0.0;
        QTest::newRow("__proto__ alone")
            << json(R"(["/__proto__", "b"])") << results << "В диагностике нет параметра: /__proto__" << 0.0;
        QTest::newRow("constructor alone") << json(R"(["constructor", "b"])") << results
                                           << "В диагностике нет параметра: constructor" << 0.0;
        QTest::newRow("__proto__ is no member")
            << json(R"(["/__proto__/constructor/length", "b"])") << results
            << "В диагностике нет параметра: /__proto__/constructor/length" << 0.0;
        // Index 1 exists, but a leading zero is not a valid index spelling.
        QTest::newRow("list index with leading zero")
            << json(R"(["/list/01", "b"])") << results << "В диагностике нет параметра: /list/01" << 0.0;
        QTest::newRow("list index past the end")
            << json(R"(["/list/2", "b"])") << results << "В диагностике нет параметра: /list/2" << 0.0;
        // The length of a list is a number too, so it must be refused by name and not by type.
        QTest::newRow("list length is no index") << json(R"(["/list/length", "b"])") << results
                                                 << "В диагностике нет параметра: /list/length" << 0.0;
        QTest::newRow("below a number")
            << json(R"(["/rms/x", "b"])") << results << "В диагностике нет параметра: /rms/x" << 0.0;
        // The text "6" looks like a number but is not converted.
        QTest::newRow("text value") << json(R"(["text", "b"])") << results
                                    << "Параметр должен быть конечным числом: text" << 0.0;
        QTest::newRow("object without number value")
            << json(R"(["/deep/k", "b"])") << results << "Параметр должен быть конечным числом: /deep/k"
            << 0.0;
        QTest::newRow("list value") << json(R"(["list", "b"])") << results
                                    << "Параметр должен быть конечным числом: list" << 0.0;
        // The path is empty and cannot identify the source, so the message names the parameter
        // instead.
        QTest::newRow("empty path") << json(R"(["", "b"])") << results << "Не задан источник параметра: a"
                                    << 0.0;
        QTest::newRow("path not text")
            << json(R"([1, "b"])") << results << "Не задан источник параметра: a" << 0.0;
        QTest::newRow("too few paths")
            << json(R"(["rms"])") << results << "Настройки параметров не совпадают с моделью." << 0.0;
        // A single text is not taken as a list of one path.
        QTest::newRow("paths not a list")
            << json(R"("rms")") << results << "Настройки параметров не совпадают с моделью." << 0.0;
    }

    void classifyDiagnosticPaths()
    {
        QFETCH(QJsonValue, paths);
        QFETCH(QJsonValue, results);
        QFETCH(QString, message);
        QFETCH(double, a);
        QJsonObject options{
            {"classifier_model", json(R"({"version": 2, "training_data": [[0, 4, 8], [10, 20, 30]]})")},
            {"name_params_arr", json(R"(["a", "b"])")},
            {"weights", json("[1, 1]")},
            {"deviation_limits", json("[10, 10]")}};
        // Null stands for a missing option, so the key is not inserted at all.
        if (!paths.isNull())
            options.insert("classifier_result_paths", paths);
        const QJSValue answer = call("classify", options, results);
        if (!message.isEmpty()) {
            QVERIFY2(answer.isError(), qPrintable(stringify(answer)));
            QCOMPARE(answer.property("message").toString(), message);
            // A refused row has no parameters to read.
            return;
        }
        QVERIFY2(!answer.isError(), qPrintable(answer.toString()));
        QCOMPARE(answer.property("parameters").property(0).property("value").toNumber(), a);
        // The second value shows that the answer keeps the order of name_params_arr.
        QCOMPARE(answer.property("parameters").property(1).property("value").toNumber(), 25.0);
    }

    // The whole answer, with an infinite deviation written as "Infinity".
    void classifyDiagnosticResult()
    {
        // In this model parameter a runs from 0 to 4 and b from 1 to 3, so the diagnosis (1, 1.5)
        // normalises to (0.25, 0.25). Sample 0 is the nearest and gives the references 0 and 1.
        // The text "no" does not switch weighting off, since it is not false.
        const QJsonObject options{
            {"classifier_model",
             json(
                 R"({"version": 2, "training_data": [[0, 4], [1, 3]], "created_utc": "2026-03-01T10:00:00.000Z"})")},
            {"name_params_arr", json(R"(["a", "b"])")},
            {"weights", json("[1, 1]")},
            {"deviation_limits", json("[50, 50]")},
            {"deviation_limit_types", json(R"(["percent", "Absolute"])")},
            {"class_limit_coef", 100},
            {"classifier_use_weights", "no"}};
        const QJSValue answer = call("classify", options, json(R"({"a": 1, "b": 1.5})"));
        QVERIFY2(!answer.isError(), qPrintable(answer.toString()));
        QCOMPARE(keys(engine, answer),
                 (QStringList{"success", "value", "distance", "class_limit", "general_signal", "use_weights",
                              "use_general_threshold", "parameters", "model_created_utc"}));
        // The distance stays below the class limit, so general_signal is 0, while parameter a is
        // over its limit and value is 1. The reference omits distance and class_limit, which
        // difference() then does not compare; they are checked below.
        QCOMPARE(difference(json(R"({"success": true, "value": 1, "general_signal": 0, "use_weights": true,
                                     "use_general_threshold": true, "model_created_utc": "2026-03-01T10:00:00.000Z",
                                     "parameters": [
                                       {"name": "a", "value": 1, "reference": 0, "deviation": "Infinity", "limit": 50,
                                        "type": "percent", "exceeded": true},
                                       {"name": "b", "value": 1.5, "reference": 1, "deviation": 0.5, "limit": 50,
                                        "type": "absolute", "exceeded": false}]})"),
                            answer),
                 QString());
        // Pins the fields of one parameter entry and their order, which difference() does not
        // check.
        QCOMPARE(keys(engine, answer.property("parameters").property(0)),
                 (QStringList{"name", "value", "reference", "deviation", "limit", "type", "exceeded"}));
        // Distance of (0.25, 0.25) to the centre (0.5, 0.5); every training
        // sample lies sqrt(0.5) from it, so the limit is 100 × sqrt(0.5).
        QCOMPARE(answer.property("distance").toNumber(), std::sqrt(0.125));
        // QCOMPARE allows doubles a small relative difference, so the last bits of the two
        // calculations may differ.
        QCOMPARE(answer.property("class_limit").toNumber(), 100 * std::sqrt(0.5));
    }

    void classifyDiagnosticModel_data()
    {
        QTest::addColumn<QJsonValue>("model");
        QTest::addColumn<QString>("message");
        // The null model is left out of the options by the test.
        QTest::newRow("none") << QJsonValue() << "Создайте переносимую модель классификатора заново.";
        QTest::newRow("version 1") << json(R"({"version": 1, "training_data": [[0, 1]]})")
                                   << "Создайте переносимую модель классификатора заново.";
        // The version must be the number 2; the text "2" is refused.
        QTest::newRow("version as text") << json(R"({"version": "2", "training_data": [[0, 1]]})")
                                         << "Создайте переносимую модель классификатора заново.";
        QTest::newRow("no training data")
            << json(R"({"version": 2})") << "Создайте переносимую модель классификатора заново.";
        // The number of parameters comes from the model's training data, two here, so it is the
        // single weight that does not match.
        QTest::newRow("training data of other count")
            << json(R"({"version": 2, "training_data": [[0, 1], [0, 1]]})")
            << "Количество значений «weights» не совпадает с параметрами.";
    }

    void classifyDiagnosticModel()
    {
        QFETCH(QJsonValue, model);
        QFETCH(QString, message);
        // One weight and one limit and no name, so the parameter gets the default name that the
        // diagnosis below uses as its key.
        QJsonObject options{{"weights", json("[1]")}, {"deviation_limits", json("[1]")}};
        if (!model.isNull())
            options.insert("classifier_model", model);
        const QJSValue answer = call("classify", options, json(R"({"Параметр 1": 1})"));
        QVERIFY2(answer.isError(), qPrintable(stringify(answer)));
        QCOMPARE(answer.property("message").toString(), message);
    }
};

// Provides a main() with a QCoreApplication, as the tests need no windows. The moc output is
// included after it because the class with Q_OBJECT is declared in this source and not in a
// header.
QTEST_GUILESS_MAIN(TestClassifierAlgorithm)
#include "tst_classifier_algorithm.moc"
