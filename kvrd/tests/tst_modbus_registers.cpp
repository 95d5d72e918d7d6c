// Register values: word packing for the client's data unit, client replies and the
// server's table, multi-blocks and the exception texts.
#include <kvrd/engine/io/modbus/modbus_exception_text.h>
#include <kvrd/engine/io/modbus/register_base.h>
#include <kvrd/engine/io/modbus/register_item.h>

#include "storage_test_support.h"

#include <QJsonDocument>
#include <QModbusReply>
#include <QModbusTcpServer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace kvrd::engine::io::modbus;

// Makes the enum a metatype, so that QTest can carry it through a data column to QFETCH. It has to
// stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(kvrd::engine::io::modbus::ModBusTypes)

namespace {

// Text that does not parse gives an empty object and no error, so a typo in a test's JSON shows up
// later as default register settings.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A finished client reply carrying the given words from `start`.
std::unique_ptr<QModbusReply> replyWith(int start, const QList<quint16>& words)
{
    // The reply has to be of type Common, because result() of a raw reply gives an invalid unit
    // and the words would never reach the register under test.
    auto reply = std::make_unique<QModbusReply>(QModbusReply::Common, 1);
    reply->setResult(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, start, words));
    reply->setFinished(true);
    return reply;
}

// A server (not listening) whose holding registers are `count` words from `start`.
std::unique_ptr<QModbusTcpServer> serverWith(int start, int count)
{
    // Nothing is connected or bound here. The map alone decides which addresses exist: a write
    // outside `start` to `start + count - 1` is refused by the server, and serverItemWrites()
    // relies on that.
    auto server = std::make_unique<QModbusTcpServer>();
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters,
               QModbusDataUnit(QModbusDataUnit::HoldingRegisters, start, QList<quint16>(count, 0)));
    server->setMap(map);
    return server;
}

// Reads the table through the server itself and not through a register_item, so a packing error
// cannot cancel itself out on the way back. The unit starts with zeros and server.data() fills it
// in place; callers stay inside the mapped range, since a refused read would leave those zeros.
QList<quint16> tableWords(QModbusServer& server, int start, int count)
{
    QModbusDataUnit unit(QModbusDataUnit::HoldingRegisters, start, quint16(count));
    server.data(&unit);
    return unit.values();
}

} // namespace

// packing() and exceptionTexts() run once per row of the slot with the same name plus `_data`. The
// other slots run once and build their own registers and servers, so no state passes from one test
// to the next.
class tst_modbus_registers : public QObject
{
    Q_OBJECT

private slots:
    void packing_data();
    void packing();
    void typeAndModeTexts();
    void multiBlockReadsAndWrites();
    void singleRegisterDefaults();
    void serverItemWrites();
    void exceptionTexts_data();
    void exceptionTexts();
};

// `words` is the expected wire image, lowest address first. The read-back value has two columns
// because a client reply and the server's table treat the sign of an int32 differently.
void tst_modbus_registers::packing_data()
{
    QTest::addColumn<ModBusTypes>("type");
    QTest::addColumn<QJsonValue>("written");
    QTest::addColumn<QList<quint16>>("words");
    QTest::addColumn<QVariant>("fromReply");
    QTest::addColumn<QVariant>("fromServer");

    // An int16 is read back unsigned on both paths: -1 is stored as 0xFFFF and comes back as
    // 65535.
    QTest::newRow("int16 -1") << ModBusTypes::int16 << QJsonValue(-1) << QList<quint16>{0xFFFF}
                              << QVariant(65535) << QVariant(65535);
    // 70000 - 65536 = 4464: the value wraps and is not clamped to 65535.
    QTest::newRow("int16 keeps the low 16 bits") << ModBusTypes::int16 << QJsonValue(70000)
                                                 << QList<quint16>{4464} << QVariant(4464) << QVariant(4464);
    QTest::newRow("int16 from numeric text") << ModBusTypes::int16 << QJsonValue(QStringLiteral("12"))
                                             << QList<quint16>{12} << QVariant(12) << QVariant(12);
    // Fractions are rounded and not cut off; truncation would give 5 here.
    QTest::newRow("int16 from a fraction")
        << ModBusTypes::int16 << QJsonValue(5.7) << QList<quint16>{6} << QVariant(6) << QVariant(6);
    QTest::newRow("bool true") << ModBusTypes::boolean << QJsonValue(true) << QList<quint16>{1}
                               << QVariant(true) << QVariant(true);
    QTest::newRow("bool false") << ModBusTypes::boolean << QJsonValue(false) << QList<quint16>{0}
                                << QVariant(false) << QVariant(false);
    // Both words are 0xFFFF either way. The reply path reads them as signed and gives -1, the
    // server path as unsigned and gives 4294967295.
    QTest::newRow("int32 -1 signed in replies, unsigned in the table")
        << ModBusTypes::int32 << QJsonValue(-1) << QList<quint16>{0xFFFF, 0xFFFF} << QVariant(-1)
        << QVariant(4294967295u);
    // The two halves differ, so swapped words would show: 0x5678 goes to the lower address and
    // 0x1234 to the next one.
    QTest::newRow("int32 low word first")
        << ModBusTypes::int32 << QJsonValue(0x12345678) << QList<quint16>{0x5678, 0x1234}
        << QVariant(0x12345678) << QVariant(0x12345678u);
    // 1.0f has the bit pattern 0x3F800000, so the low word is 0 and the high word 0x3F80. Floats
    // use the same word order as int32.
    QTest::newRow("float32 1.0") << ModBusTypes::float32 << QJsonValue(1.0) << QList<quint16>{0x0000, 0x3F80}
                                 << QVariant(1.0f) << QVariant(1.0f);
    // -2.5f is 0xC0200000; the sign bit travels in the second word.
    QTest::newRow("float32 -2.5") << ModBusTypes::float32 << QJsonValue(-2.5)
                                  << QList<quint16>{0x0000, 0xC020} << QVariant(-2.5f) << QVariant(-2.5f);
}

void tst_modbus_registers::packing()
{
    QFETCH(ModBusTypes, type);
    QFETCH(QJsonValue, written);
    QFETCH(QList<quint16>, words);
    QFETCH(QVariant, fromReply);
    QFETCH(QVariant, fromServer);

    // Into a client data unit, at an offset inside a longer block.
    QModbusDataUnit unit(QModbusDataUnit::HoldingRegisters, 20, QList<quint16>(4, 0xAAAA));
    // On the client side the first argument is an offset into the data unit and not a Modbus
    // address: offset 1 in a unit that starts at 20 is register 21. No server is involved, hence
    // the null pointer.
    register_item client(1, type, nullptr);
    client.setValue(QVariant::fromValue(written), &unit);
    QCOMPARE(unit.values().mid(1, words.size()), words);
    // The 0xAAAA filler before the item must survive. An item that ignored its offset would
    // overwrite it.
    QCOMPARE(unit.value(0), quint16(0xAAAA));

    // From a client reply.
    auto reply = replyWith(20, QList<quint16>{0} + words);
    // The reply has one leading zero word, so the packed words again lie at offset 1, where this
    // item looks for them.
    client.setValue(reply.get());
    QCOMPARE(client.getValue(), fromReply);
    // The JSON form is compared as well, because that is what scripts see. It also keeps -1 and
    // 4294967295 apart, whatever conversion QVariant applies when it compares an int with an
    // unsigned value.
    QCOMPARE(client.getValue().toJsonValue(), fromReply.toJsonValue());

    // Into and out of the server's holding registers.
    auto server = serverWith(100, 2);
    // On the server side the first argument is the absolute address, 100, which is also where the
    // map starts. Two words are enough for the widest types, int32 and float32.
    register_item published(100, type, server.get());
    published.setValue(QVariant::fromValue(written), server.get());
    QCOMPARE(tableWords(*server, 100, int(words.size())), words);
    QCOMPARE(published.getValue(), fromServer);
}

// The text lookups are case-sensitive and report no error: an unknown or empty type becomes int16
// and an unknown mode becomes HoldingRegisters. "Int32" and "Coils" with a capital letter
// therefore end in the fallback.
void tst_modbus_registers::typeAndModeTexts()
{
    QCOMPARE(register_item::getTypeFromString(QStringLiteral("int32")), ModBusTypes::int32);
    QCOMPARE(register_item::getTypeFromString(QStringLiteral("float32")), ModBusTypes::float32);
    QCOMPARE(register_item::getTypeFromString(QStringLiteral("bool")), ModBusTypes::boolean);
    QCOMPARE(register_item::getTypeFromString(QStringLiteral("Int32")), ModBusTypes::int16);
    QCOMPARE(register_item::getTypeFromString(QString()), ModBusTypes::int16);
    QCOMPARE(register_item::getModeFromString(QStringLiteral("coils")), QModbusDataUnit::Coils);
    QCOMPARE(register_item::getModeFromString(QStringLiteral("discreteinputs")),
             QModbusDataUnit::DiscreteInputs);
    QCOMPARE(register_item::getModeFromString(QStringLiteral("inputregisters")),
             QModbusDataUnit::InputRegisters);
    QCOMPARE(register_item::getModeFromString(QStringLiteral("Coils")), QModbusDataUnit::HoldingRegisters);

    storage_test::log_capture capture;
    // The same spelling "Coils" does select coils when it comes from a configuration, so
    // register_base does not hand the text to the lookup unchanged. The log line checked in
    // singleRegisterDefaults() shows the mode in lower case.
    const register_base coils(json(R"({"regName":"c","regAddress":3,"regMode":"Coils"})"));
    QCOMPARE(coils.getTable(), QModbusDataUnit::Coils);
}

void tst_modbus_registers::multiBlockReadsAndWrites()
{
    // Created before the register, because the lines checked below are logged while the register
    // is being constructed.
    storage_test::log_capture capture;
    register_base block(json(R"({"regName":"blk","regAddress":10,"regMode":"holdingRegisters","multi":true,
        "polling":true,"registersArray":[{"regName":"a","regOffset":0},{"regName":"b","regOffset":4,"regType":"float32"}]})"));
    QCOMPARE(block.getDataUnit()->startAddress(), 10);
    // The block reaches to the end of its furthest item: float32 `b` at offset 4 takes words 4 and
    // 5, which makes 6. Words 1 to 3 belong to no item but are still part of the unit.
    QCOMPARE(block.getDataUnit()->valueCount(), 6);
    QCOMPARE(block.getDataUnit()->registerType(), QModbusDataUnit::HoldingRegisters);
    QCOMPARE(block.getValue(), QJsonValue(json(R"({"a":0,"b":0})")));
    QCOMPARE(
        capture
            .matching(QtDebugMsg, QStringLiteral("\\[modbus_tcp_master\\]\\[register_base\\] \"New multi "
                                                 "register:\" \"blk\" \"subName:\" \"b\" 4 \"float32\"$"))
            .size(),
        1);

    // Word 0 is `a`; words 4 and 5 hold 0x3F800000, which is 1.0 for `b`.
    auto full = replyWith(10, {1, 0, 0, 0, 0x0000, 0x3F80});
    block.setValue(full.get());
    QCOMPARE(block.getValue(), QJsonValue(json(R"({"a":1,"b":1.0})")));
    // A reply that ends before `b` makes it read 0. The 1.0 from the previous reply is not kept.
    auto shorter = replyWith(10, {7});
    block.setValue(shorter.get());
    QCOMPARE(block.getValue(), QJsonValue(json(R"({"a":7,"b":0})")));

    // Writes add up in the data unit: the second call does not name `b`, and its 2.5 (0x40200000,
    // words 0 and 0x4020) stays. The unknown name `zz` is logged and does not stop `a` from being
    // written.
    block.setValue(QJsonValue(json(R"({"b":2.5})")));
    block.setValue(QJsonValue(json(R"({"a":5,"zz":1})")));
    QCOMPARE(block.getDataUnit()->values(), (QList<quint16>{5, 0, 0, 0, 0x0000, 0x4020}));
    QCOMPARE(block.getValue(), QJsonValue(json(R"({"a":5,"b":2.5})")));
    QCOMPARE(capture.matching(QtDebugMsg, QStringLiteral("\"Unknown register:\" \"zz\"$")).size(), 1);

    // A multi-block takes values by item name, so a number, an array or null has nothing to assign
    // and must leave the unit as it was.
    for (const QJsonValue& notAnObject : {QJsonValue(3), QJsonValue(QJsonArray{1, 2}), QJsonValue()})
        block.setValue(notAnObject);
    QCOMPARE(block.getDataUnit()->values(), (QList<quint16>{5, 0, 0, 0, 0x0000, 0x4020}));
}

void tst_modbus_registers::singleRegisterDefaults()
{
    storage_test::log_capture capture;
    // Neither regType nor polling is given, which means a one-word register that is not polled.
    // The log line prints the missing type as an empty string.
    register_base single(json(R"({"regName":"s","regAddress":40,"regMode":"inputRegisters"})"));
    QCOMPARE(single.getTable(), QModbusDataUnit::InputRegisters);
    QVERIFY(!single.isPolling());
    QCOMPARE(single.getDataUnit()->valueCount(), 1);
    QCOMPARE(single.getValue(), QJsonValue(0));
    QCOMPARE(capture
                 .matching(QtDebugMsg, QStringLiteral("\"New single register:\" \"s\" \"address:\" 40 \"\" "
                                                      "\"inputregisters\" \"polling:\" false$"))
                 .size(),
             1);

    // A value equal to the last read still goes into the data unit.
    register_base polled(
        json(R"({"regName":"p","regAddress":0,"regMode":"holdingRegisters","polling":true})"));
    // Makes 7 the last value read, the value that is written again below.
    auto reply = replyWith(0, {7});
    polled.setValue(reply.get());
    // Clears the word by hand. Without this step a skipped write could go unnoticed, because the
    // unit might already hold 7.
    polled.getDataUnit()->setValue(0, 0);
    polled.setValue(QJsonValue(7));
    QCOMPARE(polled.getDataUnit()->value(0), quint16(7));
    QCOMPARE(polled.getValue(), QJsonValue(7));
}

void tst_modbus_registers::serverItemWrites()
{
    storage_test::log_capture capture;
    auto server = serverWith(10, 3);
    // QModbusServer emits dataWritten when a stored word really changes, so the spy counts changes
    // of the table and not calls of setValue().
    QSignalSpy written(server.get(), &QModbusServer::dataWritten);
    register_item item(10, ModBusTypes::int16, server.get());
    item.setValue(QVariant::fromValue(QJsonValue(5)), server.get());
    // 5 and 5.0 are the same JSON number, so the second write adds no signal.
    item.setValue(QVariant::fromValue(QJsonValue(5.0)), server.get());
    QCOMPARE(written.size(), 1);
    QCOMPARE(item.getValue(), QVariant(5));

    // An outside client changed the word: the same script value is written again.
    server->setData(QModbusDataUnit::HoldingRegisters, 10, 9);
    item.setValue(QVariant::fromValue(QJsonValue(5)), server.get());
    QCOMPARE(item.getValue(), QVariant(5));

    // The first write of 0 leaves a zero table alone.
    register_item zero(11, ModBusTypes::int16, server.get());
    // Drops the signals of the earlier writes, so that the count below belongs to `zero` alone.
    written.clear();
    zero.setValue(QVariant::fromValue(QJsonValue(0)), server.get());
    QCOMPARE(written.size(), 0);

    // Outside the map: refused and logged; the high word of a refused int32 is not tried.
    register_item outside(12, ModBusTypes::int32, server.get());
    // The map ends at address 12, so this int32 fits halfway: the low word of 0x10002, which is 2,
    // is stored at 12, and the high word, 1, is refused at 13. The log still names the item's
    // address, 12.
    outside.setValue(QVariant(0x10002), server.get());
    QCOMPARE(tableWords(*server, 12, 1), QList<quint16>{2});
    // Here the low word is refused already. The item logs one line, for 40, which together with
    // the one for 12 makes the two expected below.
    register_item beyond(40, ModBusTypes::int32, server.get());
    beyond.setValue(QVariant(1), server.get());
    QCOMPARE(
        capture
            .matching(QtDebugMsg, QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[register_item\\] \"Error writing "
                                                 "register at offset:\" (12|40)$"))
            .size(),
        2);
    // An item with no backing registers reads as unsigned 0, not as an invalid value.
    QCOMPARE(beyond.getValue(), QVariant(0u));
}

// Codes 9 and 12 have no text of their own and check the fallback, on either side of the two
// gateway codes. 255 lies far outside the run of small codes and has its own text, so it must not
// end in that fallback.
void tst_modbus_registers::exceptionTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "Illegal function: requested operation is not supported";
    QTest::newRow("2") << 2 << "Illegal data address: register address or range is not available";
    QTest::newRow("3") << 3 << "Illegal data value: request contains an invalid value";
    QTest::newRow("4") << 4 << "Server device failure: device could not execute the request";
    QTest::newRow("5") << 5 << "Acknowledge: request accepted, processing requires more time";
    QTest::newRow("6") << 6 << "Server device busy: retry later";
    QTest::newRow("7") << 7 << "Negative acknowledge: programming request could not be completed";
    QTest::newRow("8") << 8 << "Memory parity error: device memory consistency check failed";
    QTest::newRow("9") << 9 << "Unknown Modbus exception";
    QTest::newRow("10") << 10 << "Gateway path unavailable: gateway could not route the request";
    QTest::newRow("11") << 11 << "Gateway target device failed to respond";
    QTest::newRow("12") << 12 << "Unknown Modbus exception";
    QTest::newRow("255") << 255 << "Extended exception: consult device diagnostics";
}

void tst_modbus_registers::exceptionTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // The cast also lets through numbers that have no enumerator in QModbusPdu, such as 9, just as
    // a device could send them.
    QCOMPARE(modbus_exception_text::description(QModbusPdu::ExceptionCode(code)), text);
}

// Creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_modbus_registers)
#include "tst_modbus_registers.moc"
