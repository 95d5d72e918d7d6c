// The Modbus TCP server of point scripts against an independent libmodbus client.
#include <kvrd/engine/io/modbus/modbus_tcp_slave.h>

#include "modbus_test_support.h"
#include "storage_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>

#include <thread>

using kvrd::engine::io::modbus::modbus_tcp_slave;
using modbus_test::peer;

namespace {

// Puts the port in as a bare number before parsing, because the text with the placeholder is not
// valid JSON. Texts without %PORT% can leave the argument out. The assertion catches a typo in a
// test's JSON at once, in builds that have assertions on.
QJsonObject json(const QString& text, quint16 port = 1)
{
    QString filled = text;
    filled.replace(QStringLiteral("%PORT%"), QString::number(port));
    const QJsonObject object = QJsonDocument::fromJson(filled.toUtf8()).object();
    Q_ASSERT(!object.isEmpty());
    return object;
}

// The four registers span addresses 10 to 21, which is 12 words: p10 at 10, i12 at 12 and 13, b14
// at 14, f20 at 20 and 21. Addresses 11 and 15 to 19 are gaps that still read as 0. Many expected
// answers below are this block written out word by word, so a change here has to be carried into
// them.
const char* publishedConfig = R"({"localPort":%PORT%,"registersArray":[
    {"regName":"p10","regAddress":10,"regMode":"holdingRegisters"},
    {"regName":"i12","regAddress":12,"regMode":"holdingRegisters","regType":"int32"},
    {"regName":"b14","regAddress":14,"regMode":"holdingRegisters","regType":"bool"},
    {"regName":"f20","regAddress":20,"regMode":"holdingRegisters","regType":"float32"}]})";

// A status without the field counts as not listening.
bool listening(const modbus_tcp_slave& slave)
{
    return slave.panelStatus().value(QLatin1String("listening")).toBool();
}

// A raw frame's answer is an exception response, of that function or (for a request
// Qt could not parse) of function 0, or nothing.
bool exceptionOrSilence(const QString& answer, int function)
{
    if (answer == QLatin1String("silent") || answer == QLatin1String("closed"))
        return true;
    // An exception response is nine bytes: two each for transaction, protocol and length, then
    // unit, function and exception code. With the leading word "raw" that makes ten parts, and
    // part 8 is the function with its top bit set, for example 83 for function 3.
    const QStringList bytes = answer.split(QLatin1Char(' '));
    return bytes.size() == 10 && bytes.first() == QLatin1String("raw") &&
           (bytes.at(8).toInt(nullptr, 16) == (function | 0x80) || bytes.at(8).toInt(nullptr, 16) == 0x80);
}

// Builds the MBAP header by hand so that tests can send PDUs a proper client library would refuse
// to build. The length field counts the unit byte too: a PDU of five bytes for unit 255 gives "raw
// 00 01 00 00 00 06 ff" followed by the five bytes. The length always matches the PDU given, so
// frames with a broken header are written out as plain text instead.
QString frame(int unit, const QList<int>& pdu, int transaction = 1)
{
    QString text = QStringLiteral("raw %1 %2 00 00 %3 %4 %5")
                       .arg(transaction >> 8, 2, 16, QLatin1Char('0'))
                       .arg(transaction & 0xFF, 2, 16, QLatin1Char('0'))
                       .arg((pdu.size() + 1) >> 8, 2, 16, QLatin1Char('0'))
                       .arg((pdu.size() + 1) & 0xFF, 2, 16, QLatin1Char('0'))
                       .arg(unit, 2, 16, QLatin1Char('0'));
    for (int byte : pdu)
        text += QStringLiteral(" %1").arg(byte & 0xFF, 2, 16, QLatin1Char('0'));
    return text;
}

} // namespace

// Tests that need the wire take a port from reserved_port, configure a slave on it and pass text
// commands to peer::runClient(), which returns one answer per command in the same order. What the
// client saw is then compared with getData() and panelStatus(), so both ends are checked. Each
// test has its own slave and log capture.
class tst_modbus_slave : public QObject
{
    Q_OBJECT

private slots:
    void publishesExactlyTheConfiguredBlock();
    void valuesFlowBothWays();
    void standardAddressingAndDuplicateNames();
    void otherUnitIsNotAnswered();
    void refusedConfigurationKeepsServing();
    void emptyRegisterListListens();
    void listenFailureIsLogged();
    void setDataFromAnotherThreadWaitsForTheObjectsThread();
    void badFramesChangeNothing();
    void panelStatusBudget();
};

void tst_modbus_slave::publishesExactlyTheConfiguredBlock()
{
    storage_test::log_capture capture;
    const modbus_test::reserved_port reserved;
    const quint16 port = reserved.port();
    // Port 0 means that none could be reserved; the test ends here instead of failing later with a
    // misleading message.
    QVERIFY(port);
    modbus_tcp_slave slave;
    slave.setModbusConfig(json(QString::fromLatin1(publishedConfig), port));
    QVERIFY(listening(slave));
    // Covers the block exactly, then one register below it, one above it, and a pair of which just
    // the second lies outside. The remaining reads go to tables for which nothing is configured.
    const QStringList answers =
        peer::runClient(port, {"read hr 10 12", "read hr 9 1", "read hr 22 1", "read hr 21 2", "read co 0 1",
                               "read co 1 1", "read di 0 1", "read ir 0 1", "read ir 1 1"});
    // "exception 2" is the illegal data address. A read that is partly outside is refused as a
    // whole and not shortened. Coils, discrete inputs and input registers answer 0 at address 0
    // although the configuration does not mention them.
    QCOMPARE(answers, (QStringList{"ok 0 0 0 0 0 0 0 0 0 0 0 0", "exception 2", "exception 2", "exception 2",
                                   "ok 0", "exception 2", "ok 0", "ok 0", "exception 2"}));

    const QJsonObject status = slave.panelStatus();
    QCOMPARE(status.value(QLatin1String("configured")), QJsonValue(true));
    QCOMPARE(status.value(QLatin1String("addressing")), QJsonValue(QStringLiteral("absolute")));
    // 255 is the unit when the configuration names none.
    QCOMPARE(status.value(QLatin1String("unitId")), QJsonValue(255));
    QCOMPARE(status.value(QLatin1String("registerCount")), QJsonValue(4));
    // Values have the type of their register: the bool appears as false and not as 0.
    QCOMPARE(status.value(QLatin1String("values")).toObject(),
             json(R"({"p10":0,"i12":0,"b14":false,"f20":0})"));
    const QString prefix =
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[modbus_tcp_slave\\]\\[setModbusConfig\\] ");
    QCOMPARE(capture.matching(QtDebugMsg, prefix + "register: f20 address: 20 float32$").size(), 1);
    QCOMPARE(capture.matching(QtDebugMsg, prefix + "minAddress: 10$").size(), 1);
    // The end is the last start address plus that register's width, 20 + 2 = 22, and the size is
    // 22 - 10 = 12. Counting f20 as one word would cut off its upper half.
    QCOMPARE(capture.matching(QtDebugMsg, prefix + "endAddress \\(exclusive\\): 22$").size(), 1);
    QCOMPARE(capture.matching(QtDebugMsg, prefix + "dataUnitSize: 12$").size(), 1);
    // The configuration gives no address, so the server binds to the loopback address.
    QCOMPARE(capture
                 .matching(QtDebugMsg, QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[modbus_tcp_slave\\] Started: "
                                                      "127\\.0\\.0\\.1:%1$")
                                           .arg(port))
                 .size(),
             1);
}

void tst_modbus_slave::valuesFlowBothWays()
{
    storage_test::log_capture capture;
    const modbus_test::reserved_port reserved;
    const quint16 port = reserved.port();
    QVERIFY(port);
    modbus_tcp_slave slave;
    slave.setModbusConfig(json(QString::fromLatin1(publishedConfig), port));

    slave.setData(QStringLiteral("p10"), 7);
    // The object form sets several registers in one call and passes over names it does not know,
    // here `zz`, while the others still take effect.
    slave.setData(
        QJsonObject{{QStringLiteral("f20"), 1.5}, {QStringLiteral("i12"), -2}, {QStringLiteral("zz"), 1}});
    // -2 is 0xFFFFFFFE, sent low word first as 65534 and 65535. 1.5 is 0x3FC00000, so f20 ends in
    // 0x3FC0, which is 16320.
    QCOMPARE(peer::runClient(port, {"read hr 10 12"}), QStringList{"ok 7 0 65534 65535 0 0 0 0 0 0 0 16320"});
    // An int32 is read back unsigned: the -2 set above returns as 4294967296 - 2.
    QCOMPARE(slave.getData(QStringLiteral("i12")), QJsonValue(4294967294.0));

    // The client writes raw words and the slave interprets them by register type: 3 in a bool
    // register reads as true, and 0 with 16416 (0x4020) is the float 2.5.
    QCOMPARE(peer::runClient(port, {"write hr 10 65535", "write hr 12 65535 65535", "write hr 14 3",
                                    "write hr 20 0 16416"}),
             (QStringList{"ok", "ok", "ok", "ok"}));
    QCOMPARE(slave.getData(QStringLiteral("p10")), QJsonValue(65535));
    QCOMPARE(slave.getData(QStringLiteral("i12")), QJsonValue(4294967295.0));
    QCOMPARE(slave.getData(QStringLiteral("b14")), QJsonValue(true));
    QCOMPARE(slave.getData(QStringLiteral("f20")), QJsonValue(2.5));

    // The script sets the value it set before; the client's write in between does not swallow it.
    slave.setData(QStringLiteral("p10"), 7);
    QCOMPARE(peer::runClient(port, {"read hr 10 1"}), QStringList{"ok 7"});

    // An unknown name gives JSON null, which differs from the 0 of a register that exists, and
    // leaves one log line.
    QCOMPARE(slave.getData(QStringLiteral("none")), QJsonValue(QJsonValue::Null));
    QCOMPARE(capture
                 .matching(QtDebugMsg,
                           QStringLiteral("\\[modbus_tcp_slave\\]\\[getData\\] Register not found: none$"))
                 .size(),
             1);
    // Setting an unknown name must simply return; there is no value to check afterwards.
    slave.setData(QStringLiteral("none"), 1);
}

void tst_modbus_slave::standardAddressingAndDuplicateNames()
{
    storage_test::log_capture capture;
    const modbus_test::reserved_port reserved;
    const quint16 port = reserved.port();
    QVERIFY(port);
    modbus_tcp_slave slave;
    // Standard addressing maps 40001 to wire address 0 and 40031 to 30. Both entries have the same
    // name on purpose.
    slave.setModbusConfig(
        json(QStringLiteral(R"({"localPort":%PORT%,"addressing":"standard","registersArray":[
        {"regName":"d","regAddress":40001,"regMode":"holdingRegisters"},
        {"regName":"d","regAddress":40031,"regMode":"holdingRegisters"}]})"),
             port));
    // The later entry owns the name, so the 5 goes to address 30 and address 0 stays 0. The
    // earlier entry still counts for the extent of the block, which therefore starts at 0 and has
    // 31 words, while registerCount is 1.
    slave.setData(QStringLiteral("d"), 5);
    QCOMPARE(
        peer::runClient(port, {"read hr 0 31", "read hr 31 1"}),
        (QStringList{"ok 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 5", "exception 2"}));
    QCOMPARE(slave.panelStatus().value(QLatin1String("registerCount")), QJsonValue(1));
    QCOMPARE(slave.panelStatus().value(QLatin1String("addressing")), QJsonValue(QStringLiteral("standard")));
}

void tst_modbus_slave::otherUnitIsNotAnswered()
{
    storage_test::log_capture capture;
    const modbus_test::reserved_port reserved;
    const quint16 port = reserved.port();
    QVERIFY(port);
    modbus_tcp_slave slave;
    slave.setModbusConfig(json(QStringLiteral(R"({"localPort":%PORT%,"serverAddress":17,"registersArray":[
        {"regName":"x","regAddress":0,"regMode":"holdingRegisters"}]})"),
                               port));
    QCOMPARE(slave.panelStatus().value(QLatin1String("unitId")), QJsonValue(17));
    // The same request with the matching unit is answered, so the failure below comes from the
    // unit number and not from the connection.
    QCOMPARE(peer::runClient(port, {"read hr 0 1"}, 17), QStringList{"ok 0"});
    // A request for another unit gets no reply at all, not even an exception, so the client
    // reports an error of its own. The check covers the "error " prefix and leaves the wording
    // open.
    const QStringList other = peer::runClient(port, {"read hr 0 1"}, 5, 300);
    QCOMPARE(other.size(), 1);
    QVERIFY2(other.first().startsWith(QLatin1String("error ")), qPrintable(other.first()));
}

void tst_modbus_slave::refusedConfigurationKeepsServing()
{
    storage_test::log_capture capture;
    const modbus_test::reserved_port reserved;
    const quint16 port = reserved.port();
    QVERIFY(port);
    modbus_tcp_slave slave;
    slave.setModbusConfig(json(QString::fromLatin1(publishedConfig), port));
    // A value other than the default: if a refused configuration rebuilt the table, the 42 would
    // be lost.
    slave.setData(QStringLiteral("p10"), 42);

    // A valid configuration except for the unit, which is one above the limit of 255. It names
    // another port, so applying any of it before the check would also move the server away from
    // the port read below.
    QJsonObject refused = json(QString::fromLatin1(publishedConfig), port + 1);
    refused.insert(QStringLiteral("unit_id"), 256);
    slave.setModbusConfig(refused);
    // The slave wants the exact spelling "holdingRegisters" and refuses the whole configuration
    // over one bad entry. It is stricter here than register_base, which takes a mode in other
    // letter case.
    slave.setModbusConfig(json(QStringLiteral(R"({"localPort":%PORT%,"registersArray":[
        {"regName":"q","regAddress":1,"regMode":"holdingregisters"}]})"),
                               port + 1));
    const QString prefix =
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[modbus_tcp_slave\\]\\[setModbusConfig\\] ");
    QCOMPARE(capture
                 .matching(QtDebugMsg,
                           prefix + "Invalid unit_id \\(or serverAddress\\): expected an integer from 0 "
                                    "to 255\\. Configuration was not applied\\.$")
                 .size(),
             1);
    QCOMPARE(
        capture.matching(QtDebugMsg, prefix + "Invalid regMode \"holdingregisters\" at registersArray\\[0\\]")
            .size(),
        1);
    QVERIFY(listening(slave));
    // A fresh client on the old port shows that the server is still up with its old table, not
    // merely that the status says so.
    QCOMPARE(peer::runClient(port, {"read hr 10 1"}), QStringList{"ok 42"});
    QCOMPARE(slave.getData(QStringLiteral("p10")), QJsonValue(42));
    QCOMPARE(slave.panelStatus().value(QLatin1String("registerCount")), QJsonValue(4));
}

void tst_modbus_slave::emptyRegisterListListens()
{
    storage_test::log_capture capture;
    const modbus_test::reserved_port reserved;
    const quint16 port = reserved.port();
    QVERIFY(port);
    modbus_tcp_slave slave;
    // Before the first configuration the status already exists: configured is false, and unitId is
    // null instead of a number.
    QCOMPARE(slave.panelStatus().value(QLatin1String("configured")), QJsonValue(false));
    QCOMPARE(slave.panelStatus().value(QLatin1String("unitId")), QJsonValue(QJsonValue::Null));
    // An empty list is a valid configuration and not an error. The server listens, but has no
    // holding registers, so even address 0 is refused, while coil 0 still answers 0.
    slave.setModbusConfig(json(QStringLiteral(R"({"localPort":%PORT%,"registersArray":[]})"), port));
    const QJsonObject status = slave.panelStatus();
    QCOMPARE(status.value(QLatin1String("configured")), QJsonValue(true));
    QCOMPARE(status.value(QLatin1String("listening")), QJsonValue(true));
    QCOMPARE(status.value(QLatin1String("registerCount")), QJsonValue(0));
    QCOMPARE(peer::runClient(port, {"read hr 0 1", "read co 0 1"}), (QStringList{"exception 2", "ok 0"}));
    QCOMPARE(capture.matching(QtDebugMsg, QStringLiteral("dataUnitSize: 0$")).size(), 1);
}

void tst_modbus_slave::listenFailureIsLogged()
{
    storage_test::log_capture capture;
    QTcpServer occupant;
    // Port 0 lets the system pick a free port, and the socket keeps it for the whole test, so the
    // slave's attempt to bind the same one must fail.
    QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
    modbus_tcp_slave slave;
    slave.setModbusConfig(json(QStringLiteral(R"({"localPort":%PORT%,"registersArray":[
        {"regName":"x","regAddress":0,"regMode":"holdingRegisters"}]})"),
                               occupant.serverPort()));
    QVERIFY(!listening(slave));
    QCOMPARE(
        capture.matching(QtDebugMsg, QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[modbus_tcp_slave\\] Error: .+"))
            .size(),
        1);
    // The registers work without a listening socket: scripts can go on setting and reading values
    // when the port is taken.
    slave.setData(QStringLiteral("x"), 3);
    QCOMPARE(slave.getData(QStringLiteral("x")), QJsonValue(3));
}

void tst_modbus_slave::setDataFromAnotherThreadWaitsForTheObjectsThread()
{
    storage_test::log_capture capture;
    const modbus_test::reserved_port reserved;
    const quint16 port = reserved.port();
    QVERIFY(port);
    modbus_tcp_slave slave;
    slave.setModbusConfig(json(QString::fromLatin1(publishedConfig), port));
    // The calls come from a foreign thread while the main thread waits in join() and handles no
    // events. Calls handed over to the object's thread can therefore not run yet, and must not
    // block either, or the join would never return.
    std::thread([&] {
        slave.setData(QStringLiteral("p10"), 8);
        slave.setData(QJsonObject{{QStringLiteral("b14"), true}});
        slave.setModbusConfig(json(QStringLiteral(R"({"localPort":%PORT%,"registersArray":[]})"), port));
        // getData() answers at once from the present table, so it still sees 0 although 8 was set
        // two calls earlier on this same thread.
        QCOMPARE(slave.getData(QStringLiteral("p10")), QJsonValue(0));
    }).join();
    // Still 0 after the join: the calls are waiting for an event loop, and none has run since they
    // were made.
    QCOMPARE(slave.getData(QStringLiteral("p10")), QJsonValue(0));
    QCOMPARE(slave.getData(QStringLiteral("b14")), QJsonValue(false));
    // The retry loop processes events, and that is what finally runs the waiting calls. The last
    // of them installs the empty list, so a count of 0 marks the end of the queue.
    QTRY_COMPARE_WITH_TIMEOUT(slave.panelStatus().value(QLatin1String("registerCount")), QJsonValue(0), 2000);
    // Applied in call order: the values were set before the new configuration reset them.
    QCOMPARE(capture.matching(QtDebugMsg, QStringLiteral("minAddress: 0$")).size(), 1);
}

void tst_modbus_slave::badFramesChangeNothing()
{
    storage_test::log_capture capture;
    const modbus_test::reserved_port reserved;
    const quint16 port = reserved.port();
    QVERIFY(port);
    modbus_tcp_slave slave;
    slave.setModbusConfig(json(QString::fromLatin1(publishedConfig), port));
    // Both values differ from 0, so a frame that clears or overwrites a register would be noticed
    // at the end.
    slave.setData(QStringLiteral("p10"), 11);
    slave.setData(QStringLiteral("f20"), 0.5);

    // `function` says which answer is allowed. 0 marks a frame whose header is itself broken, for
    // which no raw reply is accepted.
    struct bad
    {
        QString frame;
        int function;
    };
    // The counts are one above the protocol's limits of 125 registers or 2000 coils per read and
    // 123 registers per write. The addresses 9, 22 (0x16) and 21 with two registers (0x15) lie
    // just around the block of 10 to 21. The frame for unit 17 would be a valid write to p10 if
    // the unit were ignored.
    QList<bad> frames{
        {frame(255, {0x03, 0x00, 0x0A, 0x00, 0x00}), 0x03},                   // count 0
        {frame(255, {0x03, 0x00, 0x0A, 0x00, 0x7E}), 0x03},                   // 126 registers
        {frame(255, {0x01, 0x00, 0x00, 0x07, 0xD1}), 0x01},                   // 2001 coils
        {frame(255, {0x03, 0xFF, 0xFF, 0x00, 0x02}), 0x03},                   // past the last address
        {frame(255, {0x10, 0x00, 0x0A, 0x00, 0x7C, 0xF8}), 0x10},             // 124 registers, no data
        {frame(255, {0x10, 0x00, 0x0A, 0x00, 0x01, 0x02, 0x00}), 0x10},       // byte count and data disagree
        {frame(255, {0x06, 0x00, 0x09, 0x00, 0x01}), 0x06},                   // below the block
        {frame(255, {0x06, 0x00, 0x16, 0x00, 0x01}), 0x06},                   // above the block
        {frame(255, {0x10, 0x00, 0x15, 0x00, 0x02, 0x04, 0, 1, 0, 1}), 0x10}, // straddles the end
        {frame(255, {0x03}), 0x03},                                           // PDU cut short
        {frame(17, {0x06, 0x00, 0x0A, 0x00, 0x01}), 0x06},                    // another unit
        {QStringLiteral("raw 00 01 00"), 0},                                  // MBAP header cut short
        {QStringLiteral("raw 00 01 00 07 ff ff ff 03 00 0a"), 0}, // wrong protocol id, huge length
    };
    // A fixed seed gives the same frames on each run, so a failure can be repeated.
    QRandomGenerator random(4711);
    // Functions that write are left out of the random part: one of them could happen to be well
    // formed and change a register, which would spoil the final check.
    const QList<int> writes{0x05, 0x06, 0x0F, 0x10, 0x16, 0x17};
    // Fills up the 13 frames above with 27 random ones.
    while (frames.size() < 40) {
        // The upper bound is exclusive, so this gives 1 to 127. The top bit is left clear because
        // it marks exception responses.
        const int function = int(random.bounded(1, 128));
        if (writes.contains(function))
            continue;
        QList<int> pdu{function};
        // Adds zero to five data bytes; the bound is drawn once, before the loop starts.
        for (quint32 i = random.bounded(0, 6); i > 0; --i)
            pdu.append(int(random.bounded(256)));
        // The transaction number is the frame's index in the list, which tells the random frames
        // apart.
        frames.append({frame(255, pdu, int(frames.size())), function});
    }
    QStringList commands;
    for (const bad& item : std::as_const(frames))
        commands.append(item.frame);
    const QStringList answers = peer::runClient(port, commands, 255, 150);
    // Silence is reported as an answer too, so the lists have equal length and can be compared by
    // index below.
    QCOMPARE(answers.size(), frames.size());
    for (qsizetype i = 0; i < frames.size(); ++i) {
        // The failure message shows the frame next to its answer, which is enough to replay that
        // single case.
        QVERIFY2(frames.at(i).function == 0 ? !answers.at(i).startsWith(QLatin1String("raw"))
                                            : exceptionOrSilence(answers.at(i), frames.at(i).function),
                 qPrintable(frames.at(i).frame + QStringLiteral(" -> ") + answers.at(i)));
    }
    // The server has to survive all the frames, with the same values seen from the script side and
    // from the wire. 0.5 is 0x3F000000, so the last word is 0x3F00, which is 16128.
    QVERIFY(listening(slave));
    QCOMPARE(slave.getData(QStringLiteral("p10")), QJsonValue(11));
    QCOMPARE(slave.getData(QStringLiteral("f20")), QJsonValue(0.5));
    QCOMPARE(peer::runClient(port, {"read hr 9 1", "read hr 10 12"}),
             (QStringList{"exception 2", "ok 11 0 0 0 0 0 0 0 0 0 0 16128"}));
}

void tst_modbus_slave::panelStatusBudget()
{
    storage_test::log_capture capture;
    // Forty names of about 500 letters come to roughly 20000 bytes of JSON, more than the status
    // may carry. The letters repeat after 26 registers; the number at the end keeps the names
    // distinct.
    QJsonArray registers;
    for (int i = 0; i < 40; ++i)
        registers.append(
            QJsonObject{{QStringLiteral("regName"), QString(500, QChar(u'a' + i % 26)) + QString::number(i)},
                        {QStringLiteral("regAddress"), i},
                        {QStringLiteral("regMode"), QStringLiteral("holdingRegisters")}});
    const modbus_test::reserved_port reserved;
    modbus_tcp_slave slave;
    slave.setModbusConfig(QJsonObject{{QStringLiteral("localPort"), reserved.port()},
                                      {QStringLiteral("registersArray"), registers}});
    const QJsonObject status = slave.panelStatus();
    // The count covers all 40 registers even though the list of values is cut short, and
    // `truncated` tells the reader about the cut.
    QCOMPARE(status.value(QLatin1String("registerCount")), QJsonValue(40));
    QCOMPARE(status.value(QLatin1String("truncated")), QJsonValue(true));
    const QJsonObject values = status.value(QLatin1String("values")).toObject();
    // One entry takes about 506 bytes, so around 32 fit. The range is wide enough not to depend on
    // the exact number, yet rules out an empty or a complete list.
    QVERIFY(values.size() > 20 && values.size() < 40);
    // The 2 extra bytes are the braces around the object.
    QVERIFY(QJsonDocument(values).toJson(QJsonDocument::Compact).size() <= 16382 + 2);
}

// The QCoreApplication made here supplies the event loop that the TCP server and the calls from
// another thread depend on; no display is needed.
QTEST_GUILESS_MAIN(tst_modbus_slave)
#include "tst_modbus_slave.moc"
