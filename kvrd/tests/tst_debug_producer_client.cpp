// The debug producer client against a scripted debug service: registration
// and the welcome rules, the envelope check of every received message,
// batching and acknowledgement, repeats after a reconnect, renumbering for a
// new session, and how a log line becomes a line record on the wire.
#include "debug_producer_test_support.h"

#include <QJsonDocument>

using namespace kvrd_test;

namespace {

// Size in UTF-8 bytes without whitespace, the measure used below for the payload, record and cost
// bounds.
qsizetype compactSize(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).size();
}

// Mutations of a valid welcome and whether the client must accept the result.
struct welcome_case
{
    const char* name;
    // Changes a welcome that would otherwise be accepted, so a rejection can be traced to this one
    // change.
    std::function<void(QJsonObject&)> mutate;
    bool accepted;
};

// toObject() returns a copy, so the nested object is taken out, changed and written back; changing
// the copy alone would leave the welcome as it was. withLimit works the same way.
QJsonObject withSession(QJsonObject welcome, const char* name, const QJsonValue& value)
{
    QJsonObject session = welcome["session"].toObject();
    session[name] = value;
    welcome["session"] = session;
    return welcome;
}
QJsonObject withLimit(QJsonObject welcome, const char* name, const QJsonValue& value)
{
    QJsonObject limits = welcome["limits"].toObject();
    // An undefined value stands for "member missing", which lets one helper serve both wrong and
    // absent limits.
    if (value.isUndefined())
        limits.remove(name);
    else
        limits[name] = value;
    welcome["limits"] = limits;
    return welcome;
}

const QList<welcome_case>& welcomeCases()
{
    // The numeric rows sit on the edges of the accepted ranges: maxBatchLines fails at 0 and 129
    // but passes at 128, and maxPayload passes at 16384 but fails at 16383 and 1048577. Strings of
    // 129 units are one too long for the session id and the epoch. The position in this list is
    // the index that welcomeRules fetches.
    static const QList<welcome_case> cases = {
        {"valid", [](QJsonObject&) {}, true},
        {"braced upper-case UUIDs",
         [](QJsonObject& w) {
             // The project is changed at the top level and in the session alike, so the two still
             // agree. The row passes only if UUIDs are compared by value and not by spelling.
             const QString project = "{" + w["projectUuid"].toString().toUpper() + "}";
             w["projectUuid"] = project;
             w = withSession(w, "projectUuid", project);
         },
         true},
        {"role viewer", [](QJsonObject& w) { w["role"] = "viewer"; }, false},
        {"other project", [](QJsonObject& w) { w["projectUuid"] = QUuid::createUuid().toString(); }, false},
        {"session of another project",
         [](QJsonObject& w) { w = withSession(w, "projectUuid", QUuid::createUuid().toString()); }, false},
        {"session of another point",
         [](QJsonObject& w) { w = withSession(w, "pointUuid", QUuid::createUuid().toString()); }, false},
        {"session offline", [](QJsonObject& w) { w = withSession(w, "state", "offline"); }, false},
        {"session id of 129 units",
         [](QJsonObject& w) { w = withSession(w, "sessionId", QString(129, u's')); }, false},
        {"no session", [](QJsonObject& w) { w.remove("session"); }, false},
        {"token in upper case",
         [](QJsonObject& w) { w["resumeToken"] = w["resumeToken"].toString().toUpper(); }, false},
        {"accepted sequence 1 right after start", [](QJsonObject& w) { w["acceptedProducerSequence"] = 1; },
         false},
        {"accepted sequence as a string", [](QJsonObject& w) { w["acceptedProducerSequence"] = "0"; }, false},
        {"maxBatchLines 0", [](QJsonObject& w) { w = withLimit(w, "maxBatchLines", 0); }, false},
        {"maxBatchLines 129", [](QJsonObject& w) { w = withLimit(w, "maxBatchLines", 129); }, false},
        {"maxBatchLines 128", [](QJsonObject& w) { w = withLimit(w, "maxBatchLines", 128); }, true},
        {"maxPayload 16383", [](QJsonObject& w) { w = withLimit(w, "maxPayload", 16383); }, false},
        {"maxPayload 16384", [](QJsonObject& w) { w = withLimit(w, "maxPayload", 16384); }, true},
        {"maxPayload 1048577", [](QJsonObject& w) { w = withLimit(w, "maxPayload", 1048577); }, false},
        {"paused as a string", [](QJsonObject& w) { w = withLimit(w, "paused", "false"); }, false},
        {"paused missing", [](QJsonObject& w) { w = withLimit(w, "paused", QJsonValue::Undefined); }, false},
        {"no limits", [](QJsonObject& w) { w.remove("limits"); }, false},
        {"version 1.5", [](QJsonObject& w) { w["version"] = 1.5; }, false},
        {"epoch of 129 units", [](QJsonObject& w) { w["serverEpoch"] = QString(129, u'e'); }, false},
        {"type in upper case", [](QJsonObject& w) { w["type"] = "WELCOME"; }, false},
    };
    return cases;
}

} // namespace

class tst_debug_producer_client : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { captureMessages(); }
    // Time scale for the client's delays: at 0.05 a 15 s limit takes 750 ms and a 1 s delay 50 ms.
    // Tests that need more room set another factor themselves, and the next init() puts this one
    // back.
    void init() { producerTestSetup(0.05); }
    // Runs after each test, so a token that shows up during any of them fails that test.
    void cleanup() { QVERIFY(noTokenLeaked()); }

    // --- registration ---

    void freshHello()
    {
        producer_rig rig;
        QVERIFY(rig.listening);
        QVERIFY(rig.online());
        const auto& info = rig.service.peer.connections.first();
        QCOMPARE(info.path, QByteArray("/debug/ws"));
        QCOMPARE(info.headers.value("sec-websocket-version"), QByteArray("13"));
        QVERIFY(info.headers.value("origin").isEmpty());
        const QJsonObject hello = rig.service.peer.received("hello").first().json;
        QCOMPARE(hello.value("version"), QJsonValue(1));
        QCOMPARE(hello.value("role"), QJsonValue("producer"));
        QCOMPARE(hello.value("projectUuid"), QJsonValue(rig.service.project.toString(QUuid::WithoutBraces)));
        QCOMPARE(hello.value("pointUuid"), QJsonValue(rig.service.point.toString(QUuid::WithoutBraces)));
        QCOMPARE(hello.value("debugEnabled"), QJsonValue(true));
        const QString instance = hello.value("producerInstance").toString();
        // Parsing and printing again gives the same text only for the lower-case form without
        // braces.
        QCOMPARE(instance, QUuid::fromString(instance).toString(QUuid::WithoutBraces));
        // Needed next to the comparison above: the all-zero UUID would survive the round trip
        // unchanged and still be no usable instance.
        QVERIFY(!QUuid::fromString(instance).isNull());
        // These three belong to a resume and must be absent when the client starts without a
        // grant.
        for (const char* name : {"serverEpoch", "sessionId", "resumeToken"})
            QVERIFY2(!hello.contains(name), name);

        // The next start is a new producer instance.
        QVERIFY(rig.online());
        // `instance` was copied from the first hello; the second start has added another one,
        // which last() picks.
        QVERIFY(rig.service.peer.received("hello").last().json.value("producerInstance").toString() !=
                instance);
    }

    void resumingHello()
    {
        producer_rig rig;
        QVERIFY(rig.online());
        const QString session = rig.service.sessionId;
        // Starting with the grant of the first session makes the client ask for that session again
        // instead of a new one.
        QVERIFY(rig.online(rig.grant()));
        const QJsonObject hello = rig.service.peer.received("hello").last().json;
        QCOMPARE(hello.value("sessionId").toString(), session);
        QCOMPARE(hello.value("resumeToken").toString(), rig.service.token);
        QCOMPARE(hello.value("serverEpoch").toString(), rig.service.epoch);
        // Still one session after two registrations, so the second hello was answered by resuming
        // and not by creating.
        QCOMPARE(rig.service.sessions, 1);
        QCOMPARE(rig.spy.count(texts::badGrant), 0);
    }

    void welcomeRules_data()
    {
        // The row carries only an index because the mutation is a function; welcomeRules looks it
        // up in the shared list.
        QTest::addColumn<int>("index");
        for (int i = 0; i < welcomeCases().size(); ++i)
            QTest::newRow(welcomeCases()[i].name) << i;
    }
    void welcomeRules()
    {
        QFETCH(int, index);
        const welcome_case& c = welcomeCases()[index];
        producer_rig rig;
        // Returning true means that the script has answered the message itself; false leaves it to
        // the service's usual handling. The script must be in place before start(), or the first
        // hello would get the unchanged welcome.
        rig.service.script = [&](int connection, const debug_service::message& m) {
            if (m.type() != "hello")
                return false;
            QJsonObject welcome = rig.service.welcomeFor(m.json);
            c.mutate(welcome);
            rig.service.peer.sendJson(connection, welcome);
            return true;
        };
        rig.start();
        QTRY_VERIFY(!rig.spy.diagnostics.isEmpty());
        // Compares the whole list, so an accepted welcome must give exactly one diagnostic and a
        // rejected one must not also report an established connection.
        QCOMPARE(rig.spy.diagnostics, QStringList{c.accepted ? texts::established : texts::violation});
        if (!c.accepted) {
            // Stopped for good: no new connection.
            QTest::qWait(200);
            QCOMPARE(rig.service.peer.count(), 1);
        }
    }

    void resumedWelcomeForAnotherSession_data()
    {
        QTest::addColumn<QString>("member");
        QTest::newRow("session id") << "sessionId";
        QTest::newRow("resume token") << "resumeToken";
        QTest::newRow("epoch") << "serverEpoch";
    }
    void resumedWelcomeForAnotherSession()
    {
        QFETCH(QString, member);
        producer_rig rig;
        QVERIFY(rig.online());
        const QJsonObject grant = rig.grant();
        // Set only after the first registration, so that one succeeds normally and just the
        // resuming hello gets an altered welcome.
        rig.service.script = [&](int connection, const debug_service::message& m) {
            if (m.type() != "hello")
                return false;
            QJsonObject welcome = rig.service.welcomeFor(m.json);
            // Each branch changes one of the three values that the client sent in its hello. The
            // welcome stays well-formed, so only the comparison with the grant can reject it.
            if (member == "sessionId")
                welcome = withSession(welcome, "sessionId", "session-other");
            else if (member == "resumeToken")
                welcome["resumeToken"] = randomToken();
            else
                welcome["serverEpoch"] = "epoch-other";
            rig.service.peer.sendJson(connection, welcome);
            return true;
        };
        rig.start(grant);
        QTRY_COMPARE(rig.spy.count(texts::violation), 1);
        // The single established report is from the first start; the altered welcome must not add
        // a second.
        QCOMPARE(rig.spy.count(texts::established), 1);
    }

    void noWelcomeInTime()
    {
        producer_rig rig;
        // The service accepts the connection but leaves the hello unanswered, so the client's own
        // time limit has to end the wait.
        rig.service.autoWelcome = false;
        rig.start();
        // 15 s scaled to 750 ms, then the reconnect after 1 s scaled.
        QTRY_COMPARE_WITH_TIMEOUT(rig.spy.count(texts::noWelcome), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.service.peer.count(), 2, 5000);
        // The client has to close the silent connection, not merely open another one beside it.
        QVERIFY(!rig.service.peer.isOpen(0));
    }

    // --- envelope of every message ---

    void envelopeOfEveryMessage_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("violation");
        // The common part of the error rows, without version and epoch, so that each row can add
        // them wrong, leave one out or give valid ones.
        const QByteArray error = "\"type\":\"error\",\"code\":\"DEBUG_RATE_LIMIT\"";
        // The same messages are tried before and after the welcome, because the envelope check has
        // to hold in both states.
        for (bool online : {false, true}) {
            const char* state = online ? "online" : "registering";
            QTest::newRow(qPrintable(QString("%1, error of version 1.5").arg(state)))
                << online << "{" + error + ",\"version\":1.5,\"serverEpoch\":\"epoch-1\"}" << true;
            QTest::newRow(qPrintable(QString("%1, error of version \"1\"").arg(state)))
                << online << "{" + error + ",\"version\":\"1\",\"serverEpoch\":\"epoch-1\"}" << true;
            QTest::newRow(qPrintable(QString("%1, error without version").arg(state)))
                << online << "{" + error + ",\"serverEpoch\":\"epoch-1\"}" << true;
            QTest::newRow(qPrintable(QString("%1, error without epoch").arg(state)))
                << online << "{" + error + ",\"version\":1}" << true;
            QTest::newRow(qPrintable(QString("%1, error with an epoch of 129 units").arg(state)))
                << online << "{" + error + ",\"version\":1,\"serverEpoch\":\"" + QByteArray(129, 'e') + "\"}"
                << true;
            QTest::newRow(qPrintable(QString("%1, not JSON").arg(state)))
                << online << QByteArray("{") << true;
            QTest::newRow(qPrintable(QString("%1, an array").arg(state)))
                << online << QByteArray("[]") << true;
            // The one kind of row that is no violation: an error may name another epoch. A paused
            // message that does so is a violation, as a later row shows.
            QTest::newRow(qPrintable(QString("%1, error of another epoch").arg(state)))
                << online << "{" + error + ",\"version\":1,\"serverEpoch\":\"epoch-2\"}" << false;
        }
        // Well-formed, but sent too early: before the welcome there is no registration to pause.
        QTest::newRow("registering, paused before welcome")
            << false
            << QByteArray("{\"type\":\"paused\",\"version\":1,\"serverEpoch\":\"epoch-1\",\"reason\":\"total_"
                          "limit\",\"limits\":{\"paused\":true}}")
            << true;
        QTest::newRow("online, paused of another epoch")
            << true
            << QByteArray("{\"type\":\"paused\",\"version\":1,\"serverEpoch\":\"epoch-2\",\"reason\":\"total_"
                          "limit\",\"limits\":{\"paused\":true}}")
            << true;
        QTest::newRow("online, unknown type")
            << true << QByteArray("{\"type\":\"news\",\"version\":1,\"serverEpoch\":\"epoch-1\"}") << true;
        // A welcome is valid only as the answer to a hello, so one that arrives while online
        // breaks the protocol.
        QTest::newRow("online, second welcome")
            << true << QByteArray("{\"type\":\"welcome\",\"version\":1,\"serverEpoch\":\"epoch-1\"}") << true;
        QTest::newRow("online, paused with another reason")
            << true
            << QByteArray("{\"type\":\"paused\",\"version\":1,\"serverEpoch\":\"epoch-1\",\"reason\":"
                          "\"rate\",\"limits\":{\"paused\":true}}")
            << true;
        // The type and the limits contradict each other: a paused message has to carry limits with
        // paused set to true.
        QTest::newRow("online, paused but limits say not")
            << true
            << QByteArray("{\"type\":\"paused\",\"version\":1,\"serverEpoch\":\"epoch-1\",\"reason\":\"total_"
                          "limit\",\"limits\":{\"paused\":false}}")
            << true;
    }
    void envelopeOfEveryMessage()
    {
        QFETCH(bool, online);
        QFETCH(QByteArray, text);
        QFETCH(bool, violation);
        producer_rig rig;
        if (online) {
            QVERIFY(rig.online());
        } else {
            rig.service.autoWelcome = false;
            rig.start();
            // Connection 0 must exist and have sent its hello before the text goes out, otherwise
            // the message would have no receiver in the registering state.
            QTRY_COMPARE(rig.service.peer.received("hello").size(), 1);
        }
        // Removes the established report of the online case, so that first() below is the reaction
        // to the message under test.
        rig.spy.diagnostics.clear();
        rig.service.peer.sendText(0, text);
        QTRY_VERIFY(!rig.spy.diagnostics.isEmpty());
        // A valid error of the rate-limit code is a retry with its own text.
        QCOMPARE(rig.spy.diagnostics.first(),
                 violation ? texts::violation
                           : QStringLiteral(
                                 "The debug server temporarily rejected requests because its message rate "
                                 "limit was reached."));
    }

    // --- delivery ---

    void batchesRespectBounds_data()
    {
        QTest::addColumn<int>("maxBatchLines");
        QTest::addColumn<int>("textLength");
        QTest::addColumn<int>("expectedLines");
        // The client's own bound of 32 lines applies even if the service allows more: 100 lines go
        // out as 32, 32, 32 and 4.
        QTest::newRow("100 allowed, 32 taken") << 100 << 10 << 32;
        QTest::newRow("5 allowed") << 5 << 10 << 5;
        // Zero means that no fixed count is expected. Seventeen lines of 1000 characters already
        // exceed 16384 bytes, so the payload bound ends a batch long before 32 lines.
        QTest::newRow("byte bound") << 32 << 1000 << 0;
    }
    void batchesRespectBounds()
    {
        QFETCH(int, maxBatchLines);
        QFETCH(int, textLength);
        QFETCH(int, expectedLines);
        producer_rig rig;
        rig.service.maxBatchLines = maxBatchLines;
        rig.service.autoAck = false;
        // True from the arrival of an append until its acknowledgement is sent. An append that
        // arrives in between sets `overlapped`, which would mean two batches in flight.
        bool outstanding = false;
        bool overlapped = false;
        rig.service.script = [&](int connection, const debug_service::message& m) {
            if (m.type() != "append")
                return false;
            // Tested before the flag is set again; in the other order each append would count as
            // overlapping itself.
            overlapped = overlapped || outstanding;
            outstanding = true;
            // Acknowledged a little later, so that a second append could overtake.
            const QJsonObject ack = rig.service.ackFor(m.json, rig.service.instanceOf(connection));
            // The peer is the timer's context object, so the call is dropped if the peer is
            // destroyed first. The acknowledgement is captured by value because the message it was
            // built from belongs to this call only.
            QTimer::singleShot(20, &rig.service.peer, [&, connection, ack] {
                outstanding = false;
                rig.service.peer.sendJson(connection, ack);
            });
            return true;
        };
        QVERIFY(rig.online());
        QJsonArray input;
        for (int i = 0; i < 100; ++i)
            input.append(line(QString(textLength, QChar(u'a' + i % 26))));
        rig.client.enqueue(input);
        QTRY_COMPARE_WITH_TIMEOUT(rig.service.sentLines().size(), 100, 10000);
        QVERIFY(!overlapped);
        QList<qint64> expected;
        // The numbers 1 to 100 in order: no gap, no repeat and no reordering across batch borders.
        for (int i = 1; i <= 100; ++i)
            expected.append(i);
        QCOMPARE(rig.service.sentSequences(), expected);
        const auto appends = rig.service.peer.received("append");
        for (int i = 0; i < appends.size(); ++i) {
            const QJsonArray batch = appends[i].json.value("lines").toArray();
            QVERIFY(appends[i].text.toUtf8().size() <= 16384);
            QVERIFY(batch.size() <= std::min(maxBatchLines, 32));
            // The last append only takes what is left, such as 4 of 100 lines after three batches
            // of 32, so it is exempt from the exact count.
            if (expectedLines > 0 && i + 1 < appends.size())
                QCOMPARE(batch.size(), expectedLines);
            if (expectedLines == 0 && i + 1 < appends.size()) {
                // Packed tight: the next line would not have fitted.
                const QJsonObject next = appends[i + 1].json.value("lines").toArray().first().toObject();
                // One more line costs its own compact JSON plus one byte for the comma. If that
                // sum still fitted into 16384 bytes, the batch was closed too early.
                QVERIFY(appends[i].text.toUtf8().size() + compactSize(next) + 1 > 16384);
            }
            // Request ids are decimal strings that count the appends from "1".
            QCOMPARE(appends[i].json.value("requestId").toString(), QString::number(i + 1));
            QCOMPARE(appends[i].json.value("serverEpoch").toString(), rig.service.epoch);
            QCOMPARE(appends[i].json.value("version"), QJsonValue(1));
        }
    }

    void ackRules_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("violation");
        // The append in flight has request id "1". An acknowledgement with "0", or with the number
        // 1 instead of the string, does not match it and is skipped without ending the connection.
        QTest::newRow("old request id is ignored") << "requestId" << QJsonValue("0") << false;
        QTest::newRow("numeric request id is ignored") << "requestId" << QJsonValue(1) << false;
        // Each count is within the batch size on its own, but 20 + 13 = 33 exceeds the 32 lines
        // sent. The next row breaks the same bound with one count.
        QTest::newRow("stored 20 + discarded 13 of 32") << "stored+discarded" << QJsonValue(33) << true;
        QTest::newRow("stored 33") << "stored" << QJsonValue(33) << true;
        QTest::newRow("discarded as a string") << "discarded" << QJsonValue("0") << true;
        // The batch holds sequences 1 to 32, so an acknowledgement that accepts only up to 31
        // contradicts it.
        QTest::newRow("accepted sequence below the batch end")
            << "acceptedProducerSequence" << QJsonValue(31) << true;
        QTest::newRow("another session") << "sessionId" << QJsonValue("session-9") << true;
        // A null value tells the test to remove the member instead of setting it.
        QTest::newRow("paused missing") << "paused" << QJsonValue() << true;
    }
    void ackRules()
    {
        QFETCH(QString, change);
        QFETCH(QJsonValue, value);
        QFETCH(bool, violation);
        producer_rig rig;
        rig.service.autoAck = false;
        QVERIFY(rig.online());
        // 40 lines make a batch of 32 and leave 8 waiting. Those 8 show later whether an
        // acknowledgement has released the batch.
        rig.client.enqueue(lines(40));
        QTRY_COMPARE(rig.service.peer.received("append").size(), 1);
        const QJsonObject append = rig.service.peer.received("append").first().json;
        QCOMPARE(append.value("lines").toArray().size(), 32);
        // The valid acknowledgement is kept beside the altered copy, because the rows that are
        // ignored need it afterwards to prove that the batch was still waiting.
        const QJsonObject good = rig.service.ackFor(append, rig.service.instanceOf(0));
        QJsonObject bad = good;
        if (change == "stored+discarded") {
            bad["stored"] = 20;
            bad["discarded"] = 13;
        } else if (value.isNull()) {
            bad.remove(change);
        } else {
            bad[change] = value;
        }
        rig.service.peer.sendJson(0, bad);
        if (violation) {
            QTRY_COMPARE(rig.spy.count(texts::violation), 1);
            return;
        }
        // Ignored: the batch is still in flight until the right ack.
        QTest::qWait(100);
        QCOMPARE(rig.service.peer.received("append").size(), 1);
        rig.service.peer.sendJson(0, good);
        // The second append carries the remaining 8 lines and can only follow once the first batch
        // is settled.
        QTRY_COMPARE(rig.service.peer.received("append").size(), 2);
        QCOMPARE(rig.spy.count(texts::violation), 0);
    }

    void ackTimeoutResumes_data()
    {
        QTest::addColumn<bool>("confirmed");
        // The client cannot know whether the service stored a batch whose acknowledgement is
        // missing. The accepted sequence in the next welcome decides between dropping and
        // repeating it.
        QTest::newRow("welcome confirms the batch") << true;
        QTest::newRow("welcome has the previous value") << false;
    }
    void ackTimeoutResumes()
    {
        QFETCH(bool, confirmed);
        producer_rig rig;
        QVERIFY(rig.online());
        rig.client.enqueue(lines(3));
        QTRY_COMPARE(rig.service.sentLines().size(), 3);
        // The next batch is never acknowledged; the service stored it or not.
        rig.service.autoAck = false;
        rig.client.enqueue(lines(5, "second "));
        QTRY_COMPARE(rig.service.sentLines().size(), 8);
        if (confirmed)
            rig.service.confirmed[rig.service.instanceOf(0)] = 8;
        // Switched on again for the next connection. The batch already received stays unanswered,
        // so the acknowledgement timeout still strikes.
        rig.service.autoAck = true;
        QTRY_COMPARE_WITH_TIMEOUT(rig.spy.count(texts::noAck), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.spy.count(texts::established), 2, 5000);
        // The second argument selects the connection: 0 is the one that timed out, 1 the one
        // opened after it.
        const QJsonObject hello = rig.service.peer.received("hello", 1).first().json;
        QCOMPARE(hello.value("sessionId").toString(), rig.service.sessionId);
        rig.client.enqueue(lines(1, "third "));
        // value() returns the default 0 while the list is still empty, so polling before the first
        // line arrives is harmless.
        QTRY_COMPARE(rig.service.sentSequences(1).value(rig.service.sentSequences(1).size() - 1, 0),
                     qint64(9));
        const QList<qint64> repeat = confirmed ? QList<qint64>{9} : QList<qint64>{4, 5, 6, 7, 8, 9};
        QCOMPARE(rig.service.sentSequences(1), repeat);
        if (!confirmed)
            QCOMPARE(rig.service.sentLines(1).first().value("text").toString(), QStringLiteral("second 1"));
    }

    void sessionCodeRenumbers()
    {
        producer_rig rig;
        QVERIFY(rig.online());
        rig.client.enqueue(lines(3));
        QTRY_COMPARE(rig.service.sentLines().size(), 3);
        rig.service.autoAck = false;
        // These five lines get the sequences 4 to 8 and stay unacknowledged, so the client still
        // holds them when the session is lost.
        rig.client.enqueue(lines(5, "kept "));
        QTRY_COMPARE(rig.service.sentLines().size(), 8);
        // Static, so that the lambda below can reach the list without a capture; it therefore
        // outlives the test and is cleared first.
        static QList<int> delays;
        delays.clear();
        kvrd::data::sync::debug_producer_seams::reconnectScheduled = [](int ms) {
            delays.append(ms);
        };
        rig.service.autoAck = true;
        rig.service.peer.sendJson(0, rig.service.error("DEBUG_SESSION_NOT_FOUND"));
        QTRY_COMPARE(rig.spy.count(texts::sessionLost), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.spy.count(texts::established), 2, 5000);
        // The hook is process-wide and would otherwise go on recording in later tests.
        kvrd::data::sync::debug_producer_seams::reconnectScheduled = nullptr;
        // Not a back-off step: the new session is asked for after 1 s.
        QVERIFY(delays.isEmpty());
        const QJsonObject hello = rig.service.peer.received("hello", 1).first().json;
        // The lost session must not be asked for again; the client registers as if for the first
        // time.
        QVERIFY(!hello.contains("sessionId"));
        QCOMPARE(rig.service.sessions, 2);
        // The kept lines carried 4 to 8 in the old session and are renumbered from 1. The three
        // lines that were already acknowledged are not sent again.
        QTRY_COMPARE(rig.service.sentSequences(1), (QList<qint64>{1, 2, 3, 4, 5}));
        QCOMPARE(rig.service.sentLines(1).first().value("text").toString(), QStringLiteral("kept 1"));
        rig.client.enqueue(lines(1, "next "));
        QTRY_COMPARE(rig.service.sentSequences(1).size(), 6);
        // Numbering goes on after the renumbered lines: five were kept, so the next is 6.
        QCOMPARE(rig.service.sentSequences(1).last(), qint64(6));
    }

    void enqueueAroundStarts()
    {
        producer_rig rig;
        // Lines handed over before the first start are kept and sent after registration, whereas
        // those handed over after stop() are dropped.
        rig.client.enqueue(lines(3, "early "));
        QVERIFY(rig.online());
        QTRY_COMPARE(rig.service.sentSequences(), (QList<qint64>{1, 2, 3}));
        QCOMPARE(rig.service.sentLines().first().value("text").toString(), QStringLiteral("early 1"));

        rig.client.stop();
        rig.client.enqueue(lines(4, "stopped "));
        QVERIFY(rig.online());
        rig.client.enqueue(lines(1, "after "));
        QTRY_COMPARE(rig.service.sentLines(1).size(), 1);
        // Gives the dropped lines time to show up, since the wait above ends with the first line
        // that arrives.
        QTest::qWait(100);
        QCOMPARE(rig.service.sentLines(1).size(), 1);
        QCOMPARE(rig.service.sentLines(1).first().value("text").toString(), QStringLiteral("after 1"));
        // The new start counts from 1 again, and the four dropped lines have used up no numbers.
        QCOMPARE(rig.service.sentSequences(1), QList<qint64>{1});
    }

    void pausedService()
    {
        producer_rig rig;
        QVERIFY(rig.online());
        rig.service.peer.sendText(0, "{\"type\":\"paused\",\"version\":1,\"serverEpoch\":\"epoch-1\","
                                     "\"reason\":\"total_limit\",\"limits\":{\"paused\":true}}");
        QTRY_COMPARE(rig.spy.count(texts::totalLimit), 1);
        // While paused, the client discards new lines and reports their number instead of queueing
        // them or sending them on.
        rig.client.enqueue(lines(2));
        QTRY_COMPARE(rig.spy.count(texts::discarded(2)), 1);
        QVERIFY(rig.service.sentLines().isEmpty());
    }

    // --- line building ---

    void lineRecord_data()
    {
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<QJsonObject>("expected"); // without "sequence"
        const QJsonObject base{{"severity", "info"}, {"category", "default"}, {"timestamp", "t"}};
        // Gives input and expected record the same other members, so that these rows differ in the
        // text alone.
        auto with = [&](const QString& text) {
            QJsonObject out = base;
            out["text"] = text;
            return out;
        };
        // The marker takes 12 bytes, so a cut text keeps at most 4096 - 12 = 4084 bytes in front
        // of it.
        const QString marker = QStringLiteral(" [truncated]");
        const QString smile = QStringLiteral("\U0001F600");
        QTest::newRow("short") << with("hello") << with("hello");
        QTest::newRow("4084 ASCII unchanged") << with(QString(4084, u'a')) << with(QString(4084, u'a'));
        // The limit for leaving a text alone is 4084 and not 4096: texts of 4085 or 4090 bytes are
        // cut too, although they would fit without the marker.
        QTest::newRow("4085 ASCII cut") << with(QString(4085, u'a')) << with(QString(4084, u'a') + marker);
        QTest::newRow("4090 ASCII cut") << with(QString(4090, u'a')) << with(QString(4084, u'a') + marker);
        QTest::newRow("5000 ASCII cut") << with(QString(5000, u'a')) << with(QString(4084, u'a') + marker);
        // The bound counts UTF-8 bytes: 3000 characters take 6000 bytes, and 4084 / 2 = 2042 of
        // them are kept.
        QTest::newRow("3000 two-byte characters")
            << with(QString(3000, QChar(0x00e9))) << with(QString(2042, QChar(0x00e9)) + marker);
        // The character takes 4 bytes in UTF-8 and two units in a QString. 4080 + 4 = 4084 just
        // fits, so nothing is cut.
        QTest::newRow("pair ending at 4084 bytes")
            << with(QString(4080, u'a') + smile) << with(QString(4080, u'a') + smile);
        // 4082 + 4 = 4086 is too long. The pair is dropped whole, as keeping half of it would
        // leave an invalid character.
        QTest::newRow("pair across the edge")
            << with(QString(4082, u'a') + smile) << with(QString(4082, u'a') + marker);
        // 4081 + 4 = 4085 misses by one byte, so the cut falls back to 4081 although 4084 bytes
        // would be allowed.
        QTest::newRow("pair one byte over the edge")
            << with(QString(4081, u'a') + smile + "b") << with(QString(4081, u'a') + marker);
        // A member with an unusable value is left out and the line is still sent; only an unusable
        // text costs the whole line.
        QTest::newRow("unknown severity left out")
            << QJsonObject{{"text", "x"}, {"severity", "error"}} << QJsonObject{{"text", "x"}};
        QTest::newRow("numeric timestamp and category left out")
            << QJsonObject{{"text", "x"}, {"timestamp", 17}, {"category", 3}, {"severity", "fatal"}}
            << QJsonObject{{"text", "x"}, {"severity", "fatal"}};
        // Timestamp and category are shortened to 64 and 128 units without a marker, unlike the
        // text.
        QTest::newRow("long timestamp and category cut, other members dropped")
            << QJsonObject{{"text", "x"},
                           {"timestamp", QString(100, u't')},
                           {"category", QString(200, u'c')},
                           {"thread", "main"}}
            << QJsonObject{{"text", "x"}, {"timestamp", QString(64, u't')}, {"category", QString(128, u'c')}};
    }
    void lineRecord()
    {
        QFETCH(QJsonObject, input);
        QFETCH(QJsonObject, expected);
        producer_rig rig;
        QVERIFY(rig.online());
        rig.client.enqueue(QJsonArray{input});
        QTRY_COMPARE(rig.service.sentLines().size(), 1);
        QJsonObject sent = rig.service.sentLines().first();
        // take() also removes the member, so the rest can be compared as a whole and an extra
        // member would be noticed.
        QCOMPARE(sent.take("sequence"), QJsonValue(1));
        QCOMPARE(sent, expected);
        QVERIFY(sent.value("text").toString().toUtf8().size() <= 4096);
    }

    // Control characters are written as six-byte escapes, so a long text with
    // a long category and timestamp meets the record cap.
    void recordCap()
    {
        producer_rig rig;
        QVERIFY(rig.online());
        const QString control(1, QChar(0x01));
        // 4084 bytes of text are just short enough to pass the text bound, so only the record cap
        // can cause the cut. Escaped, the text alone takes 4084 x 6 = 24504 bytes, far above
        // 15360.
        const QJsonObject input{{"text", control.repeated(4084)},
                                {"category", control.repeated(200)},
                                {"timestamp", control.repeated(100)},
                                {"severity", "debug"}};
        rig.client.enqueue(QJsonArray{input, line("after")});
        QTRY_COMPARE(rig.service.sentLines().size(), 2);
        QJsonObject sent = rig.service.sentLines().first();
        QVERIFY(compactSize(sent) <= 15360);
        const QString text = sent.value("text").toString();
        QVERIFY(text.endsWith(" [truncated]"));
        // Category and timestamp keep their full permitted length, 768 and 384 bytes once escaped;
        // the text alone gives way to meet the cap.
        QCOMPARE(sent.value("category").toString(), control.repeated(128));
        QCOMPARE(sent.value("timestamp").toString(), control.repeated(64));
        // The longest prefix that fits: one more unit does not.
        const qsizetype kept = text.size() - 12;
        QCOMPARE(text.left(kept), control.repeated(kept));
        // Rebuilds the record with one more unit, which adds six bytes. If that still fitted the
        // cap, the client would have cut more than necessary.
        sent["text"] = control.repeated(kept + 1) + " [truncated]";
        QVERIFY(compactSize(sent) > 15360);
        QCOMPARE(rig.service.sentLines().last().value("sequence"), QJsonValue(2));
    }

    void invalidLinesKeepTheirNumbers()
    {
        producer_rig rig;
        QVERIFY(rig.online());
        // The six entries take the numbers 1 to 6 in order. Line breaks, a non-object and a
        // non-string text make entries 2 to 5 invalid, so "a" goes out as 1 and "e" as 6, and four
        // lines are reported as discarded.
        rig.client.enqueue(QJsonArray{line("a"), line("b\nc"), line("d\r"), QJsonValue(5),
                                      QJsonObject{{"text", 7}}, line("e")});
        QTRY_COMPARE(rig.service.sentLines().size(), 2);
        QCOMPARE(rig.service.sentSequences(), (QList<qint64>{1, 6}));
        QTRY_COMPARE(rig.spy.count(texts::discarded(4)), 1);
        for (const QJsonObject& sent : rig.service.sentLines())
            QVERIFY(!sent.value("text").toString().contains(u'\n'));
    }

    void queueBounds()
    {
        // Slower than the usual 0.05: the 15 s limit for the welcome becomes 3 s instead of 750
        // ms, which leaves time for the report before the client gives up on this connection.
        kvrd::data::sync::sync_time_scale::factor = 0.2;
        producer_rig rig;
        rig.service.autoWelcome = false;
        rig.start();
        // 513 lines while not yet registered: the last is discarded.
        rig.client.enqueue(lines(513));
        // Discarded for its line break, while the valid line after it is discarded because the
        // queue is full: 1 + 1 + 1 = 3.
        rig.client.enqueue(QJsonArray{line("x\ny")});
        rig.client.enqueue(lines(1));
        // One report for the window, summing all three.
        QTRY_COMPARE_WITH_TIMEOUT(rig.spy.count(texts::discarded(3)), 1, 5000);
        // Leaves time for a further report, so that the comparison below can show there was just
        // the one.
        QTest::qWait(400);
        QCOMPARE(rig.spy.diagnostics, QStringList{texts::discarded(3)});
        // Sent by hand because the automatic welcome is off; from here on the queue can drain.
        rig.service.peer.sendJson(0, rig.service.welcomeFor(rig.service.peer.received("hello").first().json));
        QTRY_COMPARE_WITH_TIMEOUT(rig.service.sentLines().size(), 512, 10000);
        // The 512 lines that fitted keep the numbers 1 to 512, so the discarded ones have left no
        // gap among them.
        QCOMPARE(rig.service.sentSequences().last(), qint64(512));
    }

    // 1 MiB of estimated cost: JSON size + 2 x text units + 1024 per line.
    void costBound()
    {
        // As in queueBounds, more time is needed before the missing welcome ends the connection.
        kvrd::data::sync::sync_time_scale::factor = 0.2;
        producer_rig rig;
        rig.service.autoWelcome = false;
        rig.start();
        QJsonArray input;
        // 4000 characters stay below the text cut. Each line costs at least 4000 + 8000 + 1024 =
        // 13024, so no more than 80 of the 100 fit into 1048576, and the cost bound is met long
        // before the 512-line bound.
        for (int i = 0; i < 100; ++i)
            input.append(line(QString(4000, u'x')));
        rig.client.enqueue(input);
        qint64 cost = 0;
        int fitting = 0;
        for (int i = 0; i < 100; ++i) {
            QJsonObject record = input[i].toObject();
            record["sequence"] = i + 1;
            const qint64 next = compactSize(record) + 2 * 4000 + 1024;
            // A total of exactly 1048576 is still allowed. The lines are the same but for the
            // sequence, so after the first that does not fit no later one can.
            if (cost + next > 1048576)
                break;
            cost += next;
            ++fitting;
        }
        // The lines beyond the bound are discarded and summed in one report; those already queued
        // stay and are sent after the welcome.
        QTRY_COMPARE_WITH_TIMEOUT(rig.spy.count(texts::discarded(100 - fitting)), 1, 5000);
        rig.service.peer.sendJson(0, rig.service.welcomeFor(rig.service.peer.received("hello").first().json));
        QTRY_COMPARE_WITH_TIMEOUT(rig.service.sentLines().size(), fitting, 10000);
    }
};

QTEST_GUILESS_MAIN(tst_debug_producer_client)
#include "tst_debug_producer_client.moc"
