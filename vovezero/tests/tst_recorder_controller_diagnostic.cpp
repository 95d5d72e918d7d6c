// The live diagnostic of a record with the test-double driver: the script
// found and read from the scripts folder (of the configuration when one is
// set), the options the script sees, a script ending its interval, an engine
// refusal, and the errors and progress the engine reports.

#include "recorder_record_test_support.h"

#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QDir>
#include <QJSEngine>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>

using namespace record_test;

namespace {

const QString badName = QStringLiteral("У точки не выбран корректный JS-скрипт.");
// Defining diagnose() is enough for the engine to take the script. It does nothing, so a record
// started with it in "script" mode never ends by itself and each such test has to stop it.
const QString minimal = QStringLiteral("function diagnose() {}\n");

// A point that runs `name` and the file written as `file` in the project's
// scripts folder (nothing when `file` is empty).
void setScript(RecordProject& p, const QString& name, const QString& file, const QByteArray& content,
               const QString& base = QString())
{
    // "scripts/" is appended without a separator, so `base` has to end with a slash, as the
    // project folder has to.
    const QString folder = (base.isEmpty() ? p.projectDir() : base) + "scripts/";
    QVERIFY(QDir().mkpath(folder));
    if (!file.isEmpty()) {
        // `file` may carry folders of its own: "lib/check.js" needs "lib" first, and
        // "dir.js/inner.js" creates a directory that is itself called "dir.js".
        QVERIFY(QDir().mkpath(QFileInfo(folder + file).absolutePath()));
        QVERIFY(session_test::writeFile(folder + file, content));
    }
    // The flag is always switched on here, so a test that wants it off must clear it after this
    // call. A failed QVERIFY above returns from this helper only: the calling test runs on with
    // the point unchanged.
    p.point()->runAnalizer = true;
    p.point()->analizerScriptName = name;
}

QByteArray scriptOfSize(qint64 size)
{
    // The padding is a one-line comment, so the script stays valid at any length. The fixed part
    // takes 23 + 2 = 25 bytes, which is the smallest size that comes out exact; for 4194304 the
    // rest is 4194279 letters.
    QByteArray bytes = minimal.toUtf8() + "//";
    bytes.append(QByteArray(size - bytes.size(), 'a'));
    return bytes;
}

} // namespace

class RecorderControllerDiagnosticTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // When a check in initTestCase fails, Qt Test runs none of the test functions, so no test
        // starts without the installed driver.
        emptyHwFolder();
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_W420), "w420"));
    }
    void cleanupTestCase() { emptyHwFolder(); }

    // Preparation in "script" mode, where its failure ends the start.
    void prepare_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error"); // empty: the record and its diagnostic start
        const QByteArray ok = minimal.toUtf8();
        // Name and file are both good here, which leaves the cleared flag as the only reason for a
        // refusal.
        QTest::newRow("flag off") << false << "check.js"
                                  << "check.js" << ok
                                  << QStringLiteral("Для точки не включён запуск диагностики.");
        // The name on the point differs from the file name by its surrounding blanks: they are cut
        // off before the lookup, and ".JS" counts as the suffix whatever its case.
        QTest::newRow("blanks and capital suffix") << true << "  check.JS\t"
                                                   << "check.JS" << ok << QString();
        // The file does exist at that relative path. The expected text is the one for a bad name,
        // so the name is refused for its folder part and not because the lookup failed.
        QTest::newRow("folder part") << true << "lib/check.js"
                                     << "lib/check.js" << ok << badName;
        QTest::newRow("other suffix") << true << "check.txt"
                                      << "check.txt" << ok << badName;
        // The name consists of the suffix letters alone, without a dot, so comparing just the last
        // two letters would wrongly let it pass.
        QTest::newRow("no suffix") << true << "js"
                                   << "js" << ok << badName;
        // With an empty `file` setScript() writes nothing, and the content column goes unused.
        QTest::newRow("blank name") << true << "  "
                                    << "" << ok << badName;
        QTest::newRow("missing file")
            << true << "absent.js"
            << "" << ok << QStringLiteral("Скрипт «absent.js» не найден или слишком велик.");
        // 4 * 1024 * 1024 = 4194304 bytes is the largest size accepted; the next row, one byte
        // longer, gets the same text as a missing file.
        QTest::newRow("4 MiB") << true << "big.js"
                               << "big.js" << scriptOfSize(4194304) << QString();
        QTest::newRow("4 MiB and a byte") << true << "big.js"
                                          << "big.js" << scriptOfSize(4194305)
                                          << QStringLiteral("Скрипт «big.js» не найден или слишком велик.");
        // The path exists, but as a directory, so testing for existence alone would not be enough.
        // The inner file is there only to make setScript() create that directory.
        QTest::newRow("directory named like a script")
            << true << "dir.js"
            << "dir.js/inner.js" << ok << QStringLiteral("Скрипт «dir.js» не найден или слишком велик.");
        // The file is found and has a size above zero; it is refused because nothing but
        // whitespace is in it.
        QTest::newRow("blank script")
            << true << "blank.js"
            << "blank.js" << QByteArray(" \n\t\r\n ") << QStringLiteral("Диагностический скрипт пуст.");
    }
    void prepare()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        setScript(p, name, file, content);
        // Overrides the flag that setScript() has just switched on, so this line has to stay below
        // that call.
        p.point()->runAnalizer = enabled;
        const bool started = recorder->startRecord("script", 0, QString(), false);
        QCOMPARE(started, error.isEmpty());
        QCOMPARE(recorder->errorMessage(), error);
        // A refused start must leave nothing behind: the reason is also the status line, and
        // neither the point recorder nor the engine exists.
        if (!started) {
            QCOMPARE(recorder->status(), error);
            QVERIFY(!p.pointRecorder());
            QVERIFY(!p.engine());
            return;
        }
        QVERIFY(recorder->diagnosticRunning());
        QVERIFY(p.engine());
        // The length is open in this mode, so the status names the script as the end of the record
        // and the duration stays 0.
        QCOMPARE(recorder->status(), QStringLiteral("Идёт запись точки «Насос 1» до остановки скриптом."));
        QCOMPARE(recorder->durationSeconds(), 0);
        recorder->stopRecord();
        // The record ends later, through the event loop, hence the wait; the diagnostic has to be
        // over by then too.
        QTRY_VERIFY(!recorder->recording());
        QVERIFY(!recorder->diagnosticRunning());
    }

    // With a configuration folder the script comes from there only.
    void configurationFolder_data()
    {
        QTest::addColumn<bool>("inConfiguration");
        QTest::newRow("script in the configuration") << true;
        QTest::newRow("script only in the project") << false;
    }
    void configurationFolder()
    {
        QFETCH(bool, inConfiguration);
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        QTemporaryDir configuration;
        // The trailing slash is needed because setScript() appends "scripts/" directly.
        const QString base = configuration.path() + u'/';
        setScript(p, "cfg.js", "cfg.js", minimal.toUtf8(), inConfiguration ? base : QString());
        // In the second row setScript() wrote to the project's folder. Creating an empty scripts
        // folder here makes that row fail for the missing file and not for a missing folder.
        QVERIFY(QDir().mkpath(base + "scripts"));
        p.project()->configDir = base;
        // Unlike the "script" mode in prepare(), a record of planned length starts even when its
        // script can't be found: the call answers true, and the failure shows only in
        // errorMessage() and in the absence of an engine.
        const bool started = recorder->startRecord("custom", 5, QString(), true);
        QVERIFY(started);
        QCOMPARE(recorder->errorMessage(),
                 inConfiguration ? QString()
                                 : QStringLiteral("Скрипт «cfg.js» не найден или слишком велик."));
        QCOMPARE(bool(p.engine()), inConfiguration);
        recorder->stopRecord();
        QTRY_VERIFY(!recorder->recording());
        // `configuration` is declared after `p` and so is destroyed first, removing its folder.
        // Clearing the path keeps the project from pointing to a removed folder during its own
        // teardown.
        p.project()->configDir.clear();
    }

    // The script sees the object node's options, its parsed custom options,
    // the point and the completed tacho options.
    void options_data()
    {
        QTest::addColumn<QString>("customText");
        QTest::addColumn<QVariantMap>("customOptions");
        QTest::newRow("object") << R"({"limit": 4.5, "mode": "a"})"
                                << QVariantMap{{"limit", 4.5}, {"mode", "a"}};
        // Text that does not parse gives the script an empty map, not a failed start; the raw text
        // still arrives unchanged in customOptionsString.
        QTest::newRow("not JSON") << "{limit" << QVariantMap();
        // This is valid JSON but not an object, so it too is seen as an empty map.
        QTest::newRow("an array") << "[1, 2]" << QVariantMap();
    }
    void options()
    {
        QFETCH(QString, customText);
        QFETCH(QVariantMap, customOptions);
        RecordProject p(QStringLiteral("2,ok"), {}, {{"pmBlades", 7}, {"customOptionsString", customText}});
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        // Set before the start, because the script reads its options while it is being loaded.
        p.point()->tachoOptions->isTachoEnabled = true;
        p.point()->tachoOptions->tachoChannel = 1;
        // The results are assigned at the top level of the script and not in diagnose(). They
        // exist once the script has been evaluated, so the test can read them right after the
        // start without pushing any data.
        setScript(p, "options.js", "options.js",
                  "kvr.results = {blades: kvr.options.pmBlades, custom: kvr.options.customOptions,\n"
                  "  text: kvr.options.customOptionsString, label: kvr.options.point.label,\n"
                  "  tacho: kvr.options.tacho};\n"
                  "function diagnose() {}\n");
        QSignalSpy changed(recorder, &RecorderController::diagnosticChanged);
        QVERIFY(recorder->startRecord("custom", 5, QString(), true));
        QCOMPARE(recorder->errorMessage(), QString());
        QVERIFY(changed.count() >= 2); // emptied at the start, then the script's results
        const QVariantMap results = recorder->diagnosticResults();
        QCOMPARE(results.value("blades").toInt(), 7);
        QCOMPARE(results.value("custom").toMap(), customOptions);
        QCOMPARE(results.value("text").toString(), customText);
        QCOMPARE(results.value("label").toString(), QStringLiteral("Насос 1"));
        // The expected tacho options come from the same completion the point offers. The object is
        // handed over through the pointer, and this test deletes it below.
        kvrd::data::signalModels::tacho_options* completed = nullptr;
        p.point()->getCompletedTachoOptions(2, &completed);
        QVERIFY(completed);
        QCOMPARE(results.value("tacho").toMap(), completed->toJson().toVariantMap());
        // A fixed expectation beside the comparison above: channel 1 must have been completed with
        // the name "Y", which two equally incomplete maps would not show.
        QCOMPARE(results.value("tacho").toMap().value("tachoChannelName").toString(), QStringLiteral("Y"));
        delete completed;
        recorder->stopRecord();
        QTRY_VERIFY(!recorder->recording());
    }

    // The script ends its interval: a script-stopped record ends and keeps
    // the final results; a record of planned length runs on to its end.
    void scriptEndsInterval_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("script-stopped") << "script";
        QTest::newRow("planned length") << "custom";
    }
    void scriptEndsInterval()
    {
        QFETCH(QString, mode);
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        // The results are assigned before stop() is called, so the last call's count of 2 is the
        // value that must survive the end of the interval.
        setScript(p, "stop.js", "stop.js",
                  "var n = 0;\n"
                  "function diagnose() {\n"
                  "  n++; kvr.results = {count: n};\n"
                  "  if (n == 2) kvr.diagnostic.stop();\n"
                  "}\n");
        QSignalSpy finished(recorder, &RecorderController::recordFinished);
        QVERIFY(recorder->startRecord(mode, 3, QString(), true));
        QVERIFY(recorder->diagnosticRunning());
        p.push(1000);
        // Waiting for the first result before the next push shows that one call of diagnose()
        // leaves the diagnostic running; the second push then brings n to 2 and the stop.
        QTRY_COMPARE(recorder->diagnosticResults().value("count").toInt(), 1);
        QVERIFY(recorder->diagnosticRunning());
        p.push(1000);
        QTRY_VERIFY(!recorder->diagnosticRunning());
        QCOMPARE(recorder->diagnosticResults().value("count").toInt(), 2);
        // The two modes part here: the script-stopped record is already stopping, while the
        // planned one still records and needs more data to reach its length.
        if (mode == QLatin1String("script")) {
            QVERIFY(recorder->stopping());
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        } else {
            QVERIFY(!recorder->stopping());
            QVERIFY(recorder->recording());
            // 1000 + 1000 + 1100 = 3100 frames in all complete the planned 3 s, and the record
            // finishes without a stopRecord().
            p.push(1100);
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
            QCOMPARE(recorder->durationSeconds(), 3);
        }
        QCOMPARE(recorder->diagnosticResults(), (QVariantMap{{"count", 2}}));
        QCOMPARE(recorder->lastRecord().value("state"), QVariant("saved"));
        // The released engine's signals no longer reach the controller.
        if (kvrd::engine::daemon_engine* released = p.engine()) {
            // The engine may be gone already, so this part runs only while it still exists. The
            // values sent below differ from those on show (9 against 2, 0.5 against 1.0), so a
            // connection left in place would change the checks.
            const QString error = recorder->errorMessage();
            QVERIFY(released->setProperty("results", QJsonObject{{"count", 9}}));
            emit released->diagnostic_progress(0.5);
            emit released->diagnostic_stopped();
            QCOMPARE(recorder->errorMessage(), error);
            QCOMPARE(recorder->progress(), 1.0);
            QCOMPARE(recorder->diagnosticResults(), (QVariantMap{{"count", 2}}));
        }
        // The release is not immediate, so the pointer is waited for; the results must outlive the
        // engine that produced them.
        QTRY_VERIFY(!p.engine());
        QCOMPARE(recorder->diagnosticResults(), (QVariantMap{{"count", 2}}));
    }

    // The stream driver delivers in its own thread: the engine's signals
    // arrive queued and the script still ends the record.
    void scriptEndsIntervalFromDataThread()
    {
        RecordProject p(QStringLiteral("2,ok,stream"));
        RecorderController* recorder = p.recorder();
        // The route and the device are set up through the controller here. Both waits below
        // matter: the script is started only once the device is connected and data is arriving.
        QVERIFY(recorder->configureRoute("point", p.deviceUuid, p.pointUuid));
        QVERIFY(recorder->connectPointDevice(p.deviceUuid));
        QTRY_VERIFY(recorder->connected());
        QTRY_VERIFY(recorder->receiving());
        setScript(p, "stop.js", "stop.js",
                  "var n = 0;\n"
                  "function diagnose() {\n"
                  "  n++; kvr.results = {count: n};\n"
                  "  if (n == 3) kvr.diagnostic.stop();\n"
                  "}\n");
        QSignalSpy finished(recorder, &RecorderController::recordFinished);
        QVERIFY(recorder->startRecord("script", 0, QString(), false));
        // Nothing is pushed in this test. The driver's own blocks lead to the three calls of
        // diagnose(), and the record finishes by itself.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QVERIFY(!recorder->diagnosticRunning());
        QCOMPARE(recorder->diagnosticResults(), (QVariantMap{{"count", 3}}));
        QCOMPARE(recorder->lastRecord().value("state"), QVariant("saved"));
        recorder->releasePointDevice();
        QVERIFY(!recorder->testDriver());
    }

    // The engine refuses the script: a script-stopped record is stopped at
    // once and stored, and the start answers false; a record of planned
    // length goes on without its diagnostic.
    void engineRefusal_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("script-stopped") << "script";
        QTest::newRow("planned length") << "custom";
    }
    void engineRefusal()
    {
        QFETCH(QString, mode);
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        // The parenthesis is never closed, so the text passes the name, size and blank checks and
        // fails only when the engine parses it.
        setScript(p, "broken.js", "broken.js", "function diagnose( {\n");
        QSignalSpy finished(recorder, &RecorderController::recordFinished);
        // One block reaches the file between the start and the stop. The
        // handler reads locals of this function, so its connection goes with
        // `handler`, before them: the recorder still announces its state as
        // the project is torn down.
        bool pushed = false;
        QObject handler;
        connect(recorder, &RecorderController::stateChanged, &handler, [&] {
            // The flag is set before the push, so a state change announced from within the push
            // can't push a second block.
            if (recorder->recording() && !pushed) {
                pushed = true;
                p.push(300);
            }
        });
        const bool scriptStop = mode == QLatin1String("script");
        // The return value depends on the mode although the script and the message are the same:
        // false for "script", where nothing else could end the record, true for the planned
        // length.
        QCOMPARE(recorder->startRecord(mode, 5, QString(), true), !scriptStop);
        QCOMPARE(recorder->errorMessage(), QStringLiteral("Диагностический скрипт не запущен движком."));
        QVERIFY(!recorder->diagnosticRunning());
        QVERIFY(!p.engine());
        if (!scriptStop) {
            QCOMPARE(recorder->status(), QStringLiteral("Идёт запись точки «Насос 1» · 5 с."));
            QVERIFY(!recorder->stopping());
            recorder->stopRecord();
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
            return;
        }
        QVERIFY(recorder->stopping());
        QCOMPARE(recorder->status(), QStringLiteral("Остановка записи и завершение WAV…"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        // 300 frames of 2 channels at 4 bytes make 2400 bytes, and with the 124 bytes in front of
        // them the file has 2524. The block pushed between start and stop is therefore stored
        // completely.
        QCOMPARE(QFileInfo(recorder->recordPath()).size(), 124 + 300 * 2 * 4);
        QCOMPARE(p.point()->recordsModel->items().size(), 1);
    }

    // Errors reach errorMessage, with the line when the value has one; the
    // status line stays.
    void errors_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("error with a line") << "\n\n(function() { return new Error('boom'); })()"
                                           << QStringLiteral("Ошибка диагностики: Error: boom (строка 3)");
        QTest::newRow("line 0") << "({lineNumber: 0, toString: function() { return 'plain'; }})"
                                << QStringLiteral("Ошибка диагностики: plain");
        QTest::newRow("no line") << "({toString: function() { return 'bare'; }})"
                                 << QStringLiteral("Ошибка диагностики: bare");
    }
    void errors()
    {
        QFETCH(QString, value);
        QFETCH(QString, text);
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        setScript(p, "run.js", "run.js", minimal.toUtf8());
        QVERIFY(recorder->startRecord("script", 0, QString(), false));
        const QString status = recorder->status();
        // The value is made by an engine of the test's own. `error` is declared after `js`, so it
        // is destroyed first and never outlives the engine it belongs to.
        QJSEngine js;
        const QJSValue error = js.evaluate(value);
        QVERIFY(!error.isUndefined());
        // The signal is emitted directly on the running engine and the message is checked right
        // after, without waiting. The error does not end the diagnostic or the record.
        emit p.engine()->error_occured(error);
        QCOMPARE(recorder->errorMessage(), text);
        QCOMPARE(recorder->status(), status);
        QVERIFY(recorder->diagnosticRunning());
        recorder->stopRecord();
        QTRY_VERIFY(!recorder->recording());
    }

    // A script error raised in diagnose() comes from the engine itself.
    void scriptErrorFromEngine()
    {
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        // The throw stands on the second line of the file, and the message must count lines as the
        // file does.
        setScript(p, "throw.js", "throw.js", "function diagnose() {\n  throw new Error('sensor');\n}\n");
        QVERIFY(recorder->startRecord("custom", 5, QString(), true));
        p.push(1000);
        QTRY_COMPARE(recorder->errorMessage(),
                     QStringLiteral("Ошибка диагностики: Error: sensor (строка 2)"));
        QCOMPARE(recorder->status(), QStringLiteral("Идёт запись точки «Насос 1» · 5 с."));
        recorder->stopRecord();
        QTRY_VERIFY(!recorder->recording());
    }

    void progress_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("shown"); // -1: ignored
        QTest::newRow("inside") << "script" << 0.25 << 0.25;
        // Values outside 0 to 1 are brought to the nearer end: 1.5 shows as 1.0 and -0.2 as 0.0.
        QTest::newRow("above 1") << "script" << 1.5 << 1.0;
        QTest::newRow("below 0") << "script" << -0.2 << 0.0;
        // NaN fails every comparison, so a plain limit to the range could let it through; it must
        // show as 0.
        QTest::newRow("not a number") << "script" << std::numeric_limits<double>::quiet_NaN() << 0.0;
        // A record of planned length does not take its progress from the script. After 0.5 and 0.9
        // from the engine, progress must still be below 0.1 of the 100 s.
        QTest::newRow("planned length") << "custom" << 0.9 << -1.0;
    }
    void progress()
    {
        QFETCH(QString, mode);
        QFETCH(double, value);
        QFETCH(double, shown);
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        setScript(p, "run.js", "run.js", minimal.toUtf8());
        QVERIFY(recorder->startRecord(mode, 100, QString(), true));
        // Moves the progress away from 0 first. Without it the rows expecting 0.0 would pass even
        // if the second value were ignored.
        emit p.engine()->diagnostic_progress(0.5);
        emit p.engine()->diagnostic_progress(value);
        if (shown >= 0)
            QCOMPARE(recorder->progress(), shown);
        else
            QVERIFY(recorder->progress() < 0.1);
        recorder->stopRecord();
        QTRY_VERIFY(!recorder->recording());
    }

    // Detaching the project while the diagnostic runs releases both objects.
    void closeDuringDiagnostic()
    {
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        setScript(p, "run.js", "run.js", minimal.toUtf8());
        QVERIFY(recorder->startRecord("script", 0, QString(), false));
        // QPointer turns null when its object is deleted. The checks follow setProject() without a
        // wait, so both objects must be gone when that call returns.
        QPointer<kvrd::engine::daemon_engine> engine = p.engine();
        QPointer<kvrd::engine::daemon_recorder> pointRecorder = p.pointRecorder();
        p.push(500);
        recorder->setProject(nullptr);
        QVERIFY(!engine);
        QVERIFY(!pointRecorder);
        QVERIFY(!recorder->diagnosticRunning());
        QVERIFY(!recorder->recording());
    }
};

QTEST_MAIN(RecorderControllerDiagnosticTest)
#include "tst_recorder_controller_diagnostic.moc"
