// The configuration-restart handshake of the debug producer client, and the
// owner's road end to end: captured log lines streamed, a grant saved in the
// restart store with exit code 75, and a child run of this program that takes
// it and resumes the same session.
#include "debug_producer_test_support.h"

#include <kvrd/data/sync/debug_log_collector.h>
#include <kvrd/data/sync/debug_restart_store.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace kvrd_test;
using kvrd::data::sync::debug_log_collector;
using kvrd::data::sync::debug_producer_client;
using kvrd::data::sync::debug_restart_store;

namespace {

const char* const child_variable = "KVRD_DEBUG_PRODUCER_CHILD";

const QString unavailable = QStringLiteral(
    "The debug server is unavailable; the session cannot be reserved for configuration restart.");
const QString notInTime = QStringLiteral("The debug server did not confirm configuration restart in time.");
const QString lostWhilePreparing =
    QStringLiteral("The debug connection was lost while preparing configuration restart.");
const QString invalidResponse = QStringLiteral("The debug server returned an invalid restart response.");
const QString rejected = QStringLiteral("The debug server rejected the configuration restart request.");
const QString notReserved =
    QStringLiteral("The previous debug session cannot be reserved for configuration restart.");

// The restarted process: takes the grant and resumes; exit 0 once welcomed.
int childMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QString error;
    const QJsonObject grant = debug_restart_store::take(args[1], args[2], QUuid::fromString(args[3]),
                                                        QUuid::fromString(args[4]), &error);
    if (grant.isEmpty()) {
        std::fprintf(stderr, "no grant: %s\n", qPrintable(error));
        return 3;
    }
    if (grant.value("exitCode").toInt() != 75)
        return 4;
    debug_producer_client client;
    QObject::connect(&client, &debug_producer_client::diagnostic, &app, [&](const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        if (text == texts::established)
            app.exit(0);
        else
            app.exit(5);
    });
    client.start(args[2], QUuid::fromString(args[3]), QUuid::fromString(args[4]), grant);
    QTimer::singleShot(20000, &app, [&] { app.exit(6); });
    return app.exec();
}

} // namespace

class tst_debug_producer_restart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { captureMessages(); }
    void init() { producerTestSetup(0.05); }
    void cleanup() { QVERIFY(noTokenLeaked()); }

    void grantFromAnEmptyQueue()
    {
        // Real timers: the 3 s drain window would show.
        kvrd::data::sync::sync_time_scale::factor = 1.0;
        producer_rig rig;
        QVERIFY(rig.online());
        // A drain window far past the wait below: the grant comes in time only
        // when prepare_restart goes out at once, with nothing to drain.
        kvrd::data::sync::sync_time_scale::factor = 100.0;
        rig.client.prepareRestart();
        QTRY_COMPARE(rig.spy.grants.size(), 1);
        const QJsonObject prepare = rig.service.peer.received("prepare_restart").first().json;
        QCOMPARE(prepare.value("version"), QJsonValue(1));
        QCOMPARE(prepare.value("serverEpoch").toString(), rig.service.epoch);
        QVERIFY(!prepare.value("requestId").toString().isEmpty());
        const QJsonObject grant = rig.spy.grants.first();
        QCOMPARE(grant.keys(), (QStringList{"deadline", "pointUuid", "projectUuid", "resumeToken",
                                            "serverEpoch", "serviceUrl", "sessionId"}));
        QCOMPARE(grant.value("serviceUrl").toString(), rig.service.url());
        QCOMPARE(grant.value("projectUuid").toString(), rig.service.project.toString(QUuid::WithoutBraces));
        QCOMPARE(grant.value("pointUuid").toString(), rig.service.point.toString(QUuid::WithoutBraces));
        QCOMPARE(grant.value("serverEpoch").toString(), rig.service.epoch);
        QCOMPARE(grant.value("sessionId").toString(), rig.service.sessionId);
        QCOMPARE(grant.value("resumeToken").toString(), rig.service.token);
        QVERIFY(grant.value("deadline").isDouble());
        QVERIFY(grant.value("deadline").toDouble() > QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(rig.spy.events, (QStringList{"diagnostic:" + texts::established, "restartPrepared"}));

        // Nothing more is queued or sent; a second request does nothing. The
        // drop report's 5 s window is scaled again from here.
        kvrd::data::sync::sync_time_scale::factor = 0.05;
        rig.client.enqueue(lines(2));
        rig.client.prepareRestart();
        QTRY_COMPARE(rig.spy.count(texts::discarded(2)), 1);
        QCOMPARE(rig.service.peer.received("prepare_restart").size(), 1);
        QVERIFY(rig.service.sentLines().isEmpty());
        // Losing the link after the grant stops the client.
        rig.service.peer.close(0);
        QTRY_COMPARE(rig.spy.count(texts::interrupted), 1);
        QTest::qWait(300);
        QCOMPARE(rig.service.peer.count(), 1);
        QVERIFY(rig.spy.restartFailures.isEmpty());
    }

    // 500 lines on a link that acknowledges slowly: after the drain window
    // prepare_restart goes out, and what is left is discarded and reported
    // before the grant.
    void drainWindowOnASlowLink()
    {
        kvrd::data::sync::sync_time_scale::factor = 0.1; // 3 s drain window as 300 ms
        producer_rig rig;
        rig.service.autoAck = false;
        bool appendAfterPrepare = false;
        rig.service.script = [&](int connection, const debug_service::message& m) {
            if (m.type() == "append") {
                appendAfterPrepare =
                    appendAfterPrepare || !rig.service.peer.received("prepare_restart").isEmpty();
                rig.service.peer.sendJson(connection,
                                          rig.service.ackFor(m.json, rig.service.instanceOf(connection)), 60);
            }
            return false;
        };
        QVERIFY(rig.online());
        rig.client.enqueue(lines(500));
        rig.client.enqueue(QJsonArray{line("bad\n")});
        const qint64 asked = rig.service.peer.elapsed();
        rig.client.prepareRestart();
        // Pending drops are reported at once.
        QCOMPARE(rig.spy.count(texts::discarded(1)), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.spy.grants.size(), 1, 5000);
        const auto prepare = rig.service.peer.received("prepare_restart");
        QCOMPARE(prepare.size(), 1);
        QVERIFY(prepare.first().atMs - asked >= 270);
        QVERIFY(!appendAfterPrepare);
        const int confirmed = int(rig.service.confirmed.value(rig.service.instanceOf(0)));
        QVERIFY(confirmed > 0 && confirmed < 500);
        // What was not acknowledged when restart_ready came is dropped; the
        // service's count includes the batch whose ack was still on its way.
        const QString prefix = "diagnostic:Configuration restart will discard ";
        int discardIndex = -1;
        for (int i = 0; i < rig.spy.events.size() && discardIndex < 0; ++i)
            if (rig.spy.events[i].startsWith(prefix))
                discardIndex = i;
        QVERIFY2(discardIndex >= 0, qPrintable(rig.spy.events.join('\n')));
        const int left = rig.spy.events[discardIndex].mid(prefix.size()).section(' ', 0, 0).toInt();
        QVERIFY(left >= 500 - confirmed && left <= 500 - confirmed + 32);
        QCOMPARE(rig.spy.events[discardIndex], "diagnostic:" + texts::restartDiscard(left));
        QCOMPARE(rig.spy.events.indexOf("restartPrepared"), discardIndex + 1);
    }

    void failedPreparations_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("connectionKept");
        QTest::addColumn<bool>("stops");
        QTest::newRow("unknown code with the request id") << "error" << rejected << true << false;
        QTest::newRow("no answer in time") << "silence" << notInTime << true << false;
        QTest::newRow("deadline in the past") << "past" << invalidResponse << false << true;
        QTest::newRow("another session") << "session" << invalidResponse << false << true;
        QTest::newRow("link lost") << "abort" << lostWhilePreparing << false << false;
        QTest::newRow("session code") << "sessionCode" << notReserved << false << false;
    }
    void failedPreparations()
    {
        QFETCH(QString, answer);
        QFETCH(QString, failure);
        QFETCH(bool, connectionKept);
        QFETCH(bool, stops);
        producer_rig rig;
        rig.service.autoRestart = false;
        QVERIFY(rig.online());
        rig.client.prepareRestart();
        QTRY_COMPARE(rig.service.peer.received("prepare_restart").size(), 1);
        const QJsonObject prepare = rig.service.peer.received("prepare_restart").first().json;
        if (answer == "error") {
            rig.service.peer.sendJson(0,
                                      rig.service.error("DEBUG_RESTART_REFUSED", prepare.value("requestId")));
        } else if (answer == "past") {
            rig.service.peer.sendJson(
                0, rig.service.restartReadyFor(prepare, QDateTime::currentMSecsSinceEpoch() - 1));
        } else if (answer == "session") {
            QJsonObject ready = rig.service.restartReadyFor(prepare);
            ready["sessionId"] = "session-other";
            rig.service.peer.sendJson(0, ready);
        } else if (answer == "abort") {
            rig.service.peer.abort(0);
        } else if (answer == "sessionCode") {
            rig.service.peer.sendJson(
                0, rig.service.error("DEBUG_SESSION_NOT_FOUND", prepare.value("requestId")));
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.spy.restartFailures, QStringList{failure}, 5000);
        if (stops) {
            QCOMPARE(rig.spy.diagnostics.last(), texts::violation);
            QVERIFY(rig.spy.events.indexOf("restartFailed:" + failure) <
                    rig.spy.events.indexOf("diagnostic:" + texts::violation));
        }
        if (answer == "silence") {
            // A late restart_ready is ignored.
            rig.service.peer.sendJson(0, rig.service.restartReadyFor(prepare));
            QTest::qWait(200);
            QVERIFY(rig.spy.grants.isEmpty());
            QCOMPARE(rig.spy.count(texts::violation), 0);
        }
        if (connectionKept) {
            // Delivery resumes on the same connection.
            rig.client.enqueue(lines(2));
            QTRY_COMPARE(rig.service.sentLines(0).size(), 2);
            QCOMPARE(rig.service.peer.count(), 1);
        } else if (!stops) {
            QTRY_COMPARE_WITH_TIMEOUT(rig.spy.count(texts::established), 2, 5000);
        }
        // A new preparation may start once the last one failed (unless stopped).
        if (!stops) {
            rig.service.autoRestart = true;
            rig.client.prepareRestart();
            QTRY_COMPARE(rig.spy.grants.size(), 1);
        }
        QVERIFY(rig.spy.grants.size() <= 1);
    }

    void preparationWithoutAService()
    {
        kvrd::data::sync::sync_time_scale::factor = 0.02;
        producer_rig rig;
        rig.service.autoWelcome = false;
        rig.start();
        rig.client.prepareRestart();
        QTRY_COMPARE(rig.spy.restartFailures, QStringList{unavailable});
    }

    void finishAbandonsPreparation()
    {
        producer_rig rig;
        rig.service.autoRestart = false;
        QVERIFY(rig.online());
        rig.client.prepareRestart();
        QTRY_COMPARE(rig.service.peer.received("prepare_restart").size(), 1);
        rig.client.finish();
        QCOMPARE(rig.spy.finishedCount, 1);
        QVERIFY(rig.spy.restartFailures.isEmpty());
    }

    void ownerRoad()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString database = dir.filePath("daemon.sqlite");
        {
            QFile file(database);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        producer_rig rig;
        QVERIFY(rig.online());
        debug_log_collector::install();
        qInfo("collected line one");
        qWarning("collected line two");
        const QJsonArray collected = debug_log_collector::takeLines(512);
        debug_log_collector::uninstall();
        rig.client.enqueue(collected);
        QTRY_COMPARE(rig.service.sentLines().size(), collected.size());
        QStringList sentTexts;
        for (const QJsonObject& sent : rig.service.sentLines())
            sentTexts.append(sent.value("text").toString());
        QVERIFY(sentTexts.filter("collected line one").size() == 1);
        QVERIFY(sentTexts.filter("collected line two").size() == 1);
        QCOMPARE(rig.service.sentLines().last().value("severity").toString(), QStringLiteral("warning"));

        rig.client.prepareRestart();
        QTRY_COMPARE(rig.spy.grants.size(), 1);
        QJsonObject grant = rig.spy.grants.first();
        grant["exitCode"] = 75;
        QString error;
        QVERIFY2(debug_restart_store::save(database, grant, &error), qPrintable(error));
        rig.client.stop();

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(child_variable, "1");
        child.setProcessEnvironment(environment);
        child.start(
            QCoreApplication::applicationFilePath(),
            {database, rig.service.url(), rig.service.project.toString(), rig.service.point.toString()});
        QVERIFY(child.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 30000);
        const QString output = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        leakTexts().append(output);

        const auto hello = rig.service.peer.received("hello", rig.service.peer.lastConnection());
        QCOMPARE(hello.size(), 1);
        QCOMPARE(hello.first().json.value("sessionId").toString(), rig.service.sessionId);
        QCOMPARE(hello.first().json.value("resumeToken").toString(), rig.service.token);
        QCOMPARE(hello.first().json.value("serverEpoch").toString(), rig.service.epoch);
        QVERIFY(hello.first().json.value("producerInstance") !=
                rig.service.peer.received("hello", 0).first().json.value("producerInstance"));
        QCOMPARE(rig.service.sessions, 1);
        // The grant was taken once.
        QVERIFY(debug_restart_store::take(database, rig.service.url(), rig.service.project, rig.service.point,
                                          &error)
                    .isEmpty());
        QVERIFY(error.isEmpty());
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(child_variable))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    tst_debug_producer_restart test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_debug_producer_restart.moc"
