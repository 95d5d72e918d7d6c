// Batch runs of the diagnostic runner over a real project: real engines over
// real WAV recordings, rows in the project database, the only-new test and
// the refusals of the preparation.

#include "kvrd_bridge_test_support.h"
#include "tst_diagnostic_runner_support.h"
#include "vovezero/diagnostics/diagnostic_runner.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <thread>

using bridge_test::main_model_item;

namespace {

// One interval of one second, then the end.
const QByteArray oneSecond = "kvr.diagnostic.interval = 1;\n"
                             "function diagnose() {\n"
                             "    kvr.results = {last: kvr.analog_inputs[0].back_value,\n"
                             "                   __vovezeroSignalSelection: 'mine'};\n"
                             "    kvr.diagnostic.stop();\n"
                             "}\n";

// The expected form of the tag after trimming. In refusals a fetched column of the same name hides
// it.
const QString tag = QStringLiteral("T1");

// The plant project with real recordings and scripts.
struct Plant : bridge_test::Project
{
    Plant()
    {
        QDir(folder()).mkpath(QStringLiteral("scripts"));
        QDir(folder()).mkpath(QStringLiteral("hw"));
        // One setting shared by all engines, so each new Plant points it at its own project
        // folder.
        kvr::scr::engine::hw_path = folder() + QStringLiteral("hw");
        runner_test::writeFile(folder() + QStringLiteral("scripts/run.js"), oneSecond);
    }

    // A recording of point i used for diagnostics; a real 2 s WAV unless
    // withFile is false.
    QUuid record(int i, const QString& name, int day, bool withFile = true, bool useForDiagn = true) const
    {
        QDir().mkpath(pointFolder(i));
        // Skipping the write leaves a recording that is listed in the model but has no WAV on
        // disk, which is how the tests provoke a calculation failure.
        if (withFile)
            runner_test::writeRecording(pointFolder(i), name, 1000, 2, 2000);
        kvrd::data::recordModels::records_item item;
        item.recordFileName = name + QStringLiteral(".wav");
        item.recordPath = pointFolder(i);
        item.timestamp = bridge_test::at(day);
        item.isUseForDiagn = useForDiagn;
        point(i)->recordsModel->addItem(&item);
        // The item's UUID is not set here; it comes from the item's own construction. Tests use it
        // to find the recording's row and to check messages.
        return item.uuid;
    }

    // The braced UUID text, used both as a key of the script map and as an entry of the point
    // list.
    QString pointText(int i) const { return points[i].toString(); }

    // Returns the first column of each row as text, read through a connection of its own. A failed
    // open or statement gives an empty list. Opening an SQLite database creates a missing file, so
    // this must not be called where a test checks that the file stays absent.
    QStringList column(const QString& sql) const
    {
        QStringList out;
        // A fresh name for each call, since adding a connection under a name already in use would
        // replace the existing one.
        const QString name = QStringLiteral("test-") + QUuid::createUuid().toString();
        {
            // The inner block destroys the query and the database handle before removeDatabase,
            // which needs the connection to be out of use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(databasePath());
            QSqlQuery query(db);
            if (db.open() && query.exec(sql))
                while (query.next())
                    out.append(query.value(0).toString());
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }
};

// Assigns one script to points 0 and 1. A batch covers just the points in its separate list, so
// the entry for an unlisted point adds no recordings.
QVariantMap scripts(const Plant& p, const QString& name = QStringLiteral("run.js"))
{
    return QVariantMap{{p.pointText(0), name}, {p.pointText(1), name}};
}

} // namespace

// Each test builds its own project and runner. The Plant is declared before the runner, so the
// runner is destroyed first and does not outlive the project it was given. Batches finish
// asynchronously, which is why the tests wait on a batchFinished spy with a timeout instead of
// reading the counters right after the start.
class tst_diagnostic_batch : public QObject
{
    Q_OBJECT

private slots:
    void threeRecordsOneWithoutWav();
    void sameTagReplacesRow();
    void refusals_data();
    void refusals();
    void normalizedPoints();
    void onlyNew();
    void onlyNewFindsPointsInGroups();
    void deletedDatabase();
    void stopBetweenRecords();
    void setProjectNullMidBatch();
    void failuresAreCounted();
    void spectrumContext_data();
    void spectrumContext();
    void writeLock_data();
    void writeLock();
    void topLevelPointNode();
    void everyPlacementTakesTheScript();
};

void tst_diagnostic_batch::threeRecordsOneWithoutWav()
{
    Plant p;
    const QUuid first = p.record(0, "a", 1);
    // Placed between two good recordings, so the batch has to get past the failure and still save
    // the third.
    const QUuid missing = p.record(0, "b", 2, false);
    p.record(0, "c", 3);
    p.record(0, "off", 4, true, false); // never counted
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    QStringList statuses;
    // Collects each status as it appears, because the progress texts have been replaced by the
    // time the batch ends.
    connect(&runner, &DiagnosticRunner::stateChanged, &runner, [&] { statuses.append(runner.status()); });

    // The tag is padded with spaces on purpose; the finished signal and the stored row must carry
    // "T1".
    QVERIFY(runner.startBatch("  T1 ", QVariantMap{{p.pointText(0), "run.js"}}, {p.pointText(0)}, false));
    QCOMPARE(runner.totalCount(), 3);
    QVERIFY(runner.running());
    // The assignment is in the tree; the runner saves nothing.
    QCOMPARE(p.pointNode(0)->scriptName, QStringLiteral("run.js"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(finished.at(0).at(0).toString(), tag);
    // The signal carries the tag, then the saved count, here 2 for a and c, then the skipped
    // count, here 1 for b.
    QCOMPARE(finished.at(0).at(1).toInt(), 2);
    QCOMPARE(finished.at(0).at(2).toInt(), 1);
    // The state after the second recording: a is saved and b has no WAV. One missing file raises
    // both the skipped count and the calculation errors.
    QVERIFY(statuses.contains("Обработано 2 из 3 · сохранено 1 · пропущено 1 · ошибок расчёта 1"));
    QCOMPARE(runner.status(),
             QStringLiteral("Диагностика завершена · сохранено 2 · пропущено 1 · ошибок расчёта 1"));
    // The message of the failed second recording is still there after the third one succeeded.
    QCOMPARE(runner.errorMessage(),
             QStringLiteral("Не найден WAV-файл записи %1.").arg(missing.toString(QUuid::WithoutBraces)));
    // Counts the skipped recording too, so 3 of 3 gives a progress of 1.0 with two results saved.
    QCOMPARE(runner.completedCount(), 3);
    QCOMPARE(runner.savedCount(), 2);
    QCOMPARE(runner.progress(), 1.0);
    QVERIFY(!runner.running());

    // The last record's capture: the applied selection overrides the script's key.
    const QVariantMap selection = runner.results().value("__vovezeroSignalSelection").toMap();
    QCOMPARE(selection.value("enabled").toBool(), false);
    // The script reads the newest value after its first one-second interval and then stops, so
    // this value belongs to the end of the first second and not to the end of the 2 s recording.
    QCOMPARE(runner.results().value("last").toDouble(), 999.0);

    // The row, column by column.
    const QString where = QStringLiteral(" FROM pointResults WHERE recordUUID = '%1'").arg(first.toString());
    QCOMPARE(p.column("SELECT objectUUID" + where), QStringList{p.pump.toString()});
    QCOMPARE(p.column("SELECT pointUUID" + where), QStringList{p.points[0].toString()});
    QCOMPARE(p.column("SELECT tag" + where), QStringList{tag});
    const QString result = p.column("SELECT resultJSON" + where).value(0);
    // The line break and four spaces require indented JSON; compact text with the same value would
    // not match.
    QVERIFY(result.contains("\n    \"last\": 999"));
    const QJsonObject debug =
        QJsonDocument::fromJson(p.column("SELECT debugJSON" + where).value(0).toUtf8()).object();
    const QJsonObject context = debug.value("vovezeroSpectrumContext").toObject();
    QCOMPARE(context.value("version").toInt(), 1);
    QCOMPARE(context.value("inputs").toArray().size(), 2);
    // The script sets no reference, so both inputs keep the same one and the context can give a
    // single value for them.
    QVERIFY(context.value("uniform").toBool());
    QCOMPARE(context.value("reference").toDouble(), 1.0);
    QVERIFY(debug.value("__vovezeroSignalSelection").isObject());
    const QJsonObject record =
        QJsonDocument::fromJson(p.column("SELECT recordOptions" + where).value(0).toUtf8()).object();
    QCOMPARE(record.value("recordFileName").toString(), QStringLiteral("a.wav"));
    // Rows for a and c. The recording without a WAV leaves none, and neither does the one switched
    // off for diagnostics.
    QCOMPARE(p.column("SELECT count(*) FROM pointResults"), QStringList{"2"});
    QVERIFY(!p.column("SELECT recordDate" + where).value(0).isEmpty());
}

void tst_diagnostic_batch::sameTagReplacesRow()
{
    Plant p;
    p.record(0, "a", 1);
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    QVERIFY(runner.startBatch(tag, scripts(p), {p.pointText(0)}, false));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    const QString before = p.column("SELECT calcDate FROM pointResults").value(0);
    // Longer than a second, so that a calculation date stored to whole seconds still moves on
    // between the two runs.
    QTest::qWait(1100);
    QVERIFY(runner.startBatch(tag, scripts(p), {p.pointText(0)}, false));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
    const QStringList after = p.column("SELECT calcDate FROM pointResults");
    // A second insert would leave two rows here; a replaced row leaves one, with a later date.
    QCOMPARE(after.size(), 1);
    // Compares the dates as text, which relies on a stored format that sorts in time order.
    QVERIFY(after.at(0) > before);
}

void tst_diagnostic_batch::refusals_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("script");
    // A null array means that no script file is written, while a non-null one becomes the file's
    // content.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("onlyNew");
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<QString>("message");
    const QString choose = QStringLiteral("Для точки «P0» не выбран диагностический скрипт.");
    QTest::newRow("blank tag") << " \t"
                               << "run.js" << QByteArray() << false << true << "Введите тег диагностики.";
    QTest::newRow("no script") << tag << "" << QByteArray() << false << true << choose;
    QTest::newRow("txt") << tag << "a.txt" << QByteArray("x") << false << true << choose;
    // This file does exist on disk, so the refusal is for the folder in the name and not for a
    // missing script.
    QTest::newRow("folder") << tag << "sub/a.js" << QByteArray("x") << false << true << choose;
    // With neither a script nor a recording, the message is about the script, which fixes the
    // order of the two checks.
    QTest::newRow("no script without records") << tag << "" << QByteArray() << false << false << choose;
    QTest::newRow("missing file") << tag << "gone.js" << QByteArray() << false << true
                                  << "Скрипт «gone.js» не найден или слишком велик.";
    // One byte over the limit, the smallest size that must be refused. The message is the same as
    // for a missing file.
    QTest::newRow("too large") << tag << "big.js" << QByteArray(DiagnosticRunner::maxScriptBytes + 1, ' ')
                               << false << true << "Скрипт «big.js» не найден или слишком велик.";
    // The file has four bytes, all of them whitespace, so a test of its size alone would let it
    // through.
    QTest::newRow("blank") << tag << "blank.js" << QByteArray(" \n\t\n") << false << true
                           << "Скрипт «blank.js» пуст.";
    QTest::newRow("nothing to run") << tag << "run.js" << QByteArray() << false << false
                                    << "Записи для диагностики не найдены.";
    // Differs from the row above only in the only-new flag, which selects the other message.
    QTest::newRow("nothing new") << tag << "run.js" << QByteArray() << true << false
                                 << "Новых записей без диагностики не найдено.";
}

void tst_diagnostic_batch::refusals()
{
    QFETCH(QString, tag);
    QFETCH(QString, script);
    QFETCH(QByteArray, text);
    QFETCH(bool, onlyNew);
    QFETCH(bool, withRecord);
    QFETCH(QString, message);
    Plant p;
    QVERIFY(QDir(p.folder() + "scripts").mkpath("sub"));
    // Tests for null rather than empty, following the convention of the text column.
    if (!text.isNull())
        QVERIFY(runner_test::writeFile(p.folder() + "scripts/" + script, text));
    if (withRecord)
        p.record(0, "a", 1);
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy results(&runner, &DiagnosticRunner::resultsChanged);
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    // A refusal is reported at once by the return value, with the message already set.
    QVERIFY(!runner.startBatch(tag, QVariantMap{{p.pointText(0), script}}, {p.pointText(0)}, onlyNew));
    QCOMPARE(runner.errorMessage(), message);
    QCOMPARE(runner.status(), QStringLiteral("Ошибка"));
    QCOMPARE(results.count(), 1); // cleared all the same
    QCOMPARE(runner.totalCount(), 0);
    QVERIFY(!runner.running());
    // Lets the event loop run briefly, so that a batchFinished delivered late would still be
    // counted.
    QTest::qWait(20);
    QCOMPARE(finished.count(), 0);
}

void tst_diagnostic_batch::normalizedPoints()
{
    Plant p;
    DiagnosticRunner runner;
    QVERIFY(runner.normalizedPointUuids({p.pointText(0)}).isEmpty()); // no project
    runner.setProject(p.p.get());
    const QString braced = p.pointText(0);
    const QString bare = p.points[0].toString(QUuid::WithoutBraces);
    // Seven entries reduce to two. The empty text, the unknown UUID and "nonsense" are dropped;
    // the padded, braced and bare forms of point 0 become one braced entry. The order of first
    // appearance is kept.
    const QVariantList list{"",   "  " + braced + " ", braced,    QUuid::createUuid().toString(),
                            bare, p.pointText(1),      "nonsense"};
    QCOMPARE(runner.normalizedPointUuids(list), (QVariantList{braced, p.pointText(1)}));

    // The two spellings of one point run its recording once.
    p.record(0, "a", 1);
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    // Both the script map and the point list name the same point twice, once in each spelling.
    QVERIFY(runner.startBatch(tag, QVariantMap{{braced, "run.js"}, {bare, "run.js"}}, {braced, bare}, false));
    QCOMPARE(runner.totalCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(runner.savedCount(), 1);

    // A point without an owning object (top level) is passed over without a script.
    QVERIFY(!runner.startBatch(tag, {}, {p.pointText(2)}, false));
    QCOMPARE(runner.errorMessage(), QStringLiteral("Записи для диагностики не найдены."));
}

void tst_diagnostic_batch::onlyNew()
{
    Plant p;
    const QUuid a = p.record(0, "a", 1);
    p.record(0, "b", 2);
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    // A row of the same recording under another tag does not count.
    QVERIFY(p.exec(
        {QStringLiteral("INSERT INTO pointResults (objectUUID, pointUUID, recordUUID, tag, resultJSON) "
                        "VALUES ('%1', '%2', '%3', 'other', '{\"v\": 1}')")
             .arg(p.pump.toString(), p.points[0].toString(), a.toString())}));
    QVERIFY(runner.startBatch(tag, scripts(p), {p.pointText(0)}, true));
    // Both recordings count as new, although the first already has a row, because that row has the
    // tag "other".
    QCOMPARE(runner.totalCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);

    // Everything current: nothing to run, quietly or not.
    QVERIFY(!runner.startBatch(tag, scripts(p), {p.pointText(0)}, true));
    QCOMPARE(runner.errorMessage(), QStringLiteral("Новых записей без диагностики не найдено."));
    // The last argument turns the refusal into a quiet success: the same situation now returns
    // true with a waiting status, and still nothing runs.
    QVERIFY(runner.startBatch(tag, scripts(p), {p.pointText(0)}, true, true));
    QCOMPARE(runner.status(), QStringLiteral("Ожидание новых записей."));
    QVERIFY(!runner.running());

    // A new selection of one recording makes it run again.
    const QJsonObject reference{
        {"recordUUID", a.toString(QUuid::WithoutBraces)},
        {"pointUUID", p.points[0].toString(QUuid::WithoutBraces)},
        {"recordOptions", QJsonObject{{"recordFileName", "a.wav"}, {"recordPath", p.pointFolder(0)}}}};
    // Selects the first 1.5 s of the 2 s recording. The stored result was calculated without this
    // selection, so it no longer counts as current.
    const QVariantMap set = runner.setSignalSelection(
        reference,
        QVariantMap{{"enabled", true},
                    {"ranges", QVariantList{QVariantMap{{"from", 0.0}, {"to", 1.5}, {"enabled", true}}}}});
    QVERIFY2(set.value("success").toBool(), qPrintable(set.value("error").toString()));
    QVERIFY(runner.startBatch(tag, scripts(p), {p.pointText(0)}, true));
    // Just the recording with the changed selection; the other one still has a current result.
    QCOMPARE(runner.totalCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);

    // An empty stored result or a CSV classification is not current.
    QVERIFY(p.exec(
        {QStringLiteral("UPDATE pointResults SET resultJSON = '{}' WHERE tag = 'T1' AND recordUUID = '%1'")
             .arg(a.toString())}));
    QVERIFY(runner.startBatch(tag, scripts(p), {p.pointText(0)}, true));
    // The row exists with the right tag, yet its emptied result makes the recording count as new
    // again.
    QCOMPARE(runner.totalCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 20000);
}

// A point inside a group of its object: the row names the group, and the
// only-new test looks the recording up under that same node.
void tst_diagnostic_batch::onlyNewFindsPointsInGroups()
{
    Plant p;
    auto* group =
        new main_model_item(QStringLiteral("Bearings"), kvrd::customTypes::group, p.p->localStorage);
    main_model_item* node = p.pointNode(0);
    // takeRow detaches the row without deleting its items, so the node pointer stays valid and the
    // group can take it over.
    const QList<QStandardItem*> row = p.pumpNode()->takeRow(0);
    QCOMPARE(row.value(0), static_cast<QStandardItem*>(node));
    group->appendRow(row);
    p.pumpNode()->appendRow(group);
    const QUuid a = p.record(0, "a", 1);
    p.record(0, "b", 2);
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    QVERIFY(runner.startBatch(tag, scripts(p), {p.pointText(0)}, true));
    QCOMPARE(runner.totalCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(runner.savedCount(), 2);
    // The row names the group and not the pump, since the group is now the point's direct parent.
    QCOMPARE(
        p.column(
            QStringLiteral("SELECT objectUUID FROM pointResults WHERE recordUUID = '%1'").arg(a.toString())),
        QStringList{group->uuid.toString()});

    // Succeeds as a refusal only if the lookup uses the group's UUID as well. A lookup under the
    // pump would miss both rows and run the recordings again.
    QVERIFY(!runner.startBatch(tag, scripts(p), {p.pointText(0)}, true));
    QCOMPARE(runner.errorMessage(), QStringLiteral("Новых записей без диагностики не найдено."));
    QCOMPARE(finished.count(), 1);
}

void tst_diagnostic_batch::deletedDatabase()
{
    Plant p;
    const QUuid a = p.record(0, "a", 1);
    p.record(0, "b", 2);
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    // Removed after the project is set and before the batch starts, so the loss is first met when
    // a result is saved.
    QVERIFY(QFile::remove(p.databasePath()));
    QVERIFY(runner.startBatch(tag, scripts(p), {p.pointText(0)}, false));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // Opening a missing SQLite file would normally create it, so this checks that saving did not
    // leave a new, empty database behind.
    QVERIFY(!QFileInfo::exists(p.databasePath()));
    // The calculations succeeded, so both recordings are save failures and none is skipped. The
    // status accordingly has a part for save errors and none for calculation errors.
    QCOMPARE(runner.saveFailedCount(), 2);
    QCOMPARE(runner.skippedCount(), 0);
    QCOMPARE(runner.status(),
             QStringLiteral("Диагностика завершена · сохранено 0 · пропущено 0 · ошибок сохранения 2"));
    Q_UNUSED(a);
    // Only the end is compared, because the message begins with text about the recording.
    QVERIFY(runner.errorMessage().endsWith(QStringLiteral("(тег «T1»): База результатов не найдена.")));
    // Each record's save failure under its point.
    const QStringList issues = runner.recordIssues();
    QCOMPARE(issues.size(), 2);
    for (const QString& issue : issues)
        QVERIFY2(issue.startsWith(QStringLiteral("Точка «%1»: Не удалось сохранить результат записи ")
                                      .arg(p.pointNode(0)->getName())),
                 qPrintable(issue));
    // The calculated values stay available in memory even though they could not be stored.
    QVERIFY(runner.results().contains("last"));

    // The only-new read refuses a missing database and creates none.
    QVERIFY(!runner.startBatch(tag, scripts(p), {p.pointText(0)}, true));
    // Here the start itself is refused, since the only-new test has to read the stored rows first.
    // Without that flag the same project started a batch above.
    QCOMPARE(runner.errorMessage(), QStringLiteral("База результатов не найдена."));
    QVERIFY(!QFileInfo::exists(p.databasePath()));
}

void tst_diagnostic_batch::stopBetweenRecords()
{
    Plant p;
    p.record(0, "a", 1);
    p.record(0, "b", 2);
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    QVERIFY(runner.startBatch(tag, scripts(p), {p.pointText(0)}, false));
    // Waits until one of the two recordings is done, so the stop falls while the second is still
    // outstanding.
    QTRY_COMPARE_WITH_TIMEOUT(runner.completedCount(), 1, 20000);
    runner.stop();
    // Gives work already under way time to report. A stopped batch must end without batchFinished.
    QTest::qWait(300);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!runner.running());
}

void tst_diagnostic_batch::setProjectNullMidBatch()
{
    Plant p;
    p.record(0, "a", 1);
    p.record(0, "b", 2);
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    QVERIFY(runner.startBatch(tag, scripts(p), {p.pointText(0)}, false));
    // The runner is detached before the project is deleted; the wait below then lets any late
    // event arrive with the project already gone.
    runner.setProject(nullptr);
    p.p.reset();
    QTest::qWait(300);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!runner.running());
}

void tst_diagnostic_batch::failuresAreCounted()
{
    Plant p;
    const QUuid missing = p.record(0, "gone", 1, false);
    // Belongs to the second point, whose script throws, so the batch meets two kinds of failure: a
    // missing file and a script error.
    p.record(1, "b", 2);
    QVERIFY(runner_test::writeFile(p.folder() + "scripts/throws.js", "kvr.diagnostic.interval = 1;\n"
                                                                     "function diagnose() {\n"
                                                                     "    throw new Error('bad');\n"
                                                                     "}\n"));
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    // The first recording fails at once: false, and the batch goes on.
    QVERIFY(!runner.startBatch(tag, QVariantMap{{p.pointText(0), "run.js"}, {p.pointText(1), "throws.js"}},
                               {p.pointText(0), p.pointText(1)}, false));
    // The false above reports the failed first recording, not a refused batch. The return value
    // alone therefore does not tell whether a batch is running.
    QVERIFY(runner.running());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // The missing WAV and the throwing script both count as skipped and as calculation errors.
    QCOMPARE(runner.skippedCount(), 2);
    QCOMPARE(runner.savedCount(), 0);
    QCOMPARE(runner.status(),
             QStringLiteral("Диагностика завершена · сохранено 0 · пропущено 2 · ошибок расчёта 2"));
    // The last calculation error keeps the script's line.
    QCOMPARE(runner.errorMessage(), QStringLiteral("Error: bad (строка 3)"));
    QCOMPARE(p.column("SELECT count(*) FROM pointResults"), QStringList{"0"});
    Q_UNUSED(missing);
}

void tst_diagnostic_batch::spectrumContext_data()
{
    QTest::addColumn<double>("second");
    QTest::addColumn<bool>("uniform");
    // The number of inputs expected to carry a reference in the stored data.
    QTest::addColumn<int>("withReference");
    QTest::newRow("equal") << 1.0 << true << 2;
    QTest::newRow("different") << 2.0 << false << 2;
    // A reference of zero is treated as none: the second input then has no such key, and the
    // context is not uniform.
    QTest::newRow("no reference") << 0.0 << false << 1;
}

void tst_diagnostic_batch::spectrumContext()
{
    QFETCH(double, second);
    QFETCH(bool, uniform);
    QFETCH(int, withReference);
    Plant p;
    p.record(0, "a", 1);
    // Builds the script with the second input's reference filled in. Both references are set
    // before the spectra are added, and the script stops after its first interval.
    const QByteArray script = QByteArray("kvr.analog_inputs[0].reference = 1;\n"
                                         "kvr.analog_inputs[1].reference = ") +
                              QByteArray::number(second) +
                              ";\n"
                              "var s0 = kvr.add_ausp(kvr.analog_inputs[0]);\n"
                              "var s1 = kvr.add_ausp(kvr.analog_inputs[1]);\n"
                              "kvr.diagnostic.interval = 1;\n"
                              "function diagnose() { kvr.results = {ok: true}; kvr.diagnostic.stop(); }\n";
    QVERIFY(runner_test::writeFile(p.folder() + "scripts/spec.js", script));
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    QVERIFY(runner.startBatch(tag, QVariantMap{{p.pointText(0), "spec.js"}}, {p.pointText(0)}, false));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(runner.savedCount(), 1);
    const QJsonObject debug =
        QJsonDocument::fromJson(p.column("SELECT debugJSON FROM pointResults").value(0).toUtf8()).object();
    const QJsonObject context = debug.value("vovezeroSpectrumContext").toObject();
    QCOMPARE(context.value("uniform").toBool(), uniform);
    // The common value is written only when the inputs agree. With 1 and 2 the key must be absent,
    // not set to one of them.
    QCOMPARE(context.contains("reference"), uniform);
    const QJsonArray inputs = context.value("inputs").toArray();
    QCOMPARE(inputs.size(), 2);
    QCOMPARE(inputs.at(0).toObject().value("reference").toDouble(), 1.0);
    QCOMPARE(inputs.at(1).toObject().contains("reference"), withReference == 2);
    const QJsonArray specs = debug.value("specs").toArray();
    QCOMPARE(specs.size(), 2);
    QCOMPARE(specs.at(0).toObject().value("reference").toDouble(), 1.0);
    // The stored spectra follow the same rule as the inputs: a missing reference is left out
    // rather than written as zero.
    QCOMPARE(specs.at(1).toObject().contains("reference"), withReference == 2);
    if (withReference == 2)
        QCOMPARE(specs.at(1).toObject().value("reference").toDouble(), second);
}

void tst_diagnostic_batch::writeLock_data()
{
    // The two times must lie on either side of the database's busy timeout; a timeout changed to
    // below 500 ms or above 2500 ms would break one of the rows.
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("saved");
    QTest::newRow("shorter than the busy timeout") << 500 << true;
    QTest::newRow("longer than the busy timeout") << 2500 << false;
}

void tst_diagnostic_batch::writeLock()
{
    QFETCH(int, holdMs);
    QFETCH(bool, saved);
    Plant p;
    p.record(0, "a", 1);
    // Has no WAV, so at most one result can be saved here. It shows that the batch moves on after
    // the first save.
    p.record(0, "b", 2, false);
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    QSemaphore locked;
    // Works in its own thread with its own connection, since a Qt SQL connection may be used only
    // in the thread that created it.
    std::thread holder([&] {
        const QString name = QStringLiteral("lock-") + QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(p.databasePath());
            QSqlQuery query(db);
            const bool ok = db.open() && query.exec("BEGIN EXCLUSIVE");
            // Released whether or not the lock was obtained, so the main thread cannot wait
            // forever on a failed open.
            locked.release();
            if (ok) {
                QThread::msleep(ulong(holdMs));
                query.exec("COMMIT");
            }
        }
        QSqlDatabase::removeDatabase(name);
    });
    // The batch starts only after the holder has tried to take the lock, so the first save meets a
    // locked database.
    locked.acquire();
    QVERIFY(runner.startBatch(tag, scripts(p), {p.pointText(0)}, false));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // Waits for the holder to commit and close before the table is read below.
    holder.join();
    // The batch went on to the second recording either way.
    QCOMPARE(runner.completedCount(), 2);
    QCOMPARE(runner.savedCount(), saved ? 1 : 0);
    // A lock held too long is a save failure of the first recording. The second one is skipped in
    // both rows and does not change this count.
    QCOMPARE(runner.saveFailedCount(), saved ? 0 : 1);
    QCOMPARE(p.column("SELECT count(*) FROM pointResults"), QStringList{saved ? "1" : "0"});
}

void tst_diagnostic_batch::topLevelPointNode()
{
    Plant p;
    const QUuid a = p.record(0, "a", 1);
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    QVERIFY(runner.startBatch(tag, scripts(p), {p.pointText(0)}, false));
    // The node leaves its object while the record runs.
    main_model_item* node = p.pointNode(0);
    // Takes the point out of the pump without deleting it, then appends it to the model's root,
    // where it has no owning object.
    QList<QStandardItem*> row = p.pumpNode()->takeRow(0);
    QCOMPARE(row.value(0), static_cast<QStandardItem*>(node));
    p.p->mainModel->appendRow(row);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // The calculation itself went through. Saving fails because the owner is looked up at that
    // moment, not remembered from the start of the batch.
    QCOMPARE(runner.saveFailedCount(), 1);
    // This message gives the recording's UUID with braces, while the one for a missing WAV gives
    // it without.
    QCOMPARE(runner.errorMessage(), QStringLiteral("Не удалось сохранить результат записи %1 (тег «T1»): "
                                                   "Не удалось определить запись или хранилище результата.")
                                        .arg(a.toString()));
}

// A point placed under a second object runs once, and both of its nodes are
// given the script that ran.
void tst_diagnostic_batch::everyPlacementTakesTheScript()
{
    namespace types = kvrd::customTypes;
    Plant p;
    p.record(0, "a", 1);
    auto* support = new main_model_item(QStringLiteral("Support"), types::object, p.p->localStorage);
    auto* placement = new main_model_item(QStringLiteral("P0"), types::point, p.p->localStorage);
    // The shared UUID makes this node a second placement of point 0 rather than a new point.
    placement->uuid = p.points[0];
    // Starts with a different script, so the check below can see that the batch changed it.
    placement->scriptName = QStringLiteral("rolling_bearing.js");
    support->appendRow(placement);
    p.p->mainModel->appendRow(support);
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);

    QVERIFY(runner.startBatch(tag, scripts(p), {p.pointText(0)}, false));
    // Recordings are counted once for the point and not once for each node that shows it.
    QCOMPARE(runner.totalCount(), 1);
    QCOMPARE(p.pointNode(0)->scriptName, QStringLiteral("run.js"));
    // Checked right after the start and before waiting, so both nodes must have the script as soon
    // as startBatch returns.
    QCOMPARE(placement->scriptName, QStringLiteral("run.js"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(runner.savedCount(), 1);
}

QTEST_MAIN(tst_diagnostic_batch)
#include "tst_diagnostic_batch.moc"
