// The preparation of a batch: refusals that come before the points (a
// running exchange, the ranges file, the stored results' query), a script
// that cannot be read, the order of the refusals, and the only-new rule
// checked condition by condition against a row that a real run stored.

#include "tst_diagnostic_runner_support.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/editor/project_editor.h"
#include "vovezero/session/project_session.h"

#include <QSignalSpy>
#include <QTest>

using batch_test::Plant;

namespace {

const QString tag = QStringLiteral("T1");

} // namespace

class tst_diagnostic_batch_prepare : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void exchangeBusyChangesNothing();
    void onlyNewConditions_data();
    void onlyNewConditions();
};

void tst_diagnostic_batch_prepare::refusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("scripts"); // per listed point: P1, then P0
    QTest::addColumn<bool>("onlyNew");
    QTest::addColumn<QString>("message"); // the start of the message

    const QStringList fine{"run.js", "run.js"};
    // The ranges file goes before the blank tag.
    QTest::newRow("ranges load error") << "ranges"
                                       << "  " << fine << false << "Файл диапазонов диагностики повреждён";
    // A database without the table, and a file that is no database: the
    // query fails before any point is looked at.
    QTest::newRow("empty database file")
        << "empty db" << tag << QStringList{"", ""} << true << "no such table: pointResults";
    QTest::newRow("not a database") << "garbage db" << tag << fine << true << "file is not a database";
    // A regular file whose read fails (the process's memory at address 0).
    QTest::newRow("unreadable script") << "mem" << tag << QStringList{"mem.js", "mem.js"} << false
                                       << "Не удалось прочитать скрипт «mem.js»: ";
    // The first failing point in list order ends the preparation.
    QTest::newRow("first point first") << "" << tag << QStringList{"gone.js", ""} << false
                                       << "Скрипт «gone.js» не найден или слишком велик.";
}

void tst_diagnostic_batch_prepare::refusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, tag);
    QFETCH(QStringList, scripts);
    QFETCH(bool, onlyNew);
    QFETCH(QString, message);
    Plant p;
    p.record(0, "a", 1);
    p.record(1, "b", 2);
    if (setup == "ranges")
        QVERIFY(runner_test::writeFile(p.folder() + "plant_vovezero_signal_ranges.json", "{broken"));
    if (setup == "empty db")
        QVERIFY(runner_test::writeFile(p.databasePath(), QByteArray()));
    if (setup == "garbage db")
        QVERIFY(runner_test::writeFile(p.databasePath(), QByteArray(4096, 'x')));
    if (setup == "mem")
        QVERIFY(QFile::link("/proc/self/mem", p.scriptPath("mem.js")));

    const QString before = p.pointNode(0)->scriptName;
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    const QVariantMap assigned{{p.pointText(1), scripts.at(0)}, {p.pointText(0), scripts.at(1)}};
    QVERIFY(!runner.startBatch(tag, assigned, {p.pointText(1), p.pointText(0)}, onlyNew));
    QVERIFY2(runner.errorMessage().contains(message), qPrintable(runner.errorMessage()));
    QCOMPARE(runner.status(), QStringLiteral("Ошибка"));
    QCOMPARE(runner.totalCount(), 0);
    QVERIFY(!runner.running());
    // Nothing of a refused batch reaches the tree.
    QCOMPARE(p.pointNode(0)->scriptName, before);
    QTest::qWait(20);
    QCOMPARE(finished.count(), 0);
}

void tst_diagnostic_batch_prepare::exchangeBusyChangesNothing()
{
    // A running exchange of the session's editor refuses first, before the
    // blank tag, and leaves the results of the last run alone.
    Plant p;
    p.record(0, "a", 1);
    ProjectSession session;
    DiagnosticRunner* runner = session.diagnosticRunner();
    runner->setProject(p.p.get());
    QSignalSpy finished(runner, &DiagnosticRunner::batchFinished);
    QVERIFY(runner->startBatch(tag, {{p.pointText(0), "run.js"}}, {p.pointText(0)}, false));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QVERIFY(runner->results().contains("last"));

    session.editor()->setTestExchangeBusy(true);
    QSignalSpy results(runner, &DiagnosticRunner::resultsChanged);
    QVERIFY(!runner->startBatch("  ", {{p.pointText(0), "run.js"}}, {p.pointText(0)}, false));
    QCOMPARE(runner->errorMessage(), QStringLiteral("Сначала завершите или отмените получение данных."));
    QCOMPARE(results.count(), 0);
    QVERIFY(runner->results().contains("last"));
    QCOMPARE(runner->savedCount(), 1);

    session.editor()->setTestExchangeBusy(false);
    QVERIFY(runner->startBatch(tag, {{p.pointText(0), "run.js"}}, {p.pointText(0)}, false));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
    runner->setProject(nullptr);
}

void tst_diagnostic_batch_prepare::onlyNewConditions_data()
{
    // Each row changes one thing of a row stored by a real run of a point
    // whose classifier was enabled, then asks which recordings are new.
    QTest::addColumn<bool>("enabled");        // the point's classifier at the new check
    QTest::addColumn<bool>("brokenSettings"); // a classifier configuration error
    QTest::addColumn<QString>("update");      // assignments of an UPDATE of the stored row
    QTest::addColumn<int>("queued");

    const auto set = [](const char* path, const char* json) {
        return QStringLiteral("resultJSON = json_set(resultJSON, '$.%1', json('%2'))")
            .arg(QLatin1String(path), QLatin1String(json));
    };
    QTest::newRow("unchanged") << true << false << QString() << 0;
    QTest::newRow("point UUID braced and upper case")
        << true << false
        << QStringLiteral("resultJSON = json_set(resultJSON, '$.__classifier.point_uuid', '%1')") << 0;
    // 1: a row of the key under the tag. The key is the three texts joined,
    // however the row spreads it over its columns.
    QTest::newRow("row under another tag") << true << false << "tag = 'T2'" << 1;
    QTest::newRow("key split across the columns")
        << true << false << "objectUUID = objectUUID || pointUUID, pointUUID = ''" << 0;
    QTest::newRow("key without an object column")
        << true << false << "pointUUID = objectUUID || pointUUID, objectUUID = NULL" << 0;
    QTest::newRow("point column in upper case") << true << false << "pointUUID = upper(pointUUID)" << 1;
    // 2: a result that is not empty.
    QTest::newRow("empty result") << true << false << "resultJSON = '{}'" << 1;
    // Malformed text fails neither the read nor the batch: it is no result.
    QTest::newRow("malformed result") << true << false << "resultJSON = '{\"last\": '" << 1;
    QTest::newRow("result is an array") << true << false << "resultJSON = '[1]'" << 1;
    // 3: no failed or CSV classification, classifier on or off.
    QTest::newRow("failed classification") << true << false << set("__classifier.success", "false") << 1;
    QTest::newRow("CSV classification, classifier off")
        << false << false << set("__classifier.calculation_source", "\"shared-csv\"") << 1;
    // 4: the classification of this point, record, script and settings.
    QTest::newRow("other source") << true << false << set("__classifier.calculation_source", "\"csv\"") << 1;
    QTest::newRow("other settings") << true << false << set("__classifier.configuration_hash", "\"00\"") << 1;
    QTest::newRow("other script") << true << false << set("__classifier.script", "\"old.js\"") << 1;
    QTest::newRow("other point") << true << false
                                 << set("__classifier.point_uuid", "\"7c9e6679-7425-40de-944b-e07fc1f90ae7\"")
                                 << 1;
    QTest::newRow("other record") << true << false
                                  << set("__classifier.record_uuid",
                                         "\"7c9e6679-7425-40de-944b-e07fc1f90ae7\"")
                                  << 1;
    QTest::newRow("classification not an object, classifier off")
        << false << false << set("__classifier", "\"done\"") << 0;
    QTest::newRow("other script, classifier off")
        << false << false << set("__classifier.script", "\"old.js\"") << 0;
    // 5: the same selection; a missing one is the whole recording.
    QTest::newRow("other selection")
        << true << false
        << set("__vovezeroSignalSelection",
               R"({"enabled": true, "ranges": [{"from": 0, "to": 1, "enabled": true}]})")
        << 1;
    QTest::newRow("selection not an object") << true << false << set("__vovezeroSignalSelection", "5") << 1;
    QTest::newRow("no selection") << true << false
                                  << "resultJSON = json_remove(resultJSON, '$.__vovezeroSignalSelection')"
                                  << 0;
    // 6: no classifier configuration error.
    QTest::newRow("configuration error") << false << true << QString() << 1;
}

void tst_diagnostic_batch_prepare::onlyNewConditions()
{
    QFETCH(bool, enabled);
    QFETCH(bool, brokenSettings);
    QFETCH(QString, update);
    QFETCH(int, queued);
    Plant p;
    const QUuid a = p.record(0, "a", 1);
    p.classifier(0, true);
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    const QVariantMap assigned{{p.pointText(0), "run.js"}};
    QVERIFY(runner.startBatch(tag, assigned, {p.pointText(0)}, false));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(runner.savedCount(), 1);

    // %1 in an update stands for the point's UUID, braced and in upper case.
    if (update.contains(QLatin1String("%1")))
        update = update.arg(p.points[0].toString().toUpper());
    if (!update.isEmpty())
        QVERIFY(p.exec({QStringLiteral("UPDATE pointResults SET %1 WHERE recordUUID = '%2'")
                            .arg(update, a.toString())}));
    p.classifier(0, enabled);
    if (brokenSettings)
        p.pumpNode()->customOptionsString = QStringLiteral(R"({"classifier_points": 5})");
    QVERIFY(runner.startBatch(tag, assigned, {p.pointText(0)}, true, true));
    QCOMPARE(runner.totalCount(), queued);
    QCOMPARE(runner.running(), queued > 0);
    runner.stop();
    if (queued == 0)
        QCOMPARE(runner.status(), QStringLiteral("Ожидание новых записей."));
}

QTEST_MAIN(tst_diagnostic_batch_prepare)
#include "tst_diagnostic_batch_prepare.moc"
