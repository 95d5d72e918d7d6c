// The classifier CSV test through a real session, project, CSV files and
// task pool: the accepted road with its files, signals and settings, the
// refusals in order, the snapshot, cancellation, settings changed mid-test,
// a failed meta write and the session destroyed mid-test.

#include "classifier_test_support.h"
#include "commit_interposer.h"

#include "vovezero/classifier/record_classification.h"
#include "vovezero/common/background_tasks.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstring>

using namespace classifier_run;
namespace cls = vovezero::classifier;

// Putting a meta file in place fails while this is set (the save file's final
// rename, or the link of its unnamed temporary file); other files pass.
static std::atomic<bool> g_failMetaRename{false};

// The call's errno: EACCES for a meta file while refused, else 0.
int commit_interposer::before(const char* target)
{
    const size_t length = std::strlen(target);
    if (!g_failMetaRename || length <= 10 || std::strcmp(target + length - 10, ".meta.json") != 0)
        return 0;
    return EACCES;
}

namespace {

const QVariantMap cancelledReply{{"success", false}, {"error", "Проверка остановлена."}, {"cancelled", true}};

// A test file of many rows, so that a test is still running when it is stopped.
QString longFile(const ModelFixture& f)
{
    const QString path = f.dir.filePath("long.csv");
    QFile file(path);
    if (!file.exists())
        session_test::writeFile(path, csvOf(100000, 5));
    return path;
}

// Runs `body` on the GUI thread and waits for it; for hooks on the worker.
void onGuiThread(QObject* context, const std::function<void()>& body)
{
    QMetaObject::invokeMethod(context, body, Qt::BlockingQueuedConnection);
}

} // namespace

class TestClassifierTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void acceptedRoad();
    void refusals_data();
    void refusals();
    void failedSaveRollsBack();
    void snapshot();
    void cancellation_data();
    void cancellation();
    void settingsChangedDuringTest();
    void resultsFolderCannotBeMade();
    void metaWriteFails();
    void destroyedMidTest();

private:
    QTemporaryDir m_temp;
};

void TestClassifierTest::initTestCase()
{
    // Snapshots go to a folder of this test alone, so that none can be missed.
    QVERIFY(m_temp.isValid());
    qputenv("TMPDIR", m_temp.path().toUtf8());
    QCOMPARE(QDir::tempPath(), QDir(m_temp.path()).canonicalPath());
}

void TestClassifierTest::acceptedRoad()
{
    ModelFixture f;
    QStringList order;
    QList<int> progress;
    QList<int> estimates;
    connect(f.session.get(), &ProjectSession::classifierTestHistoryChanged, this,
            [&] { order << "history"; });
    connect(f.session.get(), &ProjectSession::classifierTestRunningChanged, this,
            [&] { order << QStringLiteral("running %1").arg(f.session->classifierTestRunning()); });
    connect(f.session.get(), &ProjectSession::classifierTestFinished, this, [&] { order << "finished"; });
    connect(f.session.get(), &ProjectSession::classifierTestProgress, this,
            [&](const QString&, int value) { progress << value; });
    connect(f.session.get(), &ProjectSession::classifierTestEstimate, this,
            [&](const QString&, int seconds) { estimates << seconds; });

    const QString file = QUrl::fromLocalFile(f.testFile()).toString();
    const QVariantMap accepted = f.session->testClassifierModel(
        f.fan(), file, {1, 2}, "  проба  ", "\t", false, {QVariantMap{{"start", 0}, {"end", 32}}});
    QVERIFY2(accepted.value("success").toBool(), qPrintable(accepted.value("error").toString()));
    const QString id = accepted.value("requestId").toString();
    QVERIFY(cls::isResultId(id));
    QVERIFY(f.session->classifierTestRunning() && f.session->classifierTestInteractiveRunning());
    QVERIFY(f.session->projectInteractionLocked());
    // The test source is stored and saved before the job runs.
    const QJsonObject settings = f.gearEntry();
    QCOMPARE(settings.value("name_file_testData").toString(), f.testFile());
    QCOMPARE(settings.value("classifier_test_column_indexes").toArray(), (QJsonArray{1, 2}));
    QCOMPARE(settings.value("classifier_test_separator").toString(), QStringLiteral("\t"));
    QCOMPARE(settings.value("classifier_test_ranges").toArray(),
             (QJsonArray{QJsonObject{{"start", 0}, {"end", 32}}}));
    QVERIFY(!f.session->dirty());
    // A second request waits for the first.
    QCOMPARE(f.start(f.testFile()).value("error").toString(),
             QStringLiteral("Расчёт уже выполняется. Дождитесь его завершения."));

    order.clear();
    const QVariantMap reply = finishOf(f.session.get(), id);
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    QCOMPARE(reply.value("error").toString(), QString());
    QCOMPARE(order, (QStringList{"history", "running 0", "finished"}));
    QVERIFY(!f.session->projectInteractionLocked());
    for (int value : progress)
        QVERIFY2(QList<int>({1, 8, 92, 95, 96}).contains(value), qPrintable(QString::number(value)));
    for (int seconds : estimates)
        QVERIFY(seconds >= 0);
    // The snapshot goes with the job, which the pool thread drops just after
    // the finish is reported.
    QTRY_VERIFY(snapshots().isEmpty());

    // The result with the members the test adds; its file is the request's argument.
    const QVariantMap result = reply.value("result").toMap();
    QCOMPARE(result.value("result_id").toString(), id);
    QCOMPARE(result.value("tag").toString(), QStringLiteral("проба"));
    QCOMPARE(result.value("test_file").toString(), file);
    QCOMPARE(result.value("test_source_modified_utc").toString(),
             QFileInfo(f.testFile()).lastModified().toUTC().toString(Qt::ISODateWithMs));
    QCOMPARE(result.value("node_uuid").toString(), fanNode.toString(QUuid::WithoutBraces));
    QCOMPARE(result.value("node_name").toString(), QStringLiteral("Вентилятор"));
    QCOMPARE(result.value("point_uuid").toString(), f.gearKey());
    QCOMPARE(result.value("sample_count").toInt(), 33);
    QCOMPARE(result.value("training_file").toString(), QStringLiteral("train.csv"));
    QCOMPARE(result.value("test_column_indexes").toList(), (QVariantList{1, 2}));
    QCOMPARE(result.value("model_snapshot").toMap().value("version").toInt(), 2);
    QVERIFY(!result.value("custom_options_snapshot").toMap().contains("classifier_model"));
    QCOMPARE(result.value("custom_options_snapshot").toMap().value("name_file_testData").toString(),
             f.testFile());
    QCOMPARE(result.value("parameters").toList(),
             (QVariantList{QVariantMap{{"parameterName", "a"},
                                       {"limitType", "absolute"},
                                       {"limitText", "0.10000000000000001"},
                                       {"weightText", "1"}},
                           QVariantMap{{"parameterName", "b"},
                                       {"limitType", "percent"},
                                       {"limitText", "30"},
                                       {"weightText", "0.5"}}}));
    QVariantMap withoutPlots = result;
    withoutPlots.remove("plots");
    QCOMPARE(result.value("plots").toList(), cls::resultPlots(withoutPlots));

    // Both files, named by the request id; the meta file with its 13 members.
    QCOMPARE(f.results(), (QStringList{id + ".json", id + ".meta.json"}));
    const QJsonObject data =
        QJsonDocument::fromJson(session_test::readFile(f.resultsFolder() + "/" + id + ".json")).object();
    QCOMPARE(data.value("schema_version").toInt(), 1);
    QCOMPARE(data.value("result").toObject(), cls::classifierArchiveValue(result).toObject());
    const QJsonObject meta =
        QJsonDocument::fromJson(session_test::readFile(f.resultsFolder() + "/" + id + ".meta.json")).object();
    QCOMPARE(meta.size(), 13);
    QCOMPARE(meta.value("result_id").toString(), id);
    QCOMPARE(meta.value("created_utc").toString(), result.value("created_utc").toString());
    QCOMPARE(meta.value("sample_count").toInt(), 33);
    QCOMPARE(meta.value("problem_point_count").toInt(), result.value("problem_point_count").toInt());
    QVERIFY(meta.value("stream_session_id").isNull() && meta.value("cumulative_sample_count").isNull() &&
            meta.value("cumulative_problem_point_count").isNull());
    QCOMPARE(meta.value("schema_version").toInt(), 1);

    // Listed by the history and loaded as archived.
    const QVariantMap history = f.session->classifierTestHistory(f.gear());
    QCOMPARE(history.value("warning").toString(), QString());
    QCOMPARE(history.value("entries").toList(), (QVariantList{meta.toVariantMap()}));
    const QVariantMap loaded = f.session->loadClassifierTestResult(f.fan(), id);
    QVERIFY2(loaded.value("success").toBool(), qPrintable(loaded.value("error").toString()));
    QCOMPARE(QJsonObject::fromVariantMap(loaded.value("result").toMap()), data.value("result").toObject());

    // Without stored plots the load computes them from the result.
    QJsonObject stripped = data;
    QJsonObject strippedResult = data.value("result").toObject();
    strippedResult.remove("plots");
    stripped.insert("result", strippedResult);
    QVERIFY(
        session_test::writeFile(f.resultsFolder() + "/" + id + ".json", QJsonDocument(stripped).toJson()));
    const QVariantMap recomputed = f.session->loadClassifierTestResult(f.gear(), id).value("result").toMap();
    QCOMPARE(recomputed.value("plots").toList(), cls::resultPlots(strippedResult.toVariantMap()));
    QVERIFY(!recomputed.value("plots").toList().isEmpty());
}

void TestClassifierTest::refusals_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QVariantList>("columns");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<bool>("background");
    QTest::addColumn<QString>("error");
    const QString missing = "Тестовый CSV-файл недоступен.";
    const QString badColumns = "Сопоставление колонок тестового CSV некорректно.";
    const QString badTag = "Введите тег результата (от 1 до 128 символов).";
    const QString badDelimiter = "Разделитель тестового CSV не поддерживается.";
    const QVariantList two{1, 2};
    QTest::newRow("background, all else wrong")
        << "none"
        << "" << QVariantList{} << ""
        << "x" << true << "Автоматический мониторинг CSV временно отключён. Настройки и архив сохранены.";
    QTest::newRow("a test runs") << "running"
                                 << "test.csv" << two << "t"
                                 << ";" << false << "Расчёт уже выполняется. Дождитесь его завершения.";
    QTest::newRow("no node") << "none"
                             << "test.csv" << two << "t"
                             << ";" << false << "Выберите объект или принадлежащую ему точку.";
    QTest::newRow("point under a group") << "orphan"
                                         << "test.csv" << two << "t"
                                         << ";" << false << "Выберите объект или принадлежащую ему точку.";
    QTest::newRow("object of two points")
        << "motor"
        << "test.csv" << two << "t"
        << ";" << false
        << "Перед запуском проверки выберите точку в дереве. Если выбран объект, у него должна быть ровно "
           "одна точка.";
    QTest::newRow("tag of spaces") << "gear"
                                   << "test.csv" << two << "   "
                                   << ";" << false << badTag;
    QTest::newRow("tag of 129") << "gear"
                                << "test.csv" << two << QString(129, u'я') << ";" << false << badTag;
    QTest::newRow("tag of 128 passes") << "gear"
                                       << "absent.csv" << two << " " + QString(128, u'я') + " "
                                       << ";" << false << missing;
    QTest::newRow("word tab") << "gear"
                              << "test.csv" << two << "t"
                              << "tab" << false << badDelimiter;
    QTest::newRow("empty delimiter") << "gear"
                                     << "test.csv" << two << "t"
                                     << "" << false << badDelimiter;
    QTest::newRow("two tabs") << "gear"
                              << "test.csv" << two << "t"
                              << "\t\t" << false << badDelimiter;
    QTest::newRow("a tab passes") << "gear"
                                  << "absent.csv" << two << "t"
                                  << "\t" << false << missing;
    QTest::newRow("comma passes") << "gear"
                                  << "absent.csv" << two << "t"
                                  << "," << false << missing;
    QTest::newRow("folder") << "gear"
                            << "." << two << "t"
                            << ";" << false << missing;
    QTest::newRow("one byte over 64 MiB") << "gear"
                                          << "huge.csv" << two << "t"
                                          << ";" << false << "CSV превышает допустимый размер 64 МиБ.";
    QTest::newRow("snapshot error before the columns") << "gear"
                                                       << "absent.csv" << QVariantList{1, 1} << "t"
                                                       << ";" << false << missing;
    QTest::newRow("columns [1, 1]") << "gear"
                                    << "test.csv" << QVariantList{1, 1} << "t"
                                    << ";" << false << badColumns;
    QTest::newRow("columns [0, 2]") << "gear"
                                    << "test.csv" << QVariantList{0, 2} << "t"
                                    << ";" << false << badColumns;
    QTest::newRow("column 1.5") << "gear"
                                << "test.csv" << QVariantList{1.5, 2} << "t"
                                << ";" << false << badColumns;
    QTest::newRow("broken options") << "broken"
                                    << "test.csv" << two << "t"
                                    << ";" << false
                                    << "Дополнительные настройки объекта содержат некорректный JSON: "
                                       "unterminated object";
}

void TestClassifierTest::refusals()
{
    QFETCH(QString, node);
    QFETCH(QString, file);
    QFETCH(QVariantList, columns);
    QFETCH(QString, tag);
    QFETCH(QString, delimiter);
    QFETCH(bool, background);
    QFETCH(QString, error);
    ModelFixture f;
    QObject* target = f.gear();
    if (node == QLatin1String("none"))
        target = nullptr;
    else if (node == QLatin1String("orphan"))
        target = f.node(orphanPoint, 2);
    else if (node == QLatin1String("motor"))
        target = f.motor();
    else if (node == QLatin1String("running"))
        f.session->setTestClassifierJobs(false, "other", false);
    else if (node == QLatin1String("broken"))
        f.fan()->customOptionsString = "{";
    if (file == QLatin1String("huge.csv")) {
        QVERIFY(session_test::writeFile(f.dir.filePath(file), "time;p1;p2\n"));
        QFile huge(f.dir.filePath(file));
        QVERIFY(huge.resize(67108865));
    }
    const QString before = f.fan()->customOptionsString;
    QSignalSpy running(f.session.get(), &ProjectSession::classifierTestRunningChanged);
    QSignalSpy changed(f.session.get(), &ProjectSession::projectChanged);
    const QVariantMap reply =
        f.session->testClassifierModel(target, f.dir.filePath(file), columns, tag, delimiter, background);
    QCOMPARE(reply, (QVariantMap{{"success", false}, {"error", error}}));
    QCOMPARE(f.fan()->customOptionsString, before);
    QCOMPARE(running.count(), 0);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!f.session->dirty());
    QVERIFY(snapshots().isEmpty());
}

void TestClassifierTest::failedSaveRollsBack()
{
    ModelFixture f;
    const QString before = f.fan()->customOptionsString;
    f.breakSaving();
    const QVariantMap reply = f.start(f.testFile());
    QCOMPARE(
        reply.value("error").toString(),
        QStringLiteral("Не удалось сохранить источник тестовых данных: %1").arg(f.session->errorMessage()));
    QVERIFY(!f.session->errorMessage().isEmpty());
    QCOMPARE(f.fan()->customOptionsString, before);
    QVERIFY(!f.session->classifierTestRunning());
    QVERIFY(snapshots().isEmpty());
}

void TestClassifierTest::snapshot()
{
    ModelFixture f;
    // A file that grows between the copy and the second look is refused.
    f.session->setClassifierTestHooks({[&] {
                                           QFile file(f.testFile());
                                           QVERIFY(file.open(QIODevice::Append));
                                           file.write("t99;1;2\n");
                                       },
                                       {}});
    QCOMPARE(f.start(f.testFile()).value("error").toString(),
             QStringLiteral("CSV изменяется во время чтения. Повторите проверку."));
    QVERIFY(snapshots().isEmpty());
    QVERIFY(!f.gearEntry().contains("name_file_testData"));

    // A file rewritten after the snapshot leaves the running test's rows alone.
    QVERIFY(session_test::writeFile(f.testFile(), csvOf(33, 3)));
    f.session->setClassifierTestHooks({});
    const QVariantMap accepted = f.start(f.testFile());
    QVERIFY(accepted.value("success").toBool());
    QVERIFY(session_test::writeFile(f.testFile(), csvOf(5, 9)));
    const QVariantMap reply = finishOf(f.session.get(), accepted.value("requestId").toString());
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    QCOMPARE(reply.value("result").toMap().value("sample_count").toInt(), 33);
    QCOMPARE(reply.value("result").toMap().value("time_labels").toList().last().toString(),
             QStringLiteral("t32"));
}

void TestClassifierTest::cancellation_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("before the computation") << "at once";
    QTest::newRow("between batches") << "batches";
    QTest::newRow("after the data file was written") << "written";
    QTest::newRow("project about to change") << "project";
    QTest::newRow("task list") << "tasks";
    QTest::newRow("project execution stop") << "execution";
}

void TestClassifierTest::cancellation()
{
    QFETCH(QString, how);
    ModelFixture f;
    const bool written = how == QLatin1String("written");
    const QString file = written ? f.testFile() : longFile(f);
    QString id;
    if (written)
        f.session->setClassifierTestHooks({{}, [&] {
                                               onGuiThread(f.session.get(),
                                                           [&] { f.session->cancelClassifierTest(id); });
                                           }});
    QSignalSpy finished(f.session.get(), &ProjectSession::classifierTestFinished);
    QSignalSpy progress(f.session.get(), &ProjectSession::classifierTestProgress);
    const QVariantMap accepted = f.start(file);
    QVERIFY(accepted.value("success").toBool());
    id = accepted.value("requestId").toString();
    // Another id does nothing.
    f.session->cancelClassifierTest(cls::newResultId());
    f.session->cancelClassifierTest(QString());
    if (how == QLatin1String("at once")) {
        f.session->cancelClassifierTest(id);
    } else if (!written) {
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toInt() >= 10, 30000);
        QCOMPARE(finished.count(), 0);
        if (how == QLatin1String("batches")) {
            f.session->cancelClassifierTest(id);
        } else if (how == QLatin1String("project")) {
            emit f.session->projectAboutToChange();
        } else if (how == QLatin1String("execution")) {
            f.session->cancelProjectExecution();
        } else {
            const QVariantList tasks = f.session->backgroundTasks()->tasks();
            QCOMPARE(tasks.size(), 1);
            QCOMPARE(tasks.at(0).toMap().value("title").toString(),
                     QStringLiteral("Проверка CSV классификатором"));
            f.session->backgroundTasks()->cancel(tasks.at(0).toMap().value("id").toString());
        }
    }
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.at(0).at(0).toString(), id);
    QCOMPARE(finished.at(0).at(1).toMap(), cancelledReply);
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QVERIFY2(f.results().isEmpty(), qPrintable(f.results().join(", ")));
    QTRY_VERIFY(snapshots().isEmpty());
    QVERIFY(!f.session->classifierTestRunning());
    // The stored test source stays.
    QCOMPARE(f.gearEntry().value("name_file_testData").toString(), file);
}

void TestClassifierTest::settingsChangedDuringTest()
{
    ModelFixture f;
    f.session->setClassifierTestHooks({{}, [&] {
                                           onGuiThread(f.session.get(), [&] {
                                               QJsonObject entry = f.gearEntry();
                                               entry.insert("class_limit_coef", 2.0);
                                               cls::setClassifierSettingsSource(f.project(), f.gear(), entry);
                                           });
                                       }});
    QSignalSpy history(f.session.get(), &ProjectSession::classifierTestHistoryChanged);
    const QVariantMap accepted = f.start(f.testFile());
    QVERIFY(accepted.value("success").toBool());
    const QVariantMap reply = finishOf(f.session.get(), accepted.value("requestId").toString());
    QCOMPARE(reply, (QVariantMap{{"success", false},
                                 {"error", "Объект или его настройки изменились во время проверки. Запустите "
                                           "проверку заново."}}));
    QVERIFY(f.results().isEmpty());
    QCOMPARE(history.count(), 0);
    QCOMPARE(f.session->classifierTestHistory(f.gear()).value("entries").toList(), QVariantList{});
}

void TestClassifierTest::resultsFolderCannotBeMade()
{
    ModelFixture f;
    QVERIFY(session_test::writeFile(f.dir.filePath("blocker"), "a file"));
    QJsonObject entry = f.gearEntry();
    entry.insert("classifier_results_directory", "blocker/archive");
    QVERIFY(cls::setClassifierSettingsSource(f.project(), f.gear(), entry));
    const QString folder = f.session->classifierResultsDirectory(f.gear());
    QCOMPARE(folder, f.dir.filePath("blocker/archive/") + fanNode.toString(QUuid::WithoutBraces));
    const QVariantMap accepted = f.start(f.testFile());
    QVERIFY(accepted.value("success").toBool());
    QCOMPARE(finishOf(f.session.get(), accepted.value("requestId").toString()),
             (QVariantMap{{"success", false}, {"error", "Не удалось сохранить расчёт: " + folder}}));
}

void TestClassifierTest::metaWriteFails()
{
    ModelFixture f;
    g_failMetaRename = true;
    const QVariantMap accepted = f.start(f.testFile());
    QVERIFY(accepted.value("success").toBool());
    const QVariantMap reply = finishOf(f.session.get(), accepted.value("requestId").toString());
    g_failMetaRename = false;
    QCOMPARE(reply.value("success"), QVariant(false));
    QVERIFY2(reply.value("error").toString().startsWith("Не удалось сохранить историю: "),
             qPrintable(reply.value("error").toString()));
    QVERIFY(reply.value("error").toString().size() > QStringLiteral("Не удалось сохранить историю: ").size());
    QVERIFY2(f.results().isEmpty(), qPrintable(f.results().join(", ")));
}

void TestClassifierTest::destroyedMidTest()
{
    ModelFixture f;
    QSignalSpy progress(f.session.get(), &ProjectSession::classifierTestProgress);
    const QVariantMap accepted = f.start(longFile(f));
    QVERIFY(accepted.value("success").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toInt() >= 10, 30000);
    f.session.reset();
    QTest::qWait(50);
    QVERIFY(f.results().isEmpty());
    QVERIFY(snapshots().isEmpty());

    // Destroyed after the data file was written: the file goes with the session.
    ModelFixture g;
    QSemaphore written;
    g.session->setClassifierTestHooks({{}, [&] {
                                           written.release();
                                       }});
    QVERIFY(g.start(g.testFile()).value("success").toBool());
    QVERIFY(written.tryAcquire(1, 30000));
    g.session.reset();
    QVERIFY(g.results().isEmpty());
    QVERIFY(snapshots().isEmpty());
}

QTEST_MAIN(TestClassifierTest)
#include "tst_classifier_test.moc"
