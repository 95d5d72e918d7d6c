// The diagnostic runner's single run over real engines and recordings: its
// refusals, the script file rules, scale factors, module search order, script
// errors, progress, the engine's life cycle, the runs that end with the
// playback, and the order of the published meta-object members.
#include "tst_diagnostic_runner_support.h"

#include <vovezero/diagnostics/diagnostic_runner.h>
#include <vovezero/editor/project_editor.h>
#include <vovezero/session/project_session.h>

#include <kvr_core/analog_data.h>
#include <kvr_hw/player.h>
#include <kvr_hw/player_file_wav.h>
#include <kvr_script/engine_diagnostic.h>

#include <QMetaMethod>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using runner_test::Project;

namespace {

// One interval of one second, then the end: the last value of channel 0.
const QByteArray oneSecond = "kvr.diagnostic.interval = 1;\n"
                             "function diagnose() {\n"
                             "    kvr.results = {last: kvr.analog_inputs[0].back_value};\n"
                             "    kvr.diagnostic.stop();\n"
                             "}\n";

// Plays the recording again and again and never ends by itself.
const QByteArray endless = "kvr.diagnostic.interval = 1000;\nfunction diagnose() {}\n";

// Shared by the first five refusal rows. A blank name, a name with a folder part and a name
// without the .js suffix are answered with this same text, before any question of whether such a
// file exists.
const QString chooseText = QStringLiteral("Выберите диагностический JS-файл из папки scripts.");

// A runner whose parent answers an editor property, as the session does.
class EditorParent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* editor READ editor CONSTANT)
public:
    // CONSTANT only says that no change signal exists. Each property read still calls this getter,
    // so a test can swap m_editor between two starts and the next start sees the new value.
    QObject* editor() const { return m_editor; }
    // Not owned; it points to an object on the test's stack. Null stands for a parent that has no
    // editor, which must count as no exchange running.
    QObject* m_editor = nullptr;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without the ending. The class keeps no fields, so no project, runner or
// engine carries over from one test or row to the next.
class tst_diagnostic_runner : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void noProject();
    void scriptSizeBoundary();
    void trimmedNameAndCapitalSuffix();
    void singleRunPublishesResults();
    void scaleFactors_data();
    void scaleFactors();
    void moduleSearchOrder_data();
    void moduleSearchOrder();
    void scriptErrorWithLine_data();
    void scriptErrorWithLine();
    void classifierGuard();
    void progressClamping_data();
    void progressClamping();
    void restartDropsLateNotices();
    void idleStopEmitsNothing();
    void stopDuringRun();
    void setProjectSameAndOther();
    void destructionMidRun();
    void playbackEndsFirst_data();
    void playbackEndsFirst();
    void scriptWithoutStopEndsAfterOnePass_data();
    void scriptWithoutStopEndsAfterOnePass();
    void storedRangesInInfo();
    void floatRecordingFromSox();
    void exchangeBusyBlocksRun();
    void exchangeWithTheRealSession();
    void metaObjectOrder();
};

void tst_diagnostic_runner::refusals_data()
{
    // The columns are matched to the values of a row by position, and QFETCH finds them by name,
    // so a new column has to be added here, in each row and in the test body. recordExtra holds
    // keys that are laid over the ordinary record.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonObject>("recordExtra");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("message");
    const QJsonObject none;
    const QString two = QStringLiteral("two.wav");
    QTest::newRow("empty name") << "   " << none << two << chooseText;
    QTest::newRow("folder part") << "libs/one.js" << none << two << chooseText;
    QTest::newRow("parent folder") << "../one.js" << none << two << chooseText;
    QTest::newRow("other suffix") << "one.txt" << none << two << chooseText;
    QTest::newRow("no suffix") << "one" << none << two << chooseText;
    // The name is padded with spaces and the expected text is not, so the message has to carry the
    // trimmed name.
    QTest::newRow("missing script") << " none.js " << none << two << "Скрипт не найден: none.js";
    // The test creates dir.js as a folder. Its name passes the suffix rule, so only a check for a
    // regular file can give this answer.
    QTest::newRow("folder named like a script") << "dir.js" << none << two << "Скрипт не найден: dir.js";
    QTest::newRow("blank script") << "blank.js" << none << two << "Выбранный скрипт пуст.";
    // The script in this row is valid, so the refusal can come only from the recording, which no
    // step of the test creates.
    QTest::newRow("no WAV") << "one.js" << none << "none.wav"
                            << "Не найден WAV-файл выбранной записи.";
    // text.wav exists but holds plain text. It therefore passes the check for a missing file and
    // is refused one step later, when no channels are found in it.
    QTest::newRow("no channels") << "one.js" << none << "text.wav"
                                 << "В WAV-файле не найдены каналы.";
    // An enabled selection with an empty list of ranges is an error of its own. It does not fall
    // back to the whole recording.
    QTest::newRow("invalid ranges") << "one.js"
                                    << QJsonObject{{"__vovezeroSignalSelection",
                                                    QJsonObject{{"enabled", true}, {"ranges", QJsonArray()}}}}
                                    << two
                                    << "Выберите хотя бы один диапазон или включите обработку всей записи.";
}

void tst_diagnostic_runner::refusals()
{
    QFETCH(QString, name);
    QFETCH(QJsonObject, recordExtra);
    QFETCH(QString, fileName);
    QFETCH(QString, message);

    // Declared before the runner so that it is destroyed after it: the runner works with a plain
    // pointer to this project. The other tests keep the same order.
    Project p;
    // The files are laid out alike for each row, so that the outcome depends on the row's name and
    // record alone and not on a file that happens to be absent.
    QVERIFY(p.script("one.js", oneSecond));
    QVERIFY(p.script("blank.js", " \n\t\n "));
    QVERIFY(QDir(p.folder).mkpath("scripts/dir.js"));
    QVERIFY(runner_test::writeFile(p.folder + "text.wav", "not a recording"));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    QJsonObject record = p.record(fileName);
    for (auto it = recordExtra.begin(); it != recordExtra.end(); ++it)
        record.insert(it.key(), it.value());

    // Created after setProject(), so the single notice expected at the end belongs to start(). A
    // refused start also announces its results once, although they are empty.
    QSignalSpy results(&runner, &DiagnosticRunner::resultsChanged);
    QVERIFY(!runner.start(name, record));
    QCOMPARE(runner.errorMessage(), message);
    QCOMPARE(runner.status(), QStringLiteral("Ошибка"));
    QVERIFY(!runner.running());
    QVERIFY(!runner.engine());
    QVERIFY(runner.results().isEmpty());
    QCOMPARE(results.count(), 1);
}

void tst_diagnostic_runner::noProject()
{
    // setProject() is not called here. Both entry points that take a script name must report the
    // absent project themselves, before they look at the name or the record.
    DiagnosticRunner runner;
    QVERIFY(!runner.start("one.js", QJsonObject()));
    QCOMPARE(runner.errorMessage(), QStringLiteral("Нет открытого проекта."));
    QCOMPARE(runner.status(), QStringLiteral("Ошибка"));
    QVERIFY(!runner.prepareProgram("one.js"));
    QCOMPARE(runner.errorMessage(), QStringLiteral("Нет открытого проекта."));
}

void tst_diagnostic_runner::scriptSizeBoundary()
{
    Project p;
    // The filler goes into a trailing comment, so the script still runs. oneSecond ends with a
    // line break, which puts the two slashes on a line of their own, and the number of x
    // characters is the limit minus the bytes already there.
    QByteArray exact = oneSecond + "//";
    exact += QByteArray(DiagnosticRunner::maxScriptBytes - exact.size(), 'x');
    // Pins the limit itself: 4 * 1024 * 1024 = 4194304 bytes. Without this check a changed
    // constant would move both test files along with it and go unnoticed.
    QCOMPARE(exact.size(), 4194304);
    QVERIFY(p.script("exact.js", exact));
    // One byte over the limit, while the other file has exactly the limit, so the two together
    // show that the limit is inclusive.
    QVERIFY(p.script("over.js", exact + "x"));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());

    // start() and prepareProgram() refuse the same file with different texts. prepareProgram()
    // uses one message for a file that is missing and for one that is too large.
    QVERIFY(!runner.start("over.js", p.record()));
    QCOMPARE(runner.errorMessage(), QStringLiteral("Размер скрипта превышает допустимые 4 МБ."));
    QVERIFY(!runner.prepareProgram("over.js"));
    QCOMPARE(runner.errorMessage(), QStringLiteral("Диагностический скрипт не найден или слишком велик."));

    QVERIFY(runner.prepareProgram("exact.js"));
    QVERIFY(runner.start("exact.js", p.record()));
    QTRY_VERIFY(!runner.running());
    QCOMPARE(runner.status(), QStringLiteral("Диагностика завершена"));
}

void tst_diagnostic_runner::trimmedNameAndCapitalSuffix()
{
    Project p;
    QVERIFY(p.script("Run.JS", oneSecond));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    // Spaces and a tab around the name are removed, and the suffix is accepted in capitals. The
    // stem and suffix keep their letter case, as activeScript() shows below.
    QVERIFY(runner.start("  Run.JS \t", p.record()));
    QCOMPARE(runner.activeScript(), QStringLiteral("Run.JS"));
    // No events have been processed since start() returned, so these checks see the run still
    // under way. The script's name has to outlast the run, which the last check covers.
    QCOMPARE(runner.status(), QStringLiteral("Диагностика выполняется…"));
    QVERIFY(runner.running());
    QTRY_VERIFY(!runner.running());
    QCOMPARE(runner.activeScript(), QStringLiteral("Run.JS"));
}

void tst_diagnostic_runner::singleRunPublishesResults()
{
    Project p;
    QVERIFY(p.script("plots.js", "kvr.diagnostic.interval = 1;\n"
                                 "function diagnose() {\n"
                                 "    kvr.results = {last: kvr.analog_inputs[1].back_value,"
                                 "                   base: kvr.diagnostic.time};\n"
                                 "    kvr.diagnostic.stop();\n"
                                 "}\n"));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    // The counts depend on the spies being in place before start(): one notice when the old
    // results are emptied, and a second when the new ones are published at the end.
    QSignalSpy results(&runner, &DiagnosticRunner::resultsChanged);
    QSignalSpy state(&runner, &DiagnosticRunner::stateChanged);
    QVERIFY(runner.start("plots.js", p.record()));
    QCOMPARE(results.count(), 1); // emptied at the start
    QTRY_VERIFY(!runner.running());
    QCOMPARE(results.count(), 2);
    QCOMPARE(runner.status(), QStringLiteral("Диагностика завершена"));
    QCOMPARE(runner.progress(), 1.0);
    QVERIFY(runner.errorMessage().isEmpty());
    // The first second of channel 1 ends with frame 999 (+ 0.25).
    QCOMPARE(runner.results().value("last").toDouble(), 999.25);
    // The script reads the time inside the first callback, which comes after one interval of 1 s,
    // hence 1.0.
    QCOMPARE(runner.results().value("base").toDouble(), 1.0);
    // The engine stays until the next run; a late end changes nothing.
    QVERIFY(runner.engine());
    // The signal is then emitted by hand to imitate a second end of the same run. The counter is
    // taken just before it, so a repeated finish would show up as one more state change.
    const int before = state.count();
    emit runner.engine()->diagnostic_stopped();
    QCOMPARE(state.count(), before);
}

void tst_diagnostic_runner::scaleFactors_data()
{
    QTest::addColumn<QJsonObject>("options");
    QTest::addColumn<double>("scale0");
    QTest::addColumn<double>("scale1");
    // Builds one signal entry as the record options store it: a channel index counted from 0 and
    // the factor for that channel.
    const auto entry = [](int port, double scale) {
        return QJsonObject{{"portNumber", port}, {"scaleFactor", scale}};
    };
    QTest::newRow("none") << QJsonObject() << 1.0 << 1.0;
    QTest::newRow("signalsModel") << QJsonObject{{"signalsModel", QJsonArray{entry(1, 2.5)}}} << 1.0 << 2.5;
    // The recording has two channels, so ports 5 and -1 match nothing and are skipped. The entry
    // for port 0 after them still applies, so a bad entry does not end the reading of the list.
    QTest::newRow("port outside the file")
        << QJsonObject{{"signalsModel", QJsonArray{entry(5, 3.0), entry(-1, 3.0), entry(0, 0.5)}}} << 0.5
        << 1.0;
    // Both entries name port 0. The second has no factor and so counts as 1, and that default
    // replaces the 3.0 before it instead of leaving it in place.
    QTest::newRow("later entry wins, missing factor is 1")
        << QJsonObject{{"signalsModel", QJsonArray{entry(0, 3.0), QJsonObject{{"portNumber", 0}}}}} << 1.0
        << 1.0;
    // An empty signalsModel is treated like a missing one, so the factor 4.0 is taken from
    // signals.
    QTest::newRow("signals when signalsModel is empty")
        << QJsonObject{{"signalsModel", QJsonArray()}, {"signals", QJsonArray{entry(0, 4.0)}}} << 4.0 << 1.0;
    QTest::newRow("signals when signalsModel is missing")
        << QJsonObject{{"signals", QJsonArray{entry(1, 4.0)}}} << 1.0 << 4.0;
    // The two lists are not merged. Once signalsModel has entries, signals is ignored, and channel
    // 0 stays at 1.0 although signals gives it 4.0.
    QTest::newRow("signalsModel before signals")
        << QJsonObject{{"signalsModel", QJsonArray{entry(1, 2.0)}}, {"signals", QJsonArray{entry(0, 4.0)}}}
        << 1.0 << 2.0;
}

void tst_diagnostic_runner::scaleFactors()
{
    QFETCH(QJsonObject, options);
    QFETCH(double, scale0);
    QFETCH(double, scale1);
    Project p;
    QVERIFY(p.script("one.js", oneSecond));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    QVERIFY(runner.start("one.js", p.record("two.wav", options)));
    QVERIFY(runner.engine());
    QCOMPARE(runner.engine()->count_ai(), 2);
    // The factors are checked before the first callback can be waited for: they have to be on the
    // inputs by the time start() returns, or the first samples would reach the script unscaled.
    QCOMPARE(runner.engine()->analog_input(0)->scale(), scale0);
    QCOMPARE(runner.engine()->analog_input(1)->scale(), scale1);
    QTRY_VERIFY(!runner.running());
    // Channel 0 ends its first second with frame 999, scaled.
    QCOMPARE(runner.results().value("last").toDouble(), 999.0 * scale0);
}

void tst_diagnostic_runner::moduleSearchOrder_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("found");
    // Each row drops the folder that won the row before it, so the three rows together fix the
    // whole order: scripts/libs, then modules, then scripts.
    QTest::newRow("all three") << QStringList{"scripts/libs", "modules", "scripts"} << "scripts/libs";
    QTest::newRow("modules before scripts") << QStringList{"modules", "scripts"} << "modules";
    QTest::newRow("scripts last") << QStringList{"scripts"} << "scripts";
}

void tst_diagnostic_runner::moduleSearchOrder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, found);
    Project p;
    for (const QString& folder : folders) {
        QVERIFY(QDir(p.folder).mkpath(folder));
        // The module has the same name in each folder and exports the folder it lies in. The value
        // that reaches the results therefore tells which copy was loaded.
        QVERIFY(runner_test::writeFile(p.folder + folder + "/same.mjs",
                                       "export var where = '" + folder.toUtf8() + "';"));
    }
    // The import stands at the top level and is resolved while the script is evaluated, within
    // start(). The callback only passes the value on.
    QVERIFY(p.script("mod.js",
                     "var where = kvr.import('same.mjs').where;\n"
                     "kvr.diagnostic.interval = 1;\n"
                     "function diagnose() { kvr.results = {where: where}; kvr.diagnostic.stop(); }\n"));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    QVERIFY(runner.start("mod.js", p.record()));
    QTRY_VERIFY(!runner.running());
    QCOMPARE(runner.results().value("where").toString(), found);
    // Relative kvr.io paths resolve below the project folder.
    QCOMPARE(runner.engine()->base_folder(), QDir::cleanPath(p.folder));
}

void tst_diagnostic_runner::scriptErrorWithLine_data()
{
    QTest::addColumn<QByteArray>("script");
    // Tells what start() returns. An error at the top level happens inside start() and makes it
    // fail; an error in diagnose() comes after start() has already returned true, and so has a
    // different status text.
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    QTest::newRow("while evaluating")
        << QByteArray("var a = 1;\nvar b = 2;\nthrow new Error('at the top');\n") << false
        << "Error: at the top (строка 3)"
        << "Ошибка запуска";
    QTest::newRow("in a data callback") << QByteArray("kvr.diagnostic.interval = 0.5;\n"
                                                      "function diagnose() {\n"
                                                      "    kvr.results = {seen: true};\n"
                                                      "    throw new Error('in diagnose');\n"
                                                      "}\n")
                                        << true << "Error: in diagnose (строка 4)"
                                        << "Диагностика завершена с ошибкой";
}

void tst_diagnostic_runner::scriptErrorWithLine()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, accepted);
    QFETCH(QString, message);
    QFETCH(QString, status);
    Project p;
    QVERIFY(p.script("err.js", script));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    QCOMPARE(runner.start("err.js", p.record()), accepted);
    // Passes at once for the row that start() refuses. For the other row it processes events until
    // the failed callback has been reported.
    QTRY_VERIFY(!runner.running());
    QCOMPARE(runner.errorMessage(), message);
    QCOMPARE(runner.status(), status);
    // A script that fails while it is evaluated leaves no engine behind. One that fails in a
    // callback keeps its engine, as a finished run does.
    QCOMPARE(bool(runner.engine()), accepted);
}

void tst_diagnostic_runner::classifierGuard()
{
    // A CSV classifier script is replaced by one statement that throws the
    // classifier's message, even with the point's classifier disabled.
    Project p;
    // Run as written, this script would stop after one second without an error. The failure below
    // can therefore come only from the replacement, and the line number is 1 because the
    // replacement is a single statement.
    QVERIFY(p.script("csv.js", "var x_learn_arr = [], x_test_deviation_arr = [];\n"
                               "function calcDeviations() {}\n"
                               "kvr.diagnostic.interval = 1;\n"
                               "function diagnose() { kvr.diagnostic.stop(); }\n"));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    QVERIFY(!runner.start("csv.js", p.record()));
    QCOMPARE(runner.status(), QStringLiteral("Ошибка запуска"));
    QCOMPARE(runner.errorMessage(),
             QStringLiteral(
                 "Error: Этот скрипт классифицирует CSV, а не WAV-запись. Используйте проверку CSV во "
                 "вкладке «Тестирование», а точке назначьте скрипт расчёта параметров сигнала. (строка 1)"));
}

void tst_diagnostic_runner::progressClamping_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("progress");
    QTest::newRow("inside") << 0.4 << 0.4;
    QTest::newRow("one") << 1.0 << 1.0;
    QTest::newRow("above one") << 1.5 << 1.0;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("negative") << -0.2 << 0.0;
    // NaN compares false with any number, so the two bounds alone would not catch it. It has to
    // end up as 0, while infinity is cut to 1 like other values above the range.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1.0;
}

void tst_diagnostic_runner::progressClamping()
{
    QFETCH(double, value);
    QFETCH(double, progress);
    Project p;
    QVERIFY(p.script("endless.js", endless));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    QVERIFY(runner.start("endless.js", p.record()));
    // Created after start() so that the state changes of the start are not counted. The script
    // reports no progress itself, which leaves the emit below as the only source.
    QSignalSpy state(&runner, &DiagnosticRunner::stateChanged);
    emit runner.engine()->diagnostic_progress(value);
    // One report gives one notice, also in the rows where the progress was 0 before and stays 0.
    QCOMPARE(state.count(), 1);
    QCOMPARE(runner.progress(), progress);
    runner.stop();
}

void tst_diagnostic_runner::restartDropsLateNotices()
{
    // The old engine reports progress and errors from its playback thread as
    // fast as it can; whatever is still queued when the next run starts must
    // not reach that run.
    Project p;
    // With an interval of 0.01 s the error comes on call 151, at 1.51 s of the recording. Up to
    // then there is a stream of progress notices, so both kinds may be pending when the next run
    // starts.
    QVERIFY(p.script("flood.js", "var calls = 0;\n"
                                 "kvr.diagnostic.interval = 0.01;\n"
                                 "function diagnose() {\n"
                                 "    calls++;\n"
                                 "    kvr.diagnostic.progress = 0.5;\n"
                                 "    if (calls > 150) throw new Error('late');\n"
                                 "}\n"));
    QVERIFY(p.script("endless.js", endless));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    for (int round = 0; round < 3; ++round) {
        QVERIFY(runner.start("flood.js", p.record()));
        // Waits 0, 20 and 40 ms in the three rounds, so the restart meets the first run at
        // different stages.
        QTest::qWait(20 * round);
        QVERIFY(runner.start("endless.js", p.record()));
        // qWait() processes events, so notices left in the queue by the old engine would be
        // delivered here. The checks mean something only after this wait.
        QTest::qWait(150);
        QVERIFY(runner.running());
        // The second script does not set its progress, so a value such as 0.5 could have come only
        // from the first one.
        QCOMPARE(runner.progress(), 0.0);
        QVERIFY(runner.errorMessage().isEmpty());
        QCOMPARE(runner.status(), QStringLiteral("Диагностика выполняется…"));
    }
    runner.stop();
}

void tst_diagnostic_runner::idleStopEmitsNothing()
{
    Project p;
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    // The spies are attached after setProject(), which may report changes of its own. The second
    // stop() covers a repeated call without a run.
    QSignalSpy state(&runner, &DiagnosticRunner::stateChanged);
    QSignalSpy results(&runner, &DiagnosticRunner::resultsChanged);
    runner.stop();
    runner.stop();
    QCOMPARE(state.count(), 0);
    QCOMPARE(results.count(), 0);
}

void tst_diagnostic_runner::stopDuringRun()
{
    Project p;
    // Unlike the shared endless script, this one sets progress and results on each call, so that
    // stop() has something to discard.
    QVERIFY(p.script("endless.js",
                     "kvr.diagnostic.interval = 0.1;\n"
                     "function diagnose() { kvr.diagnostic.progress = 0.7; kvr.results = {x: 1}; }\n"));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    QVERIFY(runner.start("endless.js", p.record()));
    // Progress above 0 proves that diagnose() has run at least once. Without this wait the empty
    // results below would be true even if stop() did not discard anything.
    QTRY_VERIFY(runner.progress() > 0.0);
    QSignalSpy state(&runner, &DiagnosticRunner::stateChanged);
    runner.stop();
    QCOMPARE(state.count(), 1);
    QVERIFY(!runner.engine());
    // Gives late notices from the stopped engine time to arrive. The counter must stay at the one
    // change made by stop() itself.
    QTest::qWait(100);
    QCOMPARE(state.count(), 1);
    QCOMPARE(runner.status(), QStringLiteral("Диагностика остановлена"));
    QVERIFY(runner.errorMessage().isEmpty());
    QVERIFY(runner.results().isEmpty());
    QCOMPARE(runner.progress(), 0.0);
    QVERIFY(!runner.running());
}

void tst_diagnostic_runner::setProjectSameAndOther()
{
    Project p;
    Project other;
    QVERIFY(p.script("one.js", oneSecond));
    QVERIFY(p.script("endless.js", endless));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    QVERIFY(runner.start("one.js", p.record()));
    QTRY_VERIFY(!runner.running());
    QVERIFY(!runner.results().isEmpty());

    QSignalSpy state(&runner, &DiagnosticRunner::stateChanged);
    QSignalSpy results(&runner, &DiagnosticRunner::resultsChanged);
    QSignalSpy scripts(&runner, &DiagnosticRunner::scriptsChanged);
    QSignalSpy ranges(&runner, &DiagnosticRunner::signalSelectionsChanged);
    runner.setProject(p.project.get());
    // Counts cannot be negative, so one sum of 0 proves that none of the four signals was sent.
    // Setting the project that is already set must also keep the results.
    QCOMPARE(state.count() + results.count() + scripts.count() + ranges.count(), 0);
    QVERIFY(!runner.results().isEmpty());

    QVERIFY(runner.start("endless.js", p.record()));
    // Removes the notices of the start just made, so the counts below belong to the change of
    // project alone. The other two spies have recorded nothing since the check that their sum was
    // 0.
    state.clear();
    results.clear();
    runner.setProject(other.project.get());
    QVERIFY(!runner.running());
    QVERIFY(!runner.engine());
    QVERIFY(runner.results().isEmpty());
    QVERIFY(runner.plots().isEmpty());
    QVERIFY(runner.errorMessage().isEmpty());
    QVERIFY(runner.activeScript().isEmpty());
    QVERIFY(runner.status().isEmpty());
    QCOMPARE(results.count(), 1);
    QCOMPARE(state.count(), 2); // the stop, then the cleared state
    QCOMPARE(ranges.count(), 1);
    QCOMPARE(scripts.count(), 1); // the other project has no scripts
    QCOMPARE(runner.project(), other.project.get());
}

void tst_diagnostic_runner::destructionMidRun()
{
    Project p;
    QVERIFY(p.script("endless.js", "kvr.diagnostic.interval = 0.05;\n"
                                   "function diagnose() { kvr.diagnostic.progress = 0.5; }\n"));
    // Created on the heap so that it can be deleted in the middle of a run. The wait for progress
    // makes sure that the playback is really under way at that moment.
    auto* runner = new DiagnosticRunner;
    runner->setProject(p.project.get());
    QVERIFY(runner->start("endless.js", p.record()));
    QTRY_VERIFY(runner->progress() > 0.0);
    // QPointer becomes null when its object is destroyed. The check straight after the delete,
    // with no events processed in between, shows that the runner destroys its engine at once and
    // does not leave it to deleteLater().
    QPointer<kvr::scr::engine_diagnostic> engine(runner->engine());
    delete runner;
    QVERIFY(engine.isNull());
    // Whatever the engine had queued finds no receiver.
    QTest::qWait(50);
}

void tst_diagnostic_runner::playbackEndsFirst_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QJsonObject>("selection");
    QTest::addColumn<QVariantMap>("results");
    // The recording lasts 3 s and the interval is 10 s, so diagnose() is not called and nothing is
    // published from it.
    QTest::newRow("recording shorter than the interval")
        << QByteArray("kvr.player.cyclic = false;\nkvr.diagnostic.interval = 10;\n"
                      "function diagnose() { kvr.results = {never: true}; kvr.diagnostic.stop(); }\n")
        << QJsonObject() << QVariantMap();
    // The range from 0.5 to 1.0 gives 0.5 s of signal, less than one interval of 1 s, so the
    // callback is not reached although the file itself is long enough.
    QTest::newRow("range shorter than the interval")
        << QByteArray("kvr.player.cyclic = false;\nkvr.diagnostic.interval = 1;\n"
                      "function diagnose() { kvr.results = {never: true}; kvr.diagnostic.stop(); }\n")
        << QJsonObject{{"enabled", true}, {"ranges", QJsonArray{QJsonObject{{"from", 0.5}, {"to", 1.0}}}}}
        << QVariantMap();
    // 3 s of recording at an interval of 1 s give three calls. What the script set by then is
    // kept, even though the run ends with an error.
    QTest::newRow("script without stop()")
        << QByteArray("kvr.player.cyclic = false;\nvar calls = 0;\nkvr.diagnostic.interval = 1;\n"
                      "function diagnose() { calls++; kvr.results = {calls: calls}; }\n")
        << QJsonObject() << QVariantMap{{"calls", 3}};
}

void tst_diagnostic_runner::playbackEndsFirst()
{
    QFETCH(QByteArray, script);
    QFETCH(QJsonObject, selection);
    QFETCH(QVariantMap, results);
    Project p;
    QVERIFY(p.script("short.js", script));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    QJsonObject record = p.record();
    // The rows without a selection leave the key out of the record altogether, which means the
    // whole recording.
    if (!selection.isEmpty())
        record.insert("__vovezeroSignalSelection", selection);
    QVERIFY(runner.start("short.js", record));
    QTRY_VERIFY_WITH_TIMEOUT(!runner.running(), 10000);
    QCOMPARE(runner.errorMessage(),
             QStringLiteral("Запись закончилась раньше, чем скрипт завершил диагностику."));
    QCOMPARE(runner.status(), QStringLiteral("Диагностика завершена с ошибкой"));
    // Progress reaches 1 because the playback has run to its end. It says nothing about success,
    // which status and errorMessage tell.
    QCOMPARE(runner.progress(), 1.0);
    // The capture adds the applied selection to what the script set.
    QVariantMap published = runner.results();
    // take() also removes the entry, so the comparison below sees only what the script set. The
    // entry is required in the rows without a selection too.
    QVERIFY(published.take("__vovezeroSignalSelection").toMap().contains("ranges"));
    QCOMPARE(published, results);
}

void tst_diagnostic_runner::scriptWithoutStopEndsAfterOnePass_data()
{
    QTest::addColumn<QJsonObject>("selection");
    QTest::addColumn<int>("calls");
    QTest::newRow("whole recording") << QJsonObject() << 3;
    // From 0.5 to 2.5 are 2 s, so an interval of 1 s fits twice. One call more would mean that the
    // loop had started the range again.
    QTest::newRow("a range of two seconds")
        << QJsonObject{{"enabled", true}, {"ranges", QJsonArray{QJsonObject{{"from", 0.5}, {"to", 2.5}}}}}
        << 2;
}

// The engine plays the recording in a loop; a script that never stops the
// diagnostic ends after one pass, having seen every interval of it once. A
// batch of two such records ends with both counted as calculation errors.
void tst_diagnostic_runner::scriptWithoutStopEndsAfterOnePass()
{
    QFETCH(QJsonObject, selection);
    QFETCH(int, calls);
    // Does not switch off cyclic playback, unlike the scripts of the previous test. The end after
    // one pass therefore has to come from the run itself and not from a setting in the script.
    const QByteArray script = "var calls = 0;\nkvr.diagnostic.interval = 1;\n"
                              "function diagnose() { calls++; kvr.results = {calls: calls}; }\n";
    const QString endedFirst = QStringLiteral("Запись закончилась раньше, чем скрипт завершил диагностику.");
    {
        // The block destroys this project and runner before the batch below builds its own, so the
        // two parts do not share state.
        Project p;
        QVERIFY(p.script("nostop.js", script));
        DiagnosticRunner runner;
        runner.setProject(p.project.get());
        QJsonObject record = p.record();
        if (!selection.isEmpty())
            record.insert("__vovezeroSignalSelection", selection);
        QVERIFY(runner.start("nostop.js", record));
        QTRY_VERIFY_WITH_TIMEOUT(!runner.running(), 60000);
        QCOMPARE(runner.errorMessage(), endedFirst);
        QCOMPARE(runner.status(), QStringLiteral("Диагностика завершена с ошибкой"));
        QVariantMap published = runner.results();
        // Removes the entry added by the capture, so that an exact comparison with the number of
        // calls is possible.
        published.remove("__vovezeroSignalSelection");
        QCOMPARE(published, (QVariantMap{{"calls", calls}}));
    }
    // The batch part does not use a selection, so it runs for the whole recording only and is not
    // repeated for the second row.
    if (!selection.isEmpty())
        return;
    batch_test::Plant p;
    QVERIFY(runner_test::writeFile(p.scriptPath("nostop.js"), script));
    p.record(0, "a", 1);
    p.record(0, "b", 2);
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    // Attached before startBatch() so that the end cannot be missed, however early it comes.
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    QVERIFY(runner.startBatch("T1", {{p.pointText(0), "nostop.js"}}, {p.pointText(0)}, false));
    QCOMPARE(runner.totalCount(), 2);
    QVERIFY(finished.wait(60000));
    // The batch name comes back with 0 and 2: both records fall under calculation errors. They
    // still count as completed, as completedCount() shows below.
    QCOMPARE(finished.at(0), (QVariantList{"T1", 0, 2}));
    QVERIFY(!runner.running());
    QCOMPARE(runner.completedCount(), 2);
    QCOMPARE(runner.errorMessage(), endedFirst);
    // Both records of the point failed alike: the point's reason once.
    QCOMPARE(runner.recordIssues(),
             QStringList{QStringLiteral("Точка «%1»: %2").arg(p.pointNode(0)->getName(), endedFirst)});
    // A record that ends with an error leaves no row in the table, although its script had set
    // results before the recording ended.
    QCOMPARE(p.column("SELECT count(*) FROM pointResults"), QStringList{"0"});
}

void tst_diagnostic_runner::storedRangesInInfo()
{
    // Ranges stored with the recording make total_time() their summed length
    // (1 s here); a selection is still checked against the file's 3 s.
    Project p;
    {
        // The player lives only in this block, so it is gone before the .info file is looked for
        // and before the runner works with the same recording.
        kvr::hw::player_file_wav wav(nullptr, p.wav);
        QVERIFY(wav.is_open);
        kvr::hw::player_file::time_ranges stored{{0.0, 1.0}};
        wav.set_ranges(stored.begin(), stored.end());
    }
    QVERIFY(QFileInfo::exists(p.wav + ".info"));
    QVERIFY(p.script("one.js", oneSecond));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    // This range ends at 2.5 s, beyond the stored length of 1 s but within the 3 s of the file. A
    // check against total_time() would refuse it.
    const QVariantMap selection{{"enabled", true},
                                {"ranges", QVariantList{QVariantMap{{"from", 1.5}, {"to", 2.5}}}}};
    QCOMPARE(runner.setSignalSelection(p.record(), selection).value("success").toBool(), true);
    // The record is built anew and carries no selection, so the range used by this run is the one
    // that setSignalSelection() saved.
    QVERIFY(runner.start("one.js", p.record()));
    QTRY_VERIFY(!runner.running());
    QCOMPARE(runner.status(), QStringLiteral("Диагностика завершена"));
    // The first second of the chosen range ends with frame 2499.
    QCOMPARE(runner.results().value("last").toDouble(), 2499.0);
}

void tst_diagnostic_runner::floatRecordingFromSox()
{
    Project p;
    const QString path = p.folder + "float.wav";
    QProcess sox;
    // Makes 2 s of a 100 Hz sine with 4 channels of 32-bit floating-point samples at 2000 Hz. The
    // -n stands for no input file. The length is twice the interval, so the script stops before
    // the recording ends.
    sox.start("sox", {"-n", "-r", "2000", "-c", "4", "-e", "floating-point", "-b", "32", path, "synth", "2",
                      "sine", "100"});
    // A machine without sox skips the test. Once the program has started, a timeout or a non-zero
    // exit code is a failure.
    if (!sox.waitForStarted(5000))
        QSKIP("sox is not installed");
    QVERIFY(sox.waitForFinished(10000));
    QCOMPARE(sox.exitCode(), 0);
    QVERIFY(p.script("rms.js",
                     "kvr.diagnostic.interval = 1;\n"
                     "function diagnose() {\n"
                     "    var ch = kvr.analog_inputs[3];\n"
                     "    kvr.results = {channels: kvr.analog_inputs.length, size: Number(ch.size)};\n"
                     "    kvr.diagnostic.stop();\n"
                     "}\n"));
    DiagnosticRunner runner;
    runner.setProject(p.project.get());
    QVERIFY(runner.start("rms.js", p.record("float.wav")));
    QTRY_VERIFY(!runner.running());
    QCOMPARE(runner.status(), QStringLiteral("Диагностика завершена"));
    QCOMPARE(runner.results().value("channels").toInt(), 4);
    // One interval of 1 s at 2000 Hz holds 2000 samples for a channel. The whole file would give
    // 4000. The script reads index 3, the last of the four channels.
    QCOMPARE(runner.results().value("size").toInt(), 2000);
}

void tst_diagnostic_runner::exchangeBusyBlocksRun()
{
    // A parent whose editor reports a running exchange blocks the run and
    // leaves the run under way alone; a parent without an editor has none.
    Project p;
    QVERIFY(p.script("endless.js", endless));
    EditorParent parent;
    QObject editor;
    // A plain QObject is enough: exchangeBusy is a dynamic property here, so the runner has to
    // look it up by name and needs no editor type.
    editor.setProperty("exchangeBusy", false);
    parent.m_editor = &editor;
    // Owned by the parent, which is declared after the project. The runner is therefore deleted
    // while its project still exists.
    auto* runner = new DiagnosticRunner(&parent);
    runner->setProject(p.project.get());
    QVERIFY(runner->start("endless.js", p.record()));
    kvr::scr::engine_diagnostic* engine = runner->engine();

    editor.setProperty("exchangeBusy", true);
    QVERIFY(!runner->start("endless.js", p.record()));
    QCOMPARE(runner->errorMessage(), QStringLiteral("Сначала завершите или отмените получение данных."));
    // The same pointer as before proves that the refused start neither stopped nor replaced the
    // engine. Only the error message changes.
    QCOMPARE(runner->engine(), engine);
    QCOMPARE(runner->activeScript(), QStringLiteral("endless.js"));

    // The editor object still says it is busy, but it can no longer be reached through the parent.
    // This start is accepted and replaces the run under way.
    parent.m_editor = nullptr;
    QVERIFY(runner->start("endless.js", p.record()));
    QVERIFY(runner->running());
    runner->stop();
}

void tst_diagnostic_runner::exchangeWithTheRealSession()
{
    Project p;
    QVERIFY(p.script("one.js", oneSecond));
    ProjectSession session;
    DiagnosticRunner* runner = session.diagnosticRunner();
    runner->setProject(p.project.get());
    // Here the busy state comes from the session's own editor, which shows that the runner finds
    // it through the real parent and not only through the small class above.
    session.editor()->setTestExchangeBusy(true);
    QVERIFY(!runner->start("one.js", p.record()));
    QCOMPARE(runner->errorMessage(), QStringLiteral("Сначала завершите или отмените получение данных."));
    QVERIFY(!runner->engine());
    session.editor()->setTestExchangeBusy(false);
    QVERIFY(runner->start("one.js", p.record()));
    QTRY_VERIFY(!runner->running());
    QCOMPARE(runner->status(), QStringLiteral("Диагностика завершена"));
    // Detaches the runner from the project before either goes out of scope. Null is accepted and
    // means no project.
    runner->setProject(nullptr);
}

void tst_diagnostic_runner::metaObjectOrder()
{
    const QMetaObject& meta = DiagnosticRunner::staticMetaObject;
    QStringList properties;
    // Starting at propertyOffset() leaves out what is inherited from QObject, such as objectName.
    // The indexes follow the order of declaration, so moving a property in the header changes this
    // list.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        QVERIFY(!property.isWritable());
        // The name is joined with its notify signal, so one comparison checks the order and the
        // pairing. plots, for example, has no signal of its own and is announced by
        // resultsChanged.
        properties << QString::fromLatin1(property.name()) + ':' +
                          QString::fromLatin1(property.notifySignal().name());
    }
    QCOMPARE(
        properties,
        (QStringList{"running:stateChanged", "progress:stateChanged", "status:stateChanged",
                     "errorMessage:stateChanged", "activeScript:stateChanged", "scripts:scriptsChanged",
                     "results:resultsChanged", "plots:resultsChanged", "completedCount:stateChanged",
                     "totalCount:stateChanged", "savedCount:stateChanged", "saveFailedCount:stateChanged",
                     "skippedCount:stateChanged", "recordIssues:stateChanged"}));
    QStringList signalList;
    QStringList invokables;
    // Signals and invokable methods go into separate lists. Public slots have a third method type
    // and would appear in neither.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal)
            signalList << QString::fromLatin1(method.methodSignature());
        else if (method.methodType() == QMetaMethod::Method)
            invokables << QString::fromLatin1(method.methodSignature());
    }
    QCOMPARE(signalList, (QStringList{"stateChanged()", "scriptsChanged()", "resultsChanged()",
                                      "batchFinished(QString,int,int)", "signalSelectionsChanged()"}));
    // moc registers a method with a default last argument a second time without that argument,
    // right after the full form. That is the pattern of the two startBatch entries, and both have
    // to stay callable.
    QCOMPARE(invokables,
             (QStringList{"refreshScripts()", "start(QString,QJsonObject)",
                          "startBatch(QString,QVariantMap,QVariantList,bool,bool)",
                          "startBatch(QString,QVariantMap,QVariantList,bool)", "stop()",
                          "signalSelection(QJsonObject)", "setSignalSelection(QJsonObject,QVariantMap)"}));
}

// Supplies main() with an application object, which the timers and queued signals in these tests
// need. The .moc file has to be included below because classes with Q_OBJECT are defined in this
// source file and not in a header.
QTEST_MAIN(tst_diagnostic_runner)
#include "tst_diagnostic_runner.moc"
