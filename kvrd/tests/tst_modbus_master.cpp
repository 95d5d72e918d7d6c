// The Modbus TCP client of point scripts against an independent libmodbus server.
#include <kvrd/engine/io/modbus/modbus_tcp_master.h>

#include "modbus_test_support.h"
#include "storage_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <thread>

using kvrd::engine::io::modbus::modbus_tcp_master;
using modbus_test::peer;

namespace {

// Drives modbus_tcp_master over real connections and compares both ends: what the client stores,
// reports and logs, and what the server received and holds in its tables. A typical test starts a
// peer, sends it text commands that fill its tables or make it slow or faulty, applies a
// configuration and waits for the connection. The client lives in the test's thread, so its
// socket, timers and queued calls advance only while a wait runs the event loop. A check made
// without such a wait sees the state from before it.
QJsonObject json(const QString& text, quint16 port = 1)
{
    QString filled = text;
    // The port is put in by plain text replacement because it is known only once a server has
    // started or a port has been reserved. Text without the marker passes through unchanged, and
    // the default port then has no effect.
    filled.replace(QStringLiteral("%PORT%"), QString::number(port));
    const QJsonObject object = QJsonDocument::fromJson(filled.toUtf8()).object();
    Q_ASSERT(!object.isEmpty());
    return object;
}

// Polls the state while qWait() runs the event loop; a plain sleep would hold up the very thread
// the client needs to connect. On time-out it returns false and fails nothing itself, so the
// callers wrap it in QVERIFY.
bool waitConnected(modbus_tcp_master& master, int timeoutMs = 5000)
{
    QElapsedTimer waited;
    waited.start();
    while (!master.isConnected() && waited.elapsed() < timeoutMs)
        QTest::qWait(2);
    return master.isConnected();
}

// Gives a pattern for one whole request line. The closing anchor matters: without it count=1 would
// also match count=10.
QString request(int unit, int function, int start, int count)
{
    return QStringLiteral("^req unit=%1 fc=%2 start=%3 count=%4$")
        .arg(unit)
        .arg(function)
        .arg(start)
        .arg(count);
}

// The block covers six registers, 10 to 15, because b starts at offset 4 and takes two. Together
// with s at 30 and 31 a cycle makes two reads, as quiet has no polling flag.
const char* polledConfig = R"({"port":%PORT%,"unit_id":17,"pollPeriod":300,"registers":[
    {"regName":"blk","regAddress":10,"regMode":"holdingRegisters","multi":true,"polling":true,
     "registersArray":[{"regName":"a","regOffset":0},{"regName":"b","regOffset":4,"regType":"float32"}]},
    {"regName":"s","regAddress":30,"regMode":"HoldingRegisters","regType":"int32","polling":true},
    {"regName":"quiet","regAddress":40,"regMode":"holdingRegisters"}]})";

// There is no unit_id here, so requests carry the default 255. w and w2 are not polled, which
// leaves setData() as the only way their stored values change.
const char* writeConfig = R"({"port":%PORT%,"pollPeriod":1000,"registers":[
    {"regName":"w","regAddress":5,"regMode":"holdingRegisters"},
    {"regName":"w2","regAddress":6,"regMode":"holdingRegisters"},
    {"regName":"blk","regAddress":10,"regMode":"holdingRegisters","multi":true,"polling":true,
     "registersArray":[{"regName":"a","regOffset":0},{"regName":"b","regOffset":4,"regType":"float32"}]}]})";

} // namespace

// Each test declares its log capture first, so it is destroyed last, after the client and its
// closing messages.
class tst_modbus_master : public QObject
{
    Q_OBJECT

private slots:
    void pollsEveryRegisterOncePerCycle();
    void cyclesNeverOverlapWhenTheServerStalls();
    void writesCollapseWhileOneIsOnTheWire();
    void writeToAReadOnlyTable();
    void exceptionAnswers_data();
    void exceptionAnswers();
    void oversizedBlockFailsAtRunTime();
    void reconnectsAfterTheServerRestarts();
    void refusedConfigurationKeepsPolling();
    void configurationAppliedTwiceReconnects();
    void callsFromAnotherThreadWaitForTheObjectsThread();
    void unitIdentifier_data();
    void unitIdentifier();
    void panelStatusBudget();
};

void tst_modbus_master::pollsEveryRegisterOncePerCycle()
{
    storage_test::log_capture capture;
    peer server;
    const quint16 port = server.startServer();
    QVERIFY(port);
    // A float32 has its low word first: the words at offsets 4 and 5 are 0 and 16256 (0x3F80),
    // which join to 0x3F800000, or 1.0. The next command sets both words of s to 65535, and
    // 0xFFFFFFFF as int32 is -1.
    server.send(QStringLiteral("set hr 10 1 0 0 0 0 16256"));
    server.send(QStringLiteral("set hr 30 65535 65535"));

    modbus_tcp_master master;
    master.setModbusConfig(json(QString::fromLatin1(polledConfig), port));
    QVERIFY(waitConnected(master));
    const qint64 connectedAt = server.now();
    QVERIFY(server.waitFor(QStringLiteral("^req "), 2000));
    const qint64 firstAt = server.requests().first().atMs;
    // The first poll waits for the timer and does not follow the connection at once. The bound of
    // 200 lies below the period of 300 to leave room for the delay before connectedAt is taken.
    QVERIFY2(firstAt - connectedAt >= 200, qPrintable(QString::number(firstAt - connectedAt)));

    QVERIFY(server.waitFor(QStringLiteral("^req "), 3000, 5));
    // Lets a cycle that has just begun send its second read. With an odd number of requests the
    // halved count below would be wrong for one of the two registers.
    QTest::qWait(100);
    const QList<modbus_test::peer_line> requests = server.requests();
    QVERIFY(requests.size() >= 6);
    const qsizetype cycles = requests.size() / 2;
    QCOMPARE(server.matching(request(17, 3, 10, 6)).size(), cycles);
    QCOMPARE(server.matching(request(17, 3, 30, 2)).size(), cycles);
    QVERIFY(server.matching(QStringLiteral("start=40")).isEmpty());

    QCOMPARE(master.getData(QStringLiteral("blk")), QJsonValue(json(R"({"a":1,"b":1.0})")));
    QCOMPARE(master.getData(QStringLiteral("s")), QJsonValue(-1));
    // A configured register that was never read gives 0, while a name that is not configured gives
    // null.
    QCOMPARE(master.getData(QStringLiteral("quiet")), QJsonValue(0));
    QCOMPARE(master.getData(QStringLiteral("none")), QJsonValue(QJsonValue::Null));

    const QJsonObject status = master.panelStatus();
    QCOMPARE(status.value(QLatin1String("configured")), QJsonValue(true));
    QCOMPARE(status.value(QLatin1String("addressing")), QJsonValue(QStringLiteral("absolute")));
    QCOMPARE(status.value(QLatin1String("unitId")), QJsonValue(17));
    QCOMPARE(status.value(QLatin1String("connected")), QJsonValue(true));
    // The block counts as one register here, whatever the number of its members.
    QCOMPARE(status.value(QLatin1String("registerCount")), QJsonValue(3));
    QCOMPARE(status.value(QLatin1String("values")).toObject().value(QLatin1String("s")), QJsonValue(-1));
    QCOMPARE(status.value(QLatin1String("truncated")), QJsonValue(false));
    QCOMPARE(capture
                 .matching(QtDebugMsg,
                           QStringLiteral("\\[modbus_tcp_master\\] \"State changed:\" \"ConnectedState\"$"))
                 .size(),
             1);
}

void tst_modbus_master::cyclesNeverOverlapWhenTheServerStalls()
{
    storage_test::log_capture capture;
    peer server;
    const quint16 port = server.startServer();
    QVERIFY(port);
    server.send(QStringLiteral("stall 150"));

    modbus_tcp_master master;
    master.setModbusConfig(json(QStringLiteral(R"({"port":%PORT%,"pollPeriod":3,"registers":[
        {"regName":"x","regAddress":1,"regMode":"holdingRegisters","polling":true},
        {"regName":"y","regAddress":2,"regMode":"inputRegisters","polling":true},
        {"regName":"z","regAddress":3,"regMode":"coils","polling":true}]})"),
                                port));
    QVERIFY(waitConnected(master));
    QTest::qWait(1400);
    QVERIFY(server.matching(QStringLiteral("^overlap$")).isEmpty());
    const QList<modbus_test::peer_line> requests = server.requests();
    QVERIFY(requests.size() >= 5);
    // With 150 ms to each answer, 1400 ms hold about nine requests (1400 / 150 = 9.3). A timer
    // that sent a new cycle every few milliseconds without waiting for answers would go far beyond
    // ten.
    QVERIFY(requests.size() <= 10);
    for (qsizetype i = 1; i < requests.size(); ++i)
        QVERIFY2(requests.at(i).peerMs - requests.at(i - 1).peerMs >= 150, qPrintable(requests.at(i).text));
    // Each cycle reads each register once, in one fixed order.
    for (qsizetype i = 3; i < requests.size(); ++i)
        QCOMPARE(requests.at(i).text, requests.at(i - 3).text);
    // The configured period of 3 is raised to 10, and the log shows the value in use.
    QCOMPARE(capture.matching(QtDebugMsg, QStringLiteral("\"poll period =\" 10$")).size(), 1);
}

void tst_modbus_master::writesCollapseWhileOneIsOnTheWire()
{
    storage_test::log_capture capture;
    // Reserving the port gives the client an address before any server listens there, so the first
    // setData() meets an unconnected client and the peer can later start on that same port.
    const modbus_test::reserved_port reserved;
    const quint16 port = reserved.port();
    QVERIFY(port);
    modbus_tcp_master master;
    master.setModbusConfig(json(QString::fromLatin1(writeConfig), port));

    // Unconnected: stored, not sent, and not sent on connection either.
    master.setData(QStringLiteral("w"), 4);
    QCOMPARE(master.getData(QStringLiteral("w")), QJsonValue(4));
    peer server;
    QVERIFY(server.startServer(port));
    // Ones in the whole block make it visible which words the partial write further down replaces
    // with zeros.
    server.send(QStringLiteral("set hr 10 1 1 1 1 1 1"));
    server.send(QStringLiteral("stall 100"));
    QVERIFY(waitConnected(master, 4000));
    QTest::qWait(300);
    QVERIFY(server.matching(QStringLiteral("fc=(6|16)")).isEmpty());

    // The three calls run without a return to the event loop. 5 goes on the wire, and while its
    // answer is held back for 100 ms, 7 takes the place of the waiting 6. The server therefore
    // sees two writes, not three, and ends with 7.
    master.setData(QStringLiteral("w"), 5);
    master.setData(QStringLiteral("w"), 6);
    master.setData(QStringLiteral("w"), 7);
    QVERIFY(server.waitFor(QStringLiteral("fc=6 start=5 count=1"), 2000));
    // Covers several answer times of 100 ms, so a third write would have arrived before the count
    // is taken.
    QTest::qWait(500);
    QCOMPARE(server.matching(request(255, 6, 5, 1)).size(), 2);
    QCOMPARE(server.table(QStringLiteral("hr"), 5, 1), QList<int>{7});

    // A partial block write sends the whole block: the other words as last stored by
    // the script (never), not as last read.
    master.setData(QStringLiteral("blk"), QJsonObject{{QStringLiteral("b"), 2.5}});
    QVERIFY(server.waitFor(request(255, 16, 10, 6), 2000));
    QTest::qWait(200);
    // 2.5 is 0x40200000 and goes out low word first, as 0 and 0x4020 at offsets 4 and 5. The gap
    // at offsets 1 to 3 is overwritten too, because the block travels as one request.
    QCOMPARE(server.table(QStringLiteral("hr"), 10, 6), (QList<int>{0, 0, 0, 0, 0, 0x4020}));

    master.setData(QStringLiteral("nothing"), 1);
    QCOMPARE(
        capture
            .matching(QtDebugMsg, QStringLiteral("\\[modbus_tcp_master\\]\\[setData\\] \"Unknown register:\" "
                                                 "\"nothing\"$"))
            .size(),
        1);
}

void tst_modbus_master::writeToAReadOnlyTable()
{
    storage_test::log_capture capture;
    peer server;
    const quint16 port = server.startServer();
    QVERIFY(port);
    modbus_tcp_master master;
    master.setModbusConfig(json(QStringLiteral(R"({"port":%PORT%,"registers":[
        {"regName":"in","regAddress":3,"regMode":"inputRegisters"},
        {"regName":"w","regAddress":5,"regMode":"holdingRegisters"}]})"),
                                port));
    QVERIFY(waitConnected(master));
    // Qt refuses to build a write request for input registers.
    master.setData(QStringLiteral("in"), 1);
    // Queued right behind the refused write. If the refusal left the queue marked as busy, this
    // value would never reach the server.
    master.setData(QStringLiteral("w"), 2);
    QTRY_COMPARE_WITH_TIMEOUT(server.table(QStringLiteral("hr"), 5, 1), QList<int>{2}, 3000);
    QCOMPARE(
        capture
            .matching(QtWarningMsg,
                      QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[modbus_tcp_master\\]\\[query_write\\] Could "
                                     "not start write request: .+; regAddress: 3$"))
            .size(),
        1);
    // The refused write emptied the queue; the next write starts it again.
    QCOMPARE(server.requests().size(), 1);
}

void tst_modbus_master::exceptionAnswers_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("line");

    // The first two numbers of a rule are the function and the exception code: 3 and 2 make a
    // register read fail with 0x02. The line must name the code in hexadecimal and in words, and a
    // code without a text of its own, such as 9, is reported as unknown.
    QTest::newRow("read, code 2")
        << "exception 3 2 1" << false
        << "\\[modbus_tcp_master\\]\\[register_base\\] Read error: .+; unit_id: 255; Modbus exception code: "
           "0x02 "
           "\\(Illegal data address: register address or range is not available\\); regAddress: 10$";
    QTest::newRow("read, code 9") << "exception 3 9 1" << false
                                  << "\\[modbus_tcp_master\\]\\[register_base\\] Read error: .+; unit_id: "
                                     "255; Modbus exception code: 0x09 "
                                     "\\(Unknown Modbus exception\\); regAddress: 10$";
    QTest::newRow("write, code 3")
        << "exception 6 3 1" << true
        << "\\[modbus_tcp_master\\]\\[query_write\\] Write error: .+; unit_id: 255; Modbus exception code: "
           "0x03 "
           "\\(Illegal data value: request contains an invalid value\\); regAddress: 5$";
}

void tst_modbus_master::exceptionAnswers()
{
    QFETCH(QString, rule);
    QFETCH(bool, write);
    QFETCH(QString, line);
    storage_test::log_capture capture;
    peer server;
    const quint16 port = server.startServer();
    QVERIFY(port);
    server.send(QStringLiteral("set hr 10 3 0 0 0 0 0"));
    server.send(rule);
    server.send(QStringLiteral("stall 50"));

    modbus_tcp_master master;
    QJsonObject configuration = json(QString::fromLatin1(writeConfig), port);
    // Replaces the period of 1000 from the shared text, so that the cycle after a failed read
    // comes soon.
    configuration.insert(QStringLiteral("pollPeriod"), 100);
    master.setModbusConfig(configuration);
    QVERIFY(waitConnected(master));
    if (write) {
        master.setData(QStringLiteral("w"), 1);
        master.setData(QStringLiteral("w2"), 2);
        // Register 6 can hold 2 only after the queue has moved past the failed write of w. Waiting
        // for it first lets register 5 be checked at once, and its 0 shows that the failed write
        // is not repeated.
        QTRY_COMPARE_WITH_TIMEOUT(server.table(QStringLiteral("hr"), 6, 1), QList<int>{2}, 3000);
        QCOMPARE(server.table(QStringLiteral("hr"), 5, 1), QList<int>{0});
    } else {
        // The failed read leaves the value; the next cycle reads it.
        QTRY_COMPARE_WITH_TIMEOUT(capture.matching(QtDebugMsg, line).size(), 1, 3000);
        // The period and the delayed answer leave time to see the old value between the logged
        // failure and the next successful read.
        QCOMPARE(master.getData(QStringLiteral("blk")), QJsonValue(json(R"({"a":0,"b":0})")));
        QTRY_COMPARE_WITH_TIMEOUT(master.getData(QStringLiteral("blk")), QJsonValue(json(R"({"a":3,"b":0})")),
                                  3000);
    }
    // Counted at the end, so a failure that came back in a later cycle would show as a second
    // line.
    QCOMPARE(capture.matching(QtDebugMsg, line).size(), 1);
}

void tst_modbus_master::oversizedBlockFailsAtRunTime()
{
    storage_test::log_capture capture;
    peer server;
    const quint16 port = server.startServer();
    QVERIFY(port);
    modbus_tcp_master master;
    master.setModbusConfig(json(QStringLiteral(R"({"port":%PORT%,"pollPeriod":50,"registers":[
        {"regName":"big","regAddress":0,"regMode":"holdingRegisters","multi":true,"polling":true,
         "registersArray":[{"regName":"last","regOffset":199}]}]})"),
                                port));
    // Offset 199 makes the block 199 + 1 = 200 registers long, above the 125 that one Modbus read
    // may ask for. The configuration is accepted with this log line, which appears before any
    // connection exists.
    QCOMPARE(capture
                 .matching(QtDebugMsg, QStringLiteral("\\[register_base\\] \"Block larger than one Modbus "
                                                      "request .+ will fail:\" \"big\" 200$"))
                 .size(),
             1);
    QVERIFY(waitConnected(master));
    QTRY_VERIFY_WITH_TIMEOUT(
        !capture
             .matching(QtDebugMsg, QStringLiteral("Read error: .+ Modbus exception code: 0x03 "
                                                  ".+; regAddress: 0$"))
             .isEmpty(),
        3000);
    // An exception answer is a complete reply, so the failing reads must not cost the connection.
    QVERIFY(master.isConnected());
}

void tst_modbus_master::reconnectsAfterTheServerRestarts()
{
    storage_test::log_capture capture;
    // The port has to stay the same over the restart, because the client goes on using the one in
    // its configuration.
    const modbus_test::reserved_port reserved;
    const quint16 port = reserved.port();
    QVERIFY(port);
    auto server = std::make_unique<peer>();
    QVERIFY(server->startServer(port));
    modbus_tcp_master master;
    QJsonObject configuration = json(QString::fromLatin1(polledConfig), port);
    configuration.insert(QStringLiteral("pollPeriod"), 50);
    master.setModbusConfig(configuration);
    QVERIFY(waitConnected(master));

    server.reset();
    // The loss has to be noticed before the new peer starts; otherwise the test could go on with
    // the state of the old connection.
    QTRY_VERIFY_WITH_TIMEOUT(!master.isConnected(), 3000);
    QTest::qWait(300);
    // A new peer begins with no request lines, so the one awaited below can only come from a poll
    // after the restart.
    server = std::make_unique<peer>();
    QVERIFY(server->startServer(port));
    // The reconnect timer brings the polls back; the wait only bounds a hang.
    QVERIFY(server->waitFor(QStringLiteral("^req "), 20000));
    QVERIFY(master.isConnected());
}

void tst_modbus_master::refusedConfigurationKeepsPolling()
{
    storage_test::log_capture capture;
    peer server;
    const quint16 port = server.startServer();
    QVERIFY(port);
    server.send(QStringLiteral("set hr 30 9 0"));
    modbus_tcp_master master;
    QJsonObject configuration = json(QString::fromLatin1(polledConfig), port);
    configuration.insert(QStringLiteral("pollPeriod"), 50);
    master.setModbusConfig(configuration);
    QVERIFY(waitConnected(master));
    QVERIFY(server.waitFor(request(17, 3, 30, 2), 2000));

    // Both refused configurations name another port. Had any part of them been applied, the client
    // would leave the running server and the polls counted below would stop.
    QJsonObject refused = json(QString::fromLatin1(polledConfig), port + 1);
    refused.insert(QStringLiteral("unit_id"), 256);
    master.setModbusConfig(refused);
    // The second refusal comes from the register check, not from the unit identifier: its entry
    // has no regMode.
    master.setModbusConfig(
        json(QStringLiteral(R"({"port":%PORT%,"registers":[{"regName":"n","regAddress":1}]})"), port + 1));
    QCOMPARE(
        capture
            .matching(QtDebugMsg,
                      QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[modbus_tcp_master\\]\\[setModbusConfig\\] "
                                     "Invalid unit_id \\(or deviceAddress\\): expected an integer "
                                     "from 0 to 255\\. Configuration was not applied\\.$"))
            .size(),
        1);
    QCOMPARE(capture
                 .matching(QtDebugMsg,
                           QStringLiteral("\\[modbus_tcp_master\\]\\[setModbusConfig\\] Invalid regMode "
                                          "<missing> at registers\\[0\\]"))
                 .size(),
             1);
    // Forgets the polls made before the refusals, so the three or more counted below were all sent
    // afterwards. 300 ms hold up to six cycles of 50 ms.
    server.clearLines();
    QTest::qWait(300);
    QVERIFY(master.isConnected());
    QVERIFY(server.matching(request(17, 3, 30, 2)).size() >= 3);
    QCOMPARE(master.getData(QStringLiteral("s")), QJsonValue(9));
    // The name from the refused configuration must be unknown, which shows as null; a register
    // taken over but not yet read would give 0.
    QCOMPARE(master.getData(QStringLiteral("n")), QJsonValue(QJsonValue::Null));
}

void tst_modbus_master::configurationAppliedTwiceReconnects()
{
    storage_test::log_capture capture;
    peer before;
    peer after;
    const quint16 first = before.startServer();
    const quint16 second = after.startServer();
    QVERIFY(first && second);
    modbus_tcp_master master;
    QJsonObject configuration = json(QString::fromLatin1(polledConfig), first);
    configuration.insert(QStringLiteral("pollPeriod"), 50);
    master.setModbusConfig(configuration);
    QVERIFY(waitConnected(master));

    configuration.insert(QStringLiteral("port"), second);
    configuration.insert(QStringLiteral("unit_id"), 3);
    master.setModbusConfig(configuration);
    // Comes before the event loop has run again, so whatever the first call left to the loop is
    // still pending. The client must end up on the new server all the same.
    master.setModbusConfig(configuration);
    QVERIFY(after.waitFor(request(3, 3, 30, 2), 20000));
    before.clearLines();
    // Four poll periods without a request show that the old connection carries no more polls.
    QTest::qWait(200);
    QVERIFY(before.requests().isEmpty());
    QCOMPARE(master.panelStatus().value(QLatin1String("unitId")), QJsonValue(3));
}

void tst_modbus_master::callsFromAnotherThreadWaitForTheObjectsThread()
{
    storage_test::log_capture capture;
    peer server;
    const quint16 port = server.startServer();
    QVERIFY(port);
    modbus_tcp_master master;

    // join() blocks the client's own thread, so a call that waited there for that thread would
    // never return. The call has to be queued, and "configured" stays false until the event loop
    // runs.
    std::thread([&] { master.setModbusConfig(json(QString::fromLatin1(writeConfig), port)); }).join();
    QCOMPARE(master.panelStatus().value(QLatin1String("configured")), QJsonValue(false));
    QVERIFY(waitConnected(master));

    std::thread([&] {
        master.setData(QStringLiteral("w"), 9);
        // getData serves other threads directly.
        QCOMPARE(master.getData(QStringLiteral("w")), QJsonValue(0));
    }).join();
    // The thread has ended, yet the queued write has not run, as nothing has processed events
    // since. The retrying comparison below runs the loop, and 9 appears.
    QCOMPARE(master.getData(QStringLiteral("w")), QJsonValue(0));
    QTRY_COMPARE_WITH_TIMEOUT(master.getData(QStringLiteral("w")), QJsonValue(9), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(server.table(QStringLiteral("hr"), 5, 1), QList<int>{9}, 3000);
}

void tst_modbus_master::unitIdentifier_data()
{
    // A null unit stands for a refused configuration: nothing was applied before, so the status
    // has no identifier to show.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QJsonValue>("unit");
    QTest::newRow("256") << R"("unit_id":256)" << QJsonValue(QJsonValue::Null);
    QTest::newRow("-1") << R"("unit_id":-1)" << QJsonValue(QJsonValue::Null);
    QTest::newRow("1.5") << R"("unit_id":1.5)" << QJsonValue(QJsonValue::Null);
    QTest::newRow("text 7") << R"("unit_id":"7")" << QJsonValue(QJsonValue::Null);
    QTest::newRow("null") << R"("unit_id":null)" << QJsonValue(QJsonValue::Null);
    // The presence of unit_id decides, not its value: a null there is an error and does not fall
    // back to deviceAddress.
    QTest::newRow("null beats deviceAddress")
        << R"("unit_id":null,"deviceAddress":3)" << QJsonValue(QJsonValue::Null);
    QTest::newRow("deviceAddress 17") << R"("deviceAddress":17)" << QJsonValue(17);
    // The host key is only there to fill the place after the comma in the template. With neither
    // identifier given, 255 applies, whereas an explicit 0 in the next row is kept as 0.
    QTest::newRow("both absent") << R"("host":"127.0.0.1")" << QJsonValue(255);
    QTest::newRow("0") << R"("unit_id":0)" << QJsonValue(0);
}

void tst_modbus_master::unitIdentifier()
{
    QFETCH(QString, keys);
    QFETCH(QJsonValue, unit);
    storage_test::log_capture capture;
    const modbus_test::reserved_port reserved;
    modbus_tcp_master master;
    master.setModbusConfig(
        json(QStringLiteral(R"({"port":%PORT%,"registers":[],%1})").arg(keys), reserved.port()));
    const QJsonObject status = master.panelStatus();
    QCOMPARE(status.value(QLatin1String("unitId")), unit);
    QCOMPARE(status.value(QLatin1String("configured")), QJsonValue(!unit.isNull()));
    QCOMPARE(capture.matching(QtDebugMsg, QStringLiteral("Invalid unit_id")).size(), unit.isNull() ? 1 : 0);
    if (!unit.isNull())
        QCOMPARE(status.value(QLatin1String("registerCount")), QJsonValue(0));
}

void tst_modbus_master::panelStatusBudget()
{
    storage_test::log_capture capture;
    QJsonArray registers;
    // Forty names of more than 500 characters come to over 20000 bytes, more than the status may
    // hold. The letters repeat after 26 names, so the number at the end keeps them distinct: 0 and
    // 26 both start with a.
    for (int i = 0; i < 40; ++i)
        registers.append(
            QJsonObject{{QStringLiteral("regName"), QString(500, QChar(u'a' + i % 26)) + QString::number(i)},
                        {QStringLiteral("regAddress"), i},
                        {QStringLiteral("regMode"), QStringLiteral("coils")}});
    registers.append(QJsonObject{{QStringLiteral("regName"), QStringLiteral("short")},
                                 {QStringLiteral("regAddress"), 100},
                                 {QStringLiteral("regMode"), QStringLiteral("coils")}});
    const modbus_test::reserved_port reserved;
    modbus_tcp_master master;
    master.setModbusConfig(
        QJsonObject{{QStringLiteral("port"), reserved.port()}, {QStringLiteral("registers"), registers}});
    const QJsonObject status = master.panelStatus();
    const QJsonObject values = status.value(QLatin1String("values")).toObject();
    // The count covers all 41 registers even though the list of values is cut short, so a reader
    // can tell how many are left out.
    QCOMPARE(status.value(QLatin1String("registerCount")), QJsonValue(41));
    QCOMPARE(status.value(QLatin1String("truncated")), QJsonValue(true));
    QVERIFY(values.size() < 41);
    QVERIFY(values.contains(QLatin1String("short")));
    // The limit applies to the compact JSON text, names included, and not to the number of
    // entries.
    QVERIFY(QJsonDocument(values).toJson(QJsonDocument::Compact).size() <= 16382 + 2);
}

// Runs the tests under QCoreApplication, which supplies the event loop that sockets, timers and
// queued calls depend on.
QTEST_GUILESS_MAIN(tst_modbus_master)
#include "tst_modbus_master.moc"
