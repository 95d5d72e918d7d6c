// The debug viewer client's connection: start arguments, restarts, the
// welcome and envelope rules, keep-alive, back-off, the service's error codes,
// the size limit, its signal surface and the console list loading.
#include "debug_viewer_test_support.h"

#include <QMetaMethod>

#include <memory>

using namespace kvrd_test;
namespace vt = kvrd_test::viewer_texts;
using kvrd::data::sync::debug_viewer_client;
using kvrd::data::sync::debug_viewer_seams;

namespace {

QList<int> g_delays;

// An ignored "unsubscribed" frame padded to `bytes` of UTF-8.
QByteArray paddedFrame(qsizetype bytes)
{
    const QByteArray head = "{\"type\":\"unsubscribed\",\"version\":1,\"serverEpoch\":\"epoch-1\",\"pad\":\"";
    const QByteArray tail = "\"}";
    return head + QByteArray(bytes - head.size() - tail.size(), 'x') + tail;
}

// True when nothing more connects within `ms`.
bool staysAt(const viewer_service& service, int connections, int ms = 300)
{
    QTest::qWait(ms);
    return service.peer.count() == connections;
}

QList<int> offsets(const viewer_service& service)
{
    QList<int> out;
    for (const auto& m : service.received("list"))
        out.append(m.json.value("offset").toInt());
    return out;
}

} // namespace

class tst_debug_viewer_client : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        viewerTestSetup(0.05);
        g_delays.clear();
        debug_viewer_seams::reconnectScheduled = [](int ms) {
            g_delays.append(ms);
        };
    }
    void cleanup() { debug_viewer_seams::reconnectScheduled = nullptr; }

    void invalidStart_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("nullProject");
        QTest::newRow("surrounding blanks") << " %1" << false;
        QTest::newRow("query") << "%1/?x=1" << false;
        QTest::newRow("fragment") << "%1/#top" << false;
        QTest::newRow("user information") << "http://user@127.0.0.1:1" << false;
        QTest::newRow("no host") << "http:///sync" << false;
        QTest::newRow("ws scheme") << "ws://127.0.0.1:1" << false;
        QTest::newRow("over 2048 units") << "%1/" + QString(2048, u'a') << false;
        QTest::newRow("null project") << "%1" << true;
    }
    void invalidStart()
    {
        QFETCH(QString, url);
        QFETCH(bool, nullProject);
        viewer_rig rig;
        QVERIFY(rig.listening);
        rig.client.start(url.contains("%1") ? url.arg(rig.service.url()) : url,
                         nullProject ? QUuid() : rig.service.project);
        QVERIFY(staysAt(rig.service, 0));
        QCOMPARE(rig.spy.events, QStringList{"unavailable:" + vt::badStart});
    }

    void endpointPath()
    {
        viewer_rig rig;
        QVERIFY(rig.listening);
        rig.client.start(rig.service.url() + "/api/sync//", rig.service.project);
        const QJsonObject hello = rig.service.await("hello");
        QCOMPARE(rig.service.peer.connections.value(0).path, QByteArray("/api/sync/debug/ws"));
        QCOMPARE(hello, (QJsonObject{{"type", "hello"},
                                     {"version", 1},
                                     {"role", "viewer"},
                                     {"watchDaemons", true},
                                     {"projectUuid", rig.service.project.toString(QUuid::WithoutBraces)}}));
    }

    // The same target keeps the epoch and the watch; another project forgets both.
    void restartKeepsOrForgets()
    {
        viewer_rig rig;
        QVERIFY(rig.online());
        rig.client.watchSession("epoch-1", "s1", 5);
        QCOMPARE(rig.service.await("subscribe").value("afterSequence").toInt(), 5);
        rig.start();
        const QJsonObject again = rig.service.await("subscribe", 2);
        QCOMPARE(again.value("afterSequence").toInt(), 5);
        QCOMPARE(rig.service.received("subscribe").last().connection, 1);

        rig.service.project = QUuid::createUuid();
        rig.service.epoch = "epoch-2";
        rig.start();
        QVERIFY(rig.spy.waitFor("ready:epoch-2"));
        QTest::qWait(100);
        QCOMPARE(rig.service.received("subscribe").size(), 2);
        for (const QString& event : rig.spy.events)
            QVERIFY2(!event.startsWith("epoch:") && !event.startsWith("sessionUnavailable"),
                     qPrintable(event));
    }

    void welcomeRules_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("accepted");
        const QUuid project = viewer_service().project;
        QTest::newRow("braced project") << "projectUuid" << QJsonValue(project.toString()) << true;
        QTest::newRow("producer role") << "role" << QJsonValue("producer") << false;
        QTest::newRow("other project")
            << "projectUuid" << QJsonValue(QUuid::createUuid().toString()) << false;
        QTest::newRow("bufferLines 0")
            << "limits" << QJsonValue(QJsonObject{{"bufferLines", 0}, {"totalLines", 1}, {"paused", false}})
            << false;
        QTest::newRow("paused as text")
            << "limits" << QJsonValue(QJsonObject{{"bufferLines", 1}, {"totalLines", 1}, {"paused", "false"}})
            << false;
        QTest::newRow("no limits") << "limits" << QJsonValue() << false;
    }
    void welcomeRules()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QFETCH(bool, accepted);
        viewer_rig rig;
        QVERIFY(rig.listening);
        rig.service.autoWelcome = false;
        rig.service.script = [&](int connection, const viewer_service::message& m) {
            if (m.type() != "hello")
                return false;
            QJsonObject welcome = rig.service.welcome();
            if (value.isNull())
                welcome.remove(member);
            else
                welcome.insert(member, value);
            rig.service.send(welcome, connection);
            return true;
        };
        rig.start();
        if (accepted) {
            QVERIFY(rig.spy.waitFor("ready:epoch-1"));
            QCOMPARE(rig.spy.events, (QStringList{"connected", "ready:epoch-1"}));
        } else {
            QVERIFY(rig.spy.waitFor("unavailable:" + vt::violation));
            QVERIFY(staysAt(rig.service, 1));
            QCOMPARE(rig.spy.events, QStringList{"unavailable:" + vt::violation});
        }
    }

    // Every frame passes the envelope, the error frame included.
    void envelopeRules_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("welcomeFirst");
        QTest::newRow("version 2") << QByteArray(
                                          R"({"type":"unsubscribed","version":2,"serverEpoch":"epoch-1"})")
                                   << true;
        QTest::newRow("version as text")
            << QByteArray(R"({"type":"unsubscribed","version":"1","serverEpoch":"epoch-1"})") << true;
        QTest::newRow("no epoch") << QByteArray(R"({"type":"unsubscribed","version":1})") << true;
        QTest::newRow("error of version 2")
            << QByteArray(R"({"type":"error","version":2,"serverEpoch":"epoch-1","code":"DEBUG_X"})") << true;
        QTest::newRow("error without epoch before the welcome")
            << QByteArray(R"({"type":"error","version":1,"code":"DEBUG_PROJECT_NOT_FOUND"})") << false;
        QTest::newRow("not JSON") << QByteArray("{\"type\":") << true;
        QTest::newRow("array") << QByteArray("[1]") << true;
        QTest::newRow("another epoch")
            << QByteArray(R"({"type":"unsubscribed","version":1,"serverEpoch":"epoch-9"})") << true;
        QTest::newRow("other frame before the welcome")
            << QByteArray(R"({"type":"daemons_changed","version":1,"serverEpoch":"epoch-1"})") << false;
        QTest::newRow("binary") << QByteArray() << true;
    }
    void envelopeRules()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, welcomeFirst);
        viewer_rig rig;
        QVERIFY(rig.listening);
        rig.service.autoWelcome = welcomeFirst;
        rig.start();
        if (welcomeFirst)
            QVERIFY(rig.spy.waitFor("ready:epoch-1"));
        else
            QVERIFY(!rig.service.await("hello").isEmpty());
        if (text.isEmpty())
            rig.service.peer.sendBinary(0, "\x01\x02");
        else
            rig.service.peer.sendText(0, text);
        QVERIFY(rig.spy.waitFor("unavailable:" + vt::violation));
        QVERIFY(staysAt(rig.service, 1));
        QCOMPARE(rig.spy.unavailable, QStringList{vt::violation});
    }

    void errorCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("welcomeFirst");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("unknown project") << "DEBUG_PROJECT_NOT_FOUND" << false << vt::unknownProject << true;
        QTest::newRow("no database") << "DEBUG_DATABASE_UNAVAILABLE" << true << vt::noDatabase << true;
        QTest::newRow("unsupported protocol")
            << "DEBUG_UNSUPPORTED_PROTOCOL" << false << vt::unsupported << false;
        QTest::newRow("other code") << "DEBUG_BAD_REQUEST" << true << vt::rejected << true;
        QTest::newRow("other code before the welcome")
            << "DEBUG_SESSION_ACTIVE" << false << vt::rejected << true;
    }
    void errorCodes()
    {
        QFETCH(QString, code);
        QFETCH(bool, welcomeFirst);
        QFETCH(QString, message);
        QFETCH(bool, reconnects);
        viewer_rig rig;
        QVERIFY(rig.listening);
        rig.service.script = [&](int connection, const viewer_service::message& m) {
            if (m.type() != "hello" || connection > 0 || welcomeFirst)
                return false;
            rig.service.send(rig.service.error(code), connection);
            return true;
        };
        rig.start();
        if (welcomeFirst) {
            QVERIFY(rig.spy.waitFor("ready:epoch-1"));
            rig.service.send(rig.service.error(code, "17"));
        }
        QVERIFY(rig.spy.waitFor("unavailable:" + message));
        if (reconnects)
            QVERIFY(QTest::qWaitFor([&] { return rig.service.peer.count() == 2; }, 3000));
        else
            QVERIFY(staysAt(rig.service, 1));
        QCOMPARE(rig.spy.unavailable.value(0), message);
    }

    // An error for a deletion that already ended is ignored.
    void lateDeletionErrorIgnored()
    {
        viewer_rig rig;
        QVERIFY(rig.online());
        rig.service.send(rig.service.error("DEBUG_SESSION_ACTIVE", "delete-7"));
        rig.client.refreshSessions();
        QVERIFY(rig.spy.waitFor("sessions:epoch-1:0"));
        QVERIFY(rig.spy.unavailable.isEmpty());
        QCOMPARE(rig.service.peer.count(), 1);
    }

    void keepAlive_data()
    {
        QTest::addColumn<bool>("foreignPongs");
        QTest::newRow("foreign pong") << true;
        QTest::newRow("matching pong") << false;
    }
    void keepAlive()
    {
        QFETCH(bool, foreignPongs);
        viewer_rig rig;
        rig.service.peer.pongs =
            foreignPongs ? websocket_test_peer::pong_mode::foreign : websocket_test_peer::pong_mode::echo;
        QVERIFY(rig.online());
        QElapsedTimer clock;
        clock.start();
        if (foreignPongs) {
            QVERIFY(rig.spy.waitFor("unavailable:" + vt::timedOut));
            // 29999 ms scaled, reached on a keep-alive tick (10000 ms scaled).
            QVERIFY2(clock.elapsed() >= 1400, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(rig.spy.unavailable.first(), vt::timedOut);
            QCOMPARE(rig.service.peer.pings.first().size(), 36);
        } else {
            QTest::qWait(2600);
            QVERIFY(rig.spy.unavailable.isEmpty());
            QVERIFY(rig.service.peer.pings.size() >= 4);
        }
    }

    void backOff()
    {
        viewer_rig rig;
        QVERIFY(rig.listening);
        rig.service.peer.refuseUpgrade = true;
        rig.start();
        QVERIFY(QTest::qWaitFor([&] { return g_delays.size() >= 7; }, 8000));
        QCOMPARE(g_delays.mid(0, 7), (QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
        QCOMPARE(rig.spy.unavailable.size(), g_delays.size());
        rig.service.peer.refuseUpgrade = false;
        QVERIFY(rig.spy.waitFor("ready:epoch-1", 1, 5000));
        const int before = int(g_delays.size());
        // A clean close is a disconnect for Qt, an abrupt one a socket error.
        rig.service.peer.close(rig.service.last());
        QVERIFY(rig.spy.waitFor("unavailable:" + vt::interrupted));
        QCOMPARE(g_delays.size(), before + 1);
        QCOMPARE(g_delays.last(), 1000);
        QCOMPARE(rig.spy.events.mid(rig.spy.events.size() - 2),
                 (QStringList{"disconnected", "unavailable:" + vt::interrupted}));
    }

    void sizeLimit_data()
    {
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("at the limit") << qsizetype(1048576) << true;
        QTest::newRow("one byte over") << qsizetype(1048577) << false;
    }
    void sizeLimit()
    {
        QFETCH(qsizetype, bytes);
        QFETCH(bool, accepted);
        viewer_rig rig;
        QVERIFY(rig.online());
        rig.service.peer.sendText(0, paddedFrame(bytes));
        if (accepted) {
            rig.client.refreshSessions();
            QVERIFY(rig.spy.waitFor("sessions:epoch-1:0"));
            QVERIFY(rig.spy.unavailable.isEmpty());
        } else {
            QVERIFY(rig.spy.waitFor("unavailable:" + vt::violation));
            QVERIFY(staysAt(rig.service, 1));
            QCOMPARE(rig.spy.unavailable, QStringList{vt::violation});
        }
    }

    void signalSurface()
    {
        const QMetaObject& meta = debug_viewer_client::staticMetaObject;
        QStringList signatures;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            QCOMPARE(method.methodType(), QMetaMethod::Signal);
            QStringList names;
            for (const QByteArray& name : method.parameterNames())
                names.append(QString::fromLatin1(name));
            signatures.append(QString::fromLatin1(method.methodSignature()) + " " + names.join(','));
        }
        QCOMPARE(signatures,
                 (QStringList{
                     "ready(QString) serverEpoch",
                     "connectionChanged(bool) ready",
                     "sessionsReceived(QString,QJsonArray,QJsonObject) serverEpoch,sessions,limits",
                     "streamFrame(QJsonObject) frame",
                     "diagnostic(QString) message",
                     "debugUnavailable(QString) message",
                     "sessionUnavailable(QString) message",
                     "sessionDeleted(QString,QString) serverEpoch,sessionId",
                     "sessionDeleteFailed(QString,QString) sessionId,message",
                     "serverEpochChanged(QString,QString) previousEpoch,currentEpoch",
                 }));
        QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    }

    // Teardown of a welcomed client with a deletion and a watch pending is silent.
    void destroyConnectedIsSilent()
    {
        viewer_service service;
        QVERIFY(service.start());
        auto client = std::make_unique<debug_viewer_client>();
        viewer_spy spy(*client);
        client->start(service.url(), service.project);
        QVERIFY(spy.waitFor("ready:epoch-1"));
        client->watchSession("epoch-1", "s1", 0);
        client->deleteSession("epoch-1", "s2");
        QVERIFY(!service.await("delete_session").isEmpty());
        const QStringList before = spy.events;
        client.reset();
        QTest::qWait(100);
        QCOMPARE(spy.events, before);
    }

    // --- the console list ---

    void multiPageLoad_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("230 consoles") << 230 << QList<int>{0, 100, 200};
        QTest::newRow("exactly 100") << 100 << QList<int>{0};
        QTest::newRow("empty project") << 0 << QList<int>{0};
    }
    void multiPageLoad()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, pages);
        viewer_rig rig;
        rig.service.addDaemons(count);
        QVERIFY(rig.online());
        rig.client.refreshSessions();
        QVERIFY(rig.spy.waitFor(QStringLiteral("sessions:epoch-1:%1").arg(count)));
        QCOMPARE(offsets(rig.service), pages);
        for (const auto& m : rig.service.received("list"))
            QCOMPARE(m.json.value("limit").toInt(), 100);
        const QJsonArray sessions = rig.spy.lists.first();
        for (int i = 0; i < count; ++i)
            QCOMPARE(sessions.at(i).toObject(), rig.service.daemons.at(i));
    }

    void pageRefusals_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("keep"); // sessions kept on the page, -1 all
        QTest::newRow("last page without nextOffset") << 30 << "nextOffset" << QJsonValue() << -1;
        QTest::newRow("99 sessions with a next page") << 230 << "nextOffset" << QJsonValue(100) << 99;
        QTest::newRow("nextOffset 150") << 230 << "nextOffset" << QJsonValue(150) << -1;
        QTest::newRow("next page past the total") << 100 << "nextOffset" << QJsonValue(100) << -1;
        QTest::newRow("total over 1000") << 30 << "total" << QJsonValue(1001) << -1;
        QTest::newRow("total as text") << 30 << "total" << QJsonValue("30") << -1;
        QTest::newRow("sessions not an array") << 30 << "sessions" << QJsonValue(QJsonObject()) << -1;
        QTest::newRow("bad limits") << 30 << "limits" << QJsonValue(QJsonObject{{"paused", true}}) << -1;
    }
    void pageRefusals()
    {
        QFETCH(int, count);
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QFETCH(int, keep);
        viewer_rig rig;
        rig.service.addDaemons(count);
        rig.service.script = [&](int connection, const viewer_service::message& m) {
            if (m.type() != "list")
                return false;
            QJsonObject page = rig.service.page(m.json);
            if (value.isNull())
                page.remove(member);
            else
                page.insert(member, value);
            if (keep >= 0)
                page.insert("sessions", QJsonArray::fromVariantList(
                                            page.value("sessions").toArray().toVariantList().mid(0, keep)));
            rig.service.send(page, connection);
            return true;
        };
        QVERIFY(rig.online());
        rig.client.refreshSessions();
        QVERIFY(rig.spy.waitFor("unavailable:" + vt::violation));
        QVERIFY(staysAt(rig.service, 1));
        QVERIFY(rig.spy.lists.isEmpty());
    }

    void sessionRules_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("state") << "state" << QJsonValue("gone");
        QTest::newRow("other project") << "projectUuid" << QJsonValue(QUuid::createUuid().toString());
        QTest::newRow("null point") << "pointUuid" << QJsonValue(QUuid().toString());
        QTest::newRow("address index 0") << "addressIndex" << QJsonValue(0);
        QTest::newRow("address count 1001") << "addressCount" << QJsonValue(1001);
        QTest::newRow("fractional watermark") << "watermark" << QJsonValue(1.5);
        QTest::newRow("buffered lines over") << "bufferedLines" << QJsonValue(1000001);
        QTest::newRow("paused as text") << "paused" << QJsonValue("no");
        QTest::newRow("remote address with LF") << "remoteAddress" << QJsonValue("a\nb");
        QTest::newRow("no session id") << "sessionId" << QJsonValue();
    }
    void sessionRules()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        viewer_rig rig;
        rig.service.addDaemons(3);
        if (value.isNull())
            rig.service.daemons[1].remove(member);
        else
            rig.service.daemons[1].insert(member, value);
        QVERIFY(rig.online());
        rig.client.refreshSessions();
        QVERIFY(rig.spy.waitFor("unavailable:" + vt::violation));
        QVERIFY(rig.spy.lists.isEmpty());
    }

    // A total that changes between pages restarts the load from offset 0.
    void totalChangeRestarts()
    {
        viewer_rig rig;
        rig.service.addDaemons(230);
        int lists = 0;
        rig.service.script = [&](int connection, const viewer_service::message& m) {
            if (m.type() != "list" || ++lists != 2)
                return false;
            QJsonObject page = rig.service.page(m.json);
            page.insert("total", 231);
            rig.service.send(page, connection);
            return true;
        };
        QVERIFY(rig.online());
        rig.client.refreshSessions();
        QVERIFY(rig.spy.waitFor("sessions:epoch-1:230"));
        QCOMPARE(offsets(rig.service), (QList<int>{0, 100, 0, 100, 200}));
        QCOMPARE(rig.spy.count("sessions:epoch-1:230"), 1);
    }

    // A repeated sessionId restarts; the third restart gives the diagnostic.
    void repeatedSessionDiagnostic()
    {
        viewer_rig rig;
        rig.service.addDaemons(3);
        rig.service.daemons[2] = rig.service.daemons[0];
        QVERIFY(rig.online());
        rig.client.refreshSessions();
        QVERIFY(rig.spy.waitFor("diagnostic:" + vt::listChanged));
        QTest::qWait(200);
        QCOMPARE(offsets(rig.service), (QList<int>{0, 0, 0}));
        QCOMPARE(rig.spy.events,
                 (QStringList{"connected", "ready:epoch-1", "diagnostic:" + vt::listChanged}));
        // A later refresh starts a fresh load with its own three tries.
        rig.service.daemons[2] = rig.service.session("s3");
        rig.client.refreshSessions();
        QVERIFY(rig.spy.waitFor("sessions:epoch-1:3"));
    }

    // A change notice during a load with polling on ends it in a silent reload.
    void changeNoticeDuringLoad()
    {
        viewer_rig rig;
        rig.service.addDaemons(2);
        bool held = false;
        QJsonObject first;
        rig.service.script = [&](int, const viewer_service::message& m) {
            if (m.type() != "list" || held)
                return false;
            held = true;
            first = m.json;
            return true;
        };
        QVERIFY(rig.online());
        rig.client.setListPollingEnabled(true);
        QVERIFY(QTest::qWaitFor([&] { return held; }, 3000));
        rig.service.send(rig.service.frame(
            "daemons_changed", {{"projectUuid", rig.service.project.toString(QUuid::WithoutBraces)}}));
        QTest::qWait(50);
        rig.service.send(rig.service.page(first));
        QVERIFY(rig.spy.waitFor("sessions:epoch-1:2"));
        QCOMPARE(rig.service.received("list").size(), 2);
        QCOMPARE(rig.spy.count("sessions:epoch-1:2"), 1);
        QVERIFY(rig.spy.unavailable.isEmpty());
    }

    void changeNoticeRules()
    {
        viewer_rig rig;
        QVERIFY(rig.online());
        // Polling off: ignored.
        rig.service.send(rig.service.frame(
            "daemons_changed", {{"projectUuid", rig.service.project.toString(QUuid::WithoutBraces)}}));
        QTest::qWait(100);
        QVERIFY(rig.service.received("list").isEmpty());
        rig.service.send(
            rig.service.frame("daemons_changed", {{"projectUuid", QUuid::createUuid().toString()}}));
        QVERIFY(rig.spy.waitFor("unavailable:" + vt::violation));
    }

    // Poll ticks wait for the load in flight; its reply timer then fires.
    void pollWhileLoading()
    {
        viewer_rig rig;
        rig.service.autoList = false;
        QVERIFY(rig.online());
        rig.client.setListPollingEnabled(true);
        QVERIFY(rig.spy.waitFor("unavailable:" + vt::noList));
        // 15 s of reply wait spans three 5 s poll ticks.
        QCOMPARE(rig.service.received("list", 0).size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return rig.service.received("list", 1).size() == 1; }, 3000));
    }

    void stalePages()
    {
        viewer_rig rig;
        rig.service.autoList = false;
        QVERIFY(rig.online());
        rig.client.refreshSessions();
        const QJsonObject list = rig.service.await("list");
        QJsonObject stale = rig.service.page(list);
        stale.insert("requestId", "999");
        rig.service.send(stale);
        rig.service.send(rig.service.page(list));
        QVERIFY(rig.spy.waitFor("sessions:epoch-1:0"));
        rig.client.refreshSessions();
        QJsonObject foreign = rig.service.page(rig.service.await("list", 2));
        foreign.insert("serverEpoch", "epoch-2");
        rig.service.send(foreign);
        QVERIFY(rig.spy.waitFor("unavailable:" + vt::violation));
        QCOMPARE(rig.spy.count("sessions:epoch-1:0"), 1);
    }

    void pollingReloads()
    {
        viewer_rig rig;
        rig.service.addDaemons(1);
        rig.client.setListPollingEnabled(true);
        QVERIFY(rig.online());
        // The welcome loads at once, then every 5 s (250 ms scaled).
        QVERIFY(rig.spy.waitFor("sessions:epoch-1:1", 3));
        rig.client.setListPollingEnabled(false);
        const int loads = int(rig.service.received("list").size());
        QTest::qWait(600);
        QCOMPARE(rig.service.received("list").size(), loads);
    }
};

QTEST_GUILESS_MAIN(tst_debug_viewer_client)
#include "tst_debug_viewer_client.moc"
