// A batch process killed with SIGKILL part way: the database stays sound,
// every completed row is there, and an only-new batch runs just the rest.

#include "tst_diagnostic_runner_support.h"
#include "vovezero/diagnostics/diagnostic_runner.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using batch_test::Plant;

namespace {

// About 150 ms of work per recording, so that the kill lands mid-batch.
const QByteArray slow = "kvr.diagnostic.interval = 1;\n"
                        "function diagnose() {\n"
                        "    var t0 = Date.now();\n"
                        "    while (Date.now() - t0 < 150) {}\n"
                        "    kvr.results = {last: kvr.analog_inputs[0].back_value};\n"
                        "    kvr.diagnostic.stop();\n"
                        "}\n";

constexpr int recordings = 20;
constexpr int killAfter = 5;

} // namespace

class tst_diagnostic_batch_crash : public QObject
{
    Q_OBJECT

private slots:
    void killedMidBatch();
};

void tst_diagnostic_batch_crash::killedMidBatch()
{
    Plant p;
    QVERIFY(runner_test::writeFile(p.scriptPath("slow.js"), slow));
    for (int i = 0; i < recordings; ++i)
        p.record(0, QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), 1 + i);

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(DIAGNOSTIC_BATCH_CHILD),
                {p.folder(), "plant", p.folder() + "hw", p.pointText(0), "slow.js"});
    QVERIFY(child.waitForStarted(10000));
    QVERIFY(child.waitForReadyRead(20000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("started"));

    QElapsedTimer waited;
    waited.start();
    qint64 rows = 0;
    while ((rows = p.count("SELECT count(*) FROM pointResults")) < killAfter && waited.elapsed() < 30000 &&
           child.state() == QProcess::Running)
        QTest::qWait(10);
    child.kill(); // SIGKILL
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    rows = p.count("SELECT count(*) FROM pointResults");
    QVERIFY2(rows >= killAfter && rows < recordings, qPrintable(QString::number(rows)));
    QCOMPARE(p.column("PRAGMA integrity_check"), QStringList{"ok"});
    // Each row is whole: its result and its debug document.
    QCOMPARE(p.count("SELECT count(*) FROM pointResults WHERE json_extract(resultJSON, '$.last') IS NOT NULL "
                     "AND json_extract(debugJSON, '$.vovezeroSpectrumContext.version') = 1"),
             rows);
    // They are the first recordings in the batch's order: none in between lost.
    QStringList first;
    for (int i = 0; i < rows; ++i)
        first << QStringLiteral("r%1.wav").arg(i, 2, 10, QLatin1Char('0'));
    QCOMPARE(p.column("SELECT json_extract(recordOptions, '$.recordFileName') FROM pointResults ORDER BY 1"),
             first);

    // An only-new batch of the same tag runs the recordings without a row.
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    QVERIFY(runner.startBatch("T1", {{p.pointText(0), "run.js"}}, {p.pointText(0)}, true));
    QCOMPARE(runner.totalCount(), int(recordings - rows));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(runner.savedCount(), int(recordings - rows));
    QCOMPARE(p.count("SELECT count(DISTINCT recordUUID) FROM pointResults WHERE tag = 'T1'"), recordings);
    QCOMPARE(p.column("PRAGMA integrity_check"), QStringList{"ok"});
}

QTEST_MAIN(tst_diagnostic_batch_crash)
#include "tst_diagnostic_batch_crash.moc"
