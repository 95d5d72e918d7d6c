// The debug producer client when things go wrong: back-off, the service's
// error codes, binary and oversized messages, keep-alive, finishing, the
// destructor, saved grants and an untrusted TLS certificate.
#include "debug_producer_test_support.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

using namespace kvrd_test;
using kvrd::data::sync::debug_producer_client;
using kvrd::data::sync::debug_producer_seams;

namespace {

QList<int> g_delays;

// A self-signed certificate for 127.0.0.1 that no trust store knows.
const char* const untrusted_certificate = "-----BEGIN CERTIFICATE-----\n"
                                          "MIIBkDCCATagAwIBAgIUfff5moOrzfGBtajh2JgALA9w/0UwCgYIKoZIzj0EAwIw\n"
                                          "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxOTE2MTk1OFoYDzIxMjYxMTI1\n"
                                          "MTYxOTU4WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
                                          "PQMBBwNCAASg2BK+ssWsbhU8eInsC4yxDm4ywXblRKxP8QzQ1/7cJvwSbHGqjYxC\n"
                                          "szZ3dWxklyuY81Z8AY/qM+geDq4GJ3Ifo2QwYjAdBgNVHQ4EFgQU029MN+Pv0eu3\n"
                                          "zCx9TnvUucFynj0wHwYDVR0jBBgwFoAU029MN+Pv0eu3zCx9TnvUucFynj0wDwYD\n"
                                          "VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC\n"
                                          "IHfvGES3zg5nMhcPWsFGVX7sz86wnjaRcconC+Yc+8vaAiEA8w/7RFh42HnnGErz\n"
                                          "2LlIxVI3PuHv6gmh6tEMgUN99Qw=\n"
                                          "-----END CERTIFICATE-----\n";
const char* const untrusted_key = "-----BEGIN PRIVATE KEY-----\n"
                                  "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgcug6DpEvNKQjHos8\n"
                                  "IxIXkqh9S77j//ZNVi6rkIh3TWuhRANCAASg2BK+ssWsbhU8eInsC4yxDm4ywXbl\n"
                                  "RKxP8QzQ1/7cJvwSbHGqjYxCszZ3dWxklyuY81Z8AY/qM+geDq4GJ3If\n"
                                  "-----END PRIVATE KEY-----\n";

// An ignored ack (its request id is not pending) padded to `bytes` of UTF-8.
QByteArray paddedMessage(qsizetype bytes)
{
    const QByteArray head =
        "{\"type\":\"ack\",\"version\":1,\"serverEpoch\":\"epoch-1\",\"requestId\":\"0\",\"pad\":\"";
    const QByteArray tail = "\"}";
    return head + QByteArray(bytes - head.size() - tail.size(), 'x') + tail;
}

// Puts the timers back to full length when the client it watches opens a
// socket (a child of the client): see backOff().
class full_scale_on_open : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded)
            kvrd::data::sync::sync_time_scale::factor = 1.0;
        return false;
    }
};

} // namespace

class tst_debug_producer_failures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { captureMessages(); }
    void init()
    {
        producerTestSetup(0.05);
        g_delays.clear();
        debug_producer_seams::reconnectScheduled = [](int ms) {
            g_delays.append(ms);
        };
    }
    void cleanup()
    {
        debug_producer_seams::reconnectScheduled = nullptr;
        QVERIFY(noTokenLeaked());
    }

    void invalidStart_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("project");
        QTest::addColumn<bool>("point");
        QTest::newRow("ws URL") << "ws://127.0.0.1:1" << true << true;
        QTest::newRow("URL with a query") << "http://127.0.0.1:1/?x" << true << true;
        QTest::newRow("null project") << "" << false << true;
        QTest::newRow("null point") << "" << true << false;
    }
    void invalidStart()
    {
        QFETCH(QString, url);
        QFETCH(bool, project);
        QFETCH(bool, point);
        producer_rig rig;
        rig.client.start(url.isEmpty() ? rig.service.url() : url, project ? rig.service.project : QUuid(),
                         point ? rig.service.point : QUuid(), {});
        QCOMPARE(rig.spy.diagnostics, QStringList{texts::badArguments});
        rig.client.prepareRestart();
        QCOMPARE(
            rig.spy.restartFailures,
            QStringList{"Debug transport is not running; configuration restart cannot retain its session."});
        QTest::qWait(100);
        QCOMPARE(rig.service.peer.count(), 0);
    }

    void backOff()
    {
        // Only the back-off waits run at a five-hundredth: the scale drops as
        // a reconnect is scheduled and is back to 1 when the reconnect opens
        // its socket. A scaled registration time-out (30 ms) would overtake a
        // refusal on a loaded machine and add a diagnostic of its own.
        kvrd::data::sync::sync_time_scale::factor = 1.0;
        debug_producer_seams::reconnectScheduled = [](int ms) {
            g_delays.append(ms);
            kvrd::data::sync::sync_time_scale::factor = 0.002;
        };
        producer_rig rig;
        full_scale_on_open fullScale;
        rig.client.installEventFilter(&fullScale);
        rig.service.peer.refuseUpgrade = true;
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(g_delays.size() >= 8, 10000);
        QCOMPARE(g_delays.mid(0, 8), (QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
        // One diagnostic for the repeated failure.
        QCOMPARE(rig.spy.diagnostics.size(), 1);
        rig.service.peer.refuseUpgrade = false;
        QTRY_COMPARE_WITH_TIMEOUT(rig.spy.count(texts::established), 1, 10000);
        g_delays.clear();
        rig.service.peer.abort(rig.service.peer.lastConnection());
        QTRY_COMPARE(g_delays.size(), 1);
        QCOMPARE(g_delays.first(), 1000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.spy.count(texts::established), 2, 10000);
    }

    void retryCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("project") << "DEBUG_PROJECT_NOT_FOUND"
                                 << "The debug server does not know this project.";
        QTest::newRow("point") << "DEBUG_POINT_NOT_FOUND"
                               << "The debug server does not know this point in the project.";
        QTest::newRow("database") << "DEBUG_DATABASE_UNAVAILABLE"
                                  << "The debug server cannot verify the project and point right now.";
        QTest::newRow("hello timeout")
            << "DEBUG_HELLO_TIMEOUT"
            << "The debug server timed out while registering this daemon. Registration will be retried.";
        QTest::newRow("internal")
            << "DEBUG_INTERNAL_ERROR"
            << "The debug server encountered a temporary internal error. The connection will be retried.";
        QTest::newRow("not connected") << "DEBUG_PRODUCER_NOT_CONNECTED"
                                       << "The debug server no longer considers this producer connected. "
                                          "Reconnecting to verify the session.";
        QTest::newRow("busy")
            << "DEBUG_SESSION_BUSY"
            << "The previous debug connection is still active. Waiting to resume the same session.";
        QTest::newRow("session limit")
            << "DEBUG_SESSION_LIMIT"
            << "The debug server reached its session limit. Existing history is retained.";
        QTest::newRow("rate limit")
            << "DEBUG_RATE_LIMIT"
            << "The debug server temporarily rejected requests because its message rate limit was reached.";
    }
    void retryCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        producer_rig rig;
        QVERIFY(rig.online());
        rig.service.peer.sendJson(0, rig.service.error(code));
        QTRY_COMPARE(rig.spy.count(text), 1);
        QCOMPARE(g_delays, QList<int>{1000});
        // The session is kept: the next hello resumes it.
        QTRY_COMPARE_WITH_TIMEOUT(rig.spy.count(texts::established), 2, 5000);
        QCOMPARE(rig.service.peer.received("hello", 1).first().json.value("sessionId").toString(),
                 rig.service.sessionId);
        QCOMPARE(rig.service.sessions, 1);
    }

    void sessionCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("held");
        for (const char* code : {"DEBUG_EPOCH_CHANGED", "DEBUG_RESTART_NOT_PENDING",
                                 "DEBUG_SESSION_NOT_FOUND", "DEBUG_RESUME_REJECTED"}) {
            QTest::newRow(qPrintable(QString("%1, session held").arg(code))) << code << true;
            QTest::newRow(qPrintable(QString("%1, no session").arg(code))) << code << false;
        }
    }
    void sessionCodes()
    {
        QFETCH(QString, code);
        QFETCH(bool, held);
        producer_rig rig;
        if (held) {
            QVERIFY(rig.online());
        } else {
            rig.service.autoWelcome = false;
            rig.start();
            QTRY_COMPARE(rig.service.peer.received("hello").size(), 1);
        }
        rig.service.peer.sendJson(0, rig.service.error(code));
        if (!held) {
            QTRY_COMPARE(rig.spy.diagnostics, QStringList{texts::violation});
            return;
        }
        QTRY_COMPARE(rig.spy.count(texts::sessionLost), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.spy.count(texts::established), 2, 5000);
        QVERIFY(!rig.service.peer.received("hello", 1).first().json.contains("sessionId"));
        QCOMPARE(rig.service.sessions, 2);
    }

    void violations_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("unknown error code") << "code";
        QTest::newRow("binary message") << "binary";
        QTest::newRow("one byte over the size limit") << "oversized";
    }
    void violations()
    {
        QFETCH(QString, kind);
        producer_rig rig;
        QVERIFY(rig.online());
        if (kind == "code")
            rig.service.peer.sendJson(0, rig.service.error("DEBUG_SOMETHING_NEW"));
        else if (kind == "binary")
            rig.service.peer.sendBinary(0, "{}");
        else
            rig.service.peer.sendText(0, paddedMessage(1048577));
        QTRY_COMPARE(rig.spy.count(texts::violation), 1);
        // Stopped for good: nothing reconnects, new lines are kept unsent.
        rig.client.enqueue(lines(1));
        QTest::qWait(300);
        QCOMPARE(rig.service.peer.count(), 1);
        QVERIFY(g_delays.isEmpty());
        QCOMPARE(rig.spy.diagnostics.last(), texts::violation);
    }

    void messageAtTheSizeLimit()
    {
        producer_rig rig;
        QVERIFY(rig.online());
        rig.service.peer.sendText(0, paddedMessage(1048576));
        rig.client.enqueue(lines(1));
        QTRY_COMPARE(rig.service.sentLines().size(), 1);
        QTest::qWait(100);
        QCOMPARE(rig.spy.diagnostics, QStringList{texts::established});
    }

    void keepAlive_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("timesOut");
        QTest::newRow("echoed pongs") << int(websocket_test_peer::pong_mode::echo) << false;
        QTest::newRow("withheld pongs") << int(websocket_test_peer::pong_mode::withhold) << true;
        QTest::newRow("foreign pongs") << int(websocket_test_peer::pong_mode::foreign) << true;
    }
    void keepAlive()
    {
        QFETCH(int, mode);
        QFETCH(bool, timesOut);
        producer_rig rig;
        rig.service.peer.pongs = websocket_test_peer::pong_mode(mode);
        QVERIFY(rig.online());
        // Pings every 10 s and a 30 s window, scaled to 500 ms and 1.5 s.
        QTest::qWait(2500);
        QCOMPARE(rig.spy.count(texts::timedOut), timesOut ? 1 : 0);
        QVERIFY(!rig.service.peer.pings.isEmpty());
        for (const QByteArray& payload : rig.service.peer.pings) {
            QCOMPARE(payload.size(), 36);
            QVERIFY(!QUuid::fromString(QLatin1String(payload)).isNull());
        }
        if (timesOut) {
            QVERIFY(rig.service.peer.count() >= 2);
            QCOMPARE(g_delays.first(), 1000);
        } else {
            QCOMPARE(rig.service.peer.count(), 1);
            // One ping outstanding at a time: each was answered before the next.
            QVERIFY(rig.service.peer.pings.size() >= 3);
        }
    }

    // A receiver may stop the client from a diagnostic of a failure.
    void stopFromDiagnostic()
    {
        producer_rig rig;
        QVERIFY(rig.online());
        connect(&rig.client, &debug_producer_client::diagnostic, &rig.client, [&](const QString& text) {
            if (text == texts::interrupted || text == texts::unavailable)
                rig.client.stop();
        });
        // An abrupt close is a socket error for Qt, a clean one a disconnect.
        rig.service.peer.abort(0);
        QTRY_COMPARE(rig.spy.diagnostics.size(), 2);
        QTest::qWait(300);
        QCOMPARE(rig.service.peer.count(), 1);
        QVERIFY(g_delays.isEmpty());
    }

    // --- finish ---

    void finishWhileDisconnected()
    {
        producer_rig rig;
        rig.service.autoWelcome = false;
        rig.start();
        rig.client.enqueue(lines(3));
        rig.client.enqueue(QJsonArray{line("bad\n")});
        rig.client.finish();
        QCOMPARE(rig.spy.events, (QStringList{"diagnostic:" + texts::unconfirmed(3),
                                              "diagnostic:" + texts::discarded(1), "finished"}));
        rig.client.finish();
        QCOMPARE(rig.spy.finishedCount, 1);
        // Finished for good until the next start.
        rig.client.enqueue(lines(1));
        rig.client.prepareRestart();
        QCOMPARE(
            rig.spy.restartFailures,
            QStringList{"Debug transport is finishing ordinary process shutdown; a restart grant cannot be "
                        "requested."});
        QTest::qWait(300);
        QCOMPARE(rig.service.peer.count(), 1);
    }

    void finishDrains_data()
    {
        QTest::addColumn<bool>("acknowledged");
        QTest::newRow("delivered") << true;
        QTest::newRow("not confirmed by the deadline") << false;
    }
    void finishDrains()
    {
        QFETCH(bool, acknowledged);
        kvrd::data::sync::sync_time_scale::factor = 0.2;
        producer_rig rig;
        rig.service.autoAck = acknowledged;
        QVERIFY(rig.online());
        rig.client.enqueue(lines(40));
        rig.client.finish();
        QTRY_COMPARE_WITH_TIMEOUT(rig.spy.finishedCount, 1, 5000);
        if (acknowledged) {
            QCOMPARE(rig.service.sentLines().size(), 40);
            QCOMPARE(rig.spy.diagnostics, QStringList{texts::established});
        } else {
            QCOMPARE(rig.service.sentLines().size(), 32);
            QCOMPARE(rig.spy.diagnostics, (QStringList{texts::established, texts::unconfirmed(40)}));
        }
        QTRY_VERIFY(!rig.service.peer.isOpen(0));
        QTest::qWait(300);
        QCOMPARE(rig.spy.finishedCount, 1);
        QCOMPARE(rig.service.peer.count(), 1);
    }

    // Each road into the finish completion: at once while disconnected, by
    // the drain deadline (inside the timer's signal) and by the last ack
    // (inside the socket's signal).
    void deleteFromFinishedSlot_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("onDiagnostic");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("disconnected, finished")
            << "disconnected" << false << QStringList{texts::unconfirmed(2), "finished"};
        QTest::newRow("disconnected, unconfirmed-lines diagnostic")
            << "disconnected" << true << QStringList{texts::unconfirmed(2)};
        QTest::newRow("drain deadline, finished")
            << "deadline" << false << QStringList{texts::unconfirmed(2), "finished"};
        QTest::newRow("drain deadline, unconfirmed-lines diagnostic")
            << "deadline" << true << QStringList{texts::unconfirmed(2)};
        QTest::newRow("last ack, finished") << "ack" << false << QStringList{"finished"};
    }
    void deleteFromFinishedSlot()
    {
        QFETCH(QString, road);
        QFETCH(bool, onDiagnostic);
        QFETCH(QStringList, expected);
        debug_service service;
        QVERIFY(service.start());
        service.autoWelcome = road != "disconnected";
        service.autoAck = false;
        auto* client = new debug_producer_client;
        QPointer<debug_producer_client> guard(client);
        QStringList seen;
        bool online = false;
        connect(client, &debug_producer_client::diagnostic, this, [&](const QString& text) {
            if (text == texts::established) {
                online = true;
                return;
            }
            seen.append(text);
            if (onDiagnostic)
                delete client;
        });
        connect(client, &debug_producer_client::finished, this, [&] {
            seen.append("finished");
            delete client;
        });
        client->start(service.url(), service.project, service.point, {});
        if (road != "disconnected")
            QTRY_VERIFY(online);
        client->enqueue(lines(2));
        if (road != "disconnected")
            QTRY_COMPARE(service.peer.received("append").size(), 1);
        client->finish();
        if (road == "ack")
            service.peer.sendJson(0, service.ackFor(service.peer.received("append").first().json, {}));
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 5000);
        QCOMPARE(seen, expected);
        QTest::qWait(50);
        leakTokens() += service.tokens;
    }

    void destructorEmitsNothing()
    {
        kvrd::data::sync::sync_time_scale::factor = 0.2;
        debug_service service;
        QVERIFY(service.start());
        service.autoAck = false;
        auto* client = new debug_producer_client;
        QStringList seen;
        QObject watcher;
        connect(client, &debug_producer_client::diagnostic, &watcher,
                [&](const QString& t) { seen.append(t); });
        connect(client, &debug_producer_client::finished, &watcher, [&] { seen.append("finished"); });
        connect(client, &debug_producer_client::restartFailed, &watcher,
                [&](const QString& t) { seen.append(t); });
        client->start(service.url(), service.project, service.point, {});
        QTRY_COMPARE(seen, QStringList{texts::established});
        client->enqueue(lines(40));
        client->enqueue(QJsonArray{line("bad\r")});
        client->prepareRestart();
        QTRY_COMPARE(service.peer.received("append").size(), 1);
        seen.clear();
        delete client;
        QCOMPARE(seen, QStringList());
        QTRY_VERIFY(!service.peer.isOpen(0));
        QTest::qWait(100);
        QCOMPARE(seen, QStringList());
        leakTokens() += service.tokens;
    }

    // --- saved grant ---

    void savedGrant_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("as delivered") << "" << true;
        QTest::newRow("braced UUIDs and a trailing slash") << "braces" << true;
        QTest::newRow("expired") << "expired" << false;
        QTest::newRow("another project") << "project" << false;
        QTest::newRow("another point") << "point" << false;
        QTest::newRow("another service") << "service" << false;
        QTest::newRow("token of 47 digits") << "token" << false;
        QTest::newRow("epoch of 129 units") << "epoch" << false;
        QTest::newRow("deadline as a string") << "deadline" << false;
    }
    void savedGrant()
    {
        QFETCH(QString, change);
        QFETCH(bool, accepted);
        producer_rig rig;
        QVERIFY(rig.online());
        QJsonObject grant = rig.grant();
        grant["exitCode"] = 75;
        grant["createdAt"] = QDateTime::currentMSecsSinceEpoch();
        if (change == "braces") {
            grant["projectUuid"] = rig.service.project.toString(QUuid::WithBraces);
            grant["pointUuid"] = rig.service.point.toString(QUuid::WithBraces).toUpper();
            grant["serviceUrl"] = rig.service.url() + "/";
        } else if (change == "expired") {
            grant["deadline"] = QDateTime::currentMSecsSinceEpoch() - 1;
        } else if (change == "project") {
            grant["projectUuid"] = QUuid::createUuid().toString();
        } else if (change == "point") {
            grant["pointUuid"] = QUuid::createUuid().toString();
        } else if (change == "service") {
            grant["serviceUrl"] = rig.service.url() + "/other";
        } else if (change == "token") {
            grant["resumeToken"] = rig.service.token.left(47);
        } else if (change == "epoch") {
            grant["serverEpoch"] = QString(129, u'e');
        } else if (change == "deadline") {
            grant["deadline"] = QString::number(QDateTime::currentMSecsSinceEpoch() + 60000);
        }
        rig.spy.diagnostics.clear();
        QVERIFY(rig.online(grant));
        const QJsonObject hello = rig.service.peer.received("hello", 1).first().json;
        QCOMPARE(hello.contains("sessionId"), accepted);
        QCOMPARE(rig.service.sessions, accepted ? 1 : 2);
        const QStringList expected =
            accepted ? QStringList{texts::established} : QStringList{texts::badGrant, texts::established};
        QCOMPARE(rig.spy.diagnostics, expected);
    }

    // --- TLS ---

    void untrustedCertificate()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        // At full time scale: a scaled registration time-out (750 ms) would
        // overtake a slow handshake's refusal on a loaded machine and add a
        // diagnostic of its own.
        kvrd::data::sync::sync_time_scale::factor = 1.0;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(QByteArray(untrusted_certificate)));
        configuration.setPrivateKey(QSslKey(QByteArray(untrusted_key), QSsl::Ec));
        QVERIFY(!configuration.localCertificate().isNull());
        QVERIFY(!configuration.privateKey().isNull());
        QSslServer server;
        server.setSslConfiguration(configuration);
        int handshakes = 0;
        connect(&server, &QSslServer::startedEncryptionHandshake, this, [&] { ++handshakes; });
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        debug_producer_client client;
        producer_spy spy(client);
        client.start(QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()), QUuid::createUuid(),
                     QUuid::createUuid(), {});
        QTRY_COMPARE_WITH_TIMEOUT(spy.diagnostics, QStringList{texts::unavailable}, 5000);
        QCOMPARE(g_delays.value(0), 1000);
        QVERIFY(handshakes >= 1);
        QTest::qWait(200);
        QVERIFY(!server.hasPendingConnections());
        QVERIFY(spy.count(texts::established) == 0);
    }
};

QTEST_GUILESS_MAIN(tst_debug_producer_failures)
#include "tst_debug_producer_failures.moc"
