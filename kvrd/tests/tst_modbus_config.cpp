// Checks and normalisation of Modbus register configurations.
#include <kvrd/engine/io/modbus/register_config_validation.h>

#include "storage_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace kvrd::engine::io::modbus;
namespace validation = kvrd::engine::io::modbus::register_config_validation;

namespace {

// Runs the register configuration checks on JSON literals and compares their messages and the
// converted configurations with exact expected results. The data functions hold rows as text; the
// test functions parse them through json() and hand them to the validation functions. A flag in
// the rows picks the side: false is a client, with its entries under "registers", true a server,
// with its entries under "registersArray". errors() only reports and normalized() converts without
// refusing anything, so a converted configuration means something only after an empty error list.
// No connection is opened and no state passes from one test to the next.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The ending belongs to each message, not to the list as a whole, so rows with several messages
// append it to every one of them.
const QString tail = QStringLiteral(" Configuration was not applied.");

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is no test of its
// own: it fills the table for the slot of the same name without the suffix, which then runs once
// per row.
class tst_modbus_config : public QObject
{
    Q_OBJECT

private slots:
    void errors_data();
    void errors();
    void normalized_data();
    void normalized();
    void normalizedLogsEachEntry();
    void valueText_data();
    void valueText();
    void widthAndBase();
};

void tst_modbus_config::errors_data()
{
    // The expected messages are an ordered list, so a row fixes their sequence as well as their
    // text. Findings on mode and type come first, then the one on addressing, then those on
    // addresses, offsets and sizes.
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<bool>("slave");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no register key") << "{}" << false << QStringList{};
    QTest::newRow("server, no register key") << "{}" << true << QStringList{};
    QTest::newRow("client 40001 standard, capital H")
        << R"({"addressing":"standard","registers":[{"regName":"a","regAddress":40001,"regMode":"HoldingRegisters"}]})"
        << false << QStringList{};
    // Without an addressing key the address is absolute, so 40001 is a plain number within 0 to
    // 65535 and not the first holding register.
    QTest::newRow("client 40001 absolute")
        << R"({"registers":[{"regName":"a","regAddress":40001,"regMode":"holdingRegisters"}]})" << false
        << QStringList{};
    QTest::newRow("standard 49999 int16")
        << R"({"addressing":"standard","registers":[{"regName":"a","regAddress":49999,"regMode":"holdingRegisters"}]})"
        << false << QStringList{};
    // An int32 fills two registers, so the last one touched is 49999 + 2 - 1 = 50000, one past the
    // table. As int16, in the row above, the same address fits.
    QTest::newRow("standard 49999 int32")
        << R"({"addressing":"standard","registers":[{"regName":"a","regAddress":49999,"regMode":"holdingRegisters","regType":"int32"}]})"
        << false
        << QStringList{
               "Invalid address range at registers[0], register 'a': address 49999, size 2; expected 40001 "
               "to 49999 in standard addressing." +
               tail};
    QTest::newRow("standard coil 0")
        << R"({"addressing":"standard","registers":[{"regName":"c","regAddress":0,"regMode":"coils"}]})"
        << false
        << QStringList{
               "Invalid address range at registers[0], register 'c': address 0, size 1; expected 1 to 9999 "
               "in standard addressing." +
               tail};
    // The end of the value counts, not just its start: 65535 + 2 - 1 = 65536 is out of range. The
    // size follows regType even for coils.
    QTest::newRow("absolute 65535 int32")
        << R"({"registers":[{"regName":"a","regAddress":65535,"regMode":"coils","regType":"int32"}]})"
        << false
        << QStringList{
               "Invalid address range at registers[0], register 'a': address 65535, size 2; expected 0 to "
               "65535 in absolute addressing." +
               tail};
    QTest::newRow("address 1.5")
        << R"({"registers":[{"regName":"a","regAddress":1.5,"regMode":"coils"}]})" << false
        << QStringList{
               "Invalid regAddress 1.5 at registers[0], register 'a': expected an integer address from 0 to "
               "65535." +
               tail};
    QTest::newRow("address as text")
        << R"({"registers":[{"regName":"a","regAddress":"12","regMode":"coils"}]})" << false
        << QStringList{
               "Invalid regAddress \"12\" at registers[0], register 'a': expected an integer address from 0 "
               "to 65535." +
               tail};
    // Both faults of the entry are reported, not just the first. No range message follows, since
    // there is no address to measure from.
    QTest::newRow("address missing, mode missing")
        << R"({"registers":[{"regName":"a"}]})" << false
        << QStringList{
               "Invalid regMode <missing> at registers[0], register 'a', address <missing>: expected coils, "
               "discreteInputs, inputRegisters or holdingRegisters." +
                   tail,
               "Invalid regAddress <missing> at registers[0], register 'a': expected an integer address "
               "from 0 to 65535." +
                   tail};
    // The server takes mode and type in their exact spelling only; the next row has the same
    // spellings pass for a client.
    QTest::newRow("server lower-case mode, capital type")
        << R"({"registersArray":[{"regName":"s","regAddress":3,"regMode":"holdingregisters","regType":"Int16"}]})"
        << true
        << QStringList{
               "Invalid regMode \"holdingregisters\" at registersArray[0], register 's', address 3: expected "
               "holdingRegisters." +
                   tail,
               "Invalid regType \"Int16\" at registersArray[0], register 's', address/offset 3: expected "
               "int16, int32, float32 or bool." +
                   tail};
    QTest::newRow("client accepts both forms")
        << R"({"registers":[{"regName":"s","regAddress":3,"regMode":"holdingregisters","regType":"Int16"}]})"
        << false << QStringList{};
    // An unrecognised notation leaves no table limits to check against, so neither entry gets a
    // range message. 70000 is refused all the same, because it lies outside 0 to 65535.
    QTest::newRow("capital S addressing suppresses ranges only")
        << R"({"addressing":"Standard","registers":[{"regName":"a","regAddress":0,"regMode":"coils","regType":"word"},{"regName":"b","regAddress":70000,"regMode":"coils"}]})"
        << false
        << QStringList{
               "Invalid regType \"word\" at registers[0], register 'a', address/offset 0: expected int16, "
               "int32, float32 or bool." +
                   tail,
               "Invalid addressing \"Standard\": expected standard or absolute." + tail,
               "Invalid regAddress 70000 at registers[1], register 'b': expected an integer address from 0 "
               "to 65535." +
                   tail};
    // The size of a block is its furthest end, gaps included: b starts at offset 4 and takes two
    // registers, so 4 + 2 = 6 although the members fill only three. From 49995 that reaches 49995
    // + 6 - 1 = 50000, one too far.
    QTest::newRow("multi-block offsets 0 and 4 span 6")
        << R"({"addressing":"standard","registers":[{"regName":"m","regAddress":49995,"regMode":"holdingRegisters","multi":true,"registersArray":[{"regName":"a","regOffset":0},{"regName":"b","regOffset":4,"regType":"float32"}]}]})"
        << false
        << QStringList{
               "Invalid address range at registers[0], register 'm': address 49995, size 6; expected 40001 "
               "to 49999 in standard addressing." +
               tail};
    QTest::newRow("multi-block without members")
        << R"({"registers":[{"regName":"m","regAddress":0,"regMode":"coils","multi":true}]})" << false
        << QStringList{"Invalid multi-block size 0 at registers[0]: expected 1 to 65536 entries." + tail};
    // A faulty member does not stop the check of the others. The valid member y still gives the
    // block a size of 2 + 1 = 3, so no message on the size follows.
    QTest::newRow("multi-block member faults")
        << R"({"registers":[{"regName":"m","regAddress":0,"regMode":"coils","multi":true,"registersArray":[7,{"regName":"x","regOffset":-1,"regType":"double"},{"regName":"y","regOffset":2}]}]})"
        << false
        << QStringList{
               "Invalid registers[0].registersArray[0]: expected a register object." + tail,
               "Invalid regType \"double\" at registers[0].registersArray[1], register 'x', address/offset "
               "-1: expected int16, int32, float32 or bool." +
                   tail,
               "Invalid regOffset -1 at registers[0].registersArray[1], register 'x': expected an integer "
               "from 0 to 65535." +
                   tail};
    QTest::newRow("multi-block member list not an array")
        << R"({"registers":[{"regName":"m","regAddress":0,"regMode":"coils","multi":true,"registersArray":{}}]})"
        << false
        << QStringList{"Invalid registers[0].registersArray: expected an array." + tail,
                       "Invalid multi-block size 0 at registers[0]: expected 1 to 65536 entries." + tail};
    // A server entry counts as a single register even with the multi flag, so the huge regOffset
    // in the inner list raises nothing.
    QTest::newRow("server ignores multi")
        << R"({"registersArray":[{"regName":"s","regAddress":3,"regMode":"holdingRegisters","multi":true,"registersArray":[{"regOffset":9999999}]}]})"
        << true << QStringList{};
    QTest::newRow("registers is a string, bad notation")
        << R"({"addressing":1,"registers":"x"})" << false
        << QStringList{"Invalid registers: expected an array." + tail,
                       "Invalid addressing 1: expected standard or absolute." + tail};
    QTest::newRow("entry not an object")
        << R"({"registersArray":[null]})" << true
        << QStringList{"Invalid registersArray[0]: expected a register object." + tail};
    // An unknown mode has no table to compare with, so 65535 draws no range message although it
    // lies above every standard table.
    QTest::newRow("one entry, three messages")
        << R"({"addressing":"standard","registers":[{"regName":"z","regAddress":65535,"regMode":"Relays","regType":5}]})"
        << false
        << QStringList{
               "Invalid regMode \"Relays\" at registers[0], register 'z', address 65535: expected coils, "
               "discreteInputs, inputRegisters or holdingRegisters." +
                   tail,
               "Invalid regType 5 at registers[0], register 'z', address/offset 65535: expected int16, "
               "int32, "
               "float32 or bool." +
                   tail};
    // QString::arg() also replaces markers found in text that an earlier arg() inserted. With
    // chained calls the name %3%4 would take up values meant for later places in the message.
    QTest::newRow("placeholders in names stay as written")
        << R"({"registers":[{"regName":"%3%4","regAddress":65535,"regMode":"coils","regType":"int32"}]})"
        << false
        << QStringList{
               "Invalid address range at registers[0], register '%3%4': address 65535, size 2; expected 0 to "
               "65535 in absolute addressing." +
               tail};
}

void tst_modbus_config::errors()
{
    QFETCH(QString, configuration);
    QFETCH(bool, slave);
    QFETCH(QStringList, expected);
    const QJsonObject object = json(configuration.toUtf8().constData());
    // json() turns a syntax error into an empty object, in which errors() finds nothing. Without
    // this check a mistyped row that expects no messages would pass unnoticed.
    QVERIFY(!object.isEmpty() || configuration == QLatin1String("{}"));
    QCOMPARE(QStringList(validation::errors(object, slave)), expected);
}

void tst_modbus_config::normalized_data()
{
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<bool>("slave");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no register key") << R"({"host":"h"})" << false << R"({"host":"h","registers":[]})";
    QTest::newRow("standard holding, capital H")
        << R"({"addressing":"standard","registers":[{"regName":"a","regAddress":40001,"regMode":"HoldingRegisters"}]})"
        << false
        << R"({"addressing":"standard","registers":[{"regName":"a","regAddress":0,"regMode":"HoldingRegisters"}]})";
    QTest::newRow("absolute keeps the address")
        << R"({"registers":[{"regName":"a","regAddress":40001,"regMode":"holdingRegisters"}]})" << false
        << R"({"registers":[{"regName":"a","regAddress":40001,"regMode":"holdingRegisters"}]})";
    // Each table has its own base: 1 - 1 = 0, 10005 - 10001 = 4 and 30002 - 30001 = 1. A member's
    // regOffset counts from the address of its block, so taking the base off there too would shift
    // it twice.
    QTest::newRow("standard tables; members untouched")
        << R"({"addressing":"standard","registersArray":[{"regAddress":1,"regMode":"coils"},{"regAddress":10005,"regMode":"discreteInputs"},{"regAddress":30002,"regMode":"inputregisters","multi":true,"registersArray":[{"regOffset":3}]}]})"
        << true
        << R"({"addressing":"standard","registersArray":[{"regAddress":0,"regMode":"coils"},{"regAddress":4,"regMode":"discreteInputs"},{"regAddress":1,"regMode":"inputregisters","multi":true,"registersArray":[{"regOffset":3}]}]})";
    // Pins the result for entries that errors() refuses. An unknown mode has base -1, so 5 - (-1)
    // = 6; a missing address counts as 0, so a coil gets 0 - 1 = -1; the number 3 is read as an
    // empty object and gets 0 - (-1) = 1. No entry is dropped, so list positions stay the same.
    QTest::newRow("unknown mode, missing address, non-object")
        << R"({"addressing":"standard","registers":[{"regAddress":5,"regMode":"x"},{"regMode":"coils"},3]})"
        << false
        << R"({"addressing":"standard","registers":[{"regAddress":6,"regMode":"x"},{"regAddress":-1,"regMode":"coils"},{"regAddress":1}]})";
}

void tst_modbus_config::normalized()
{
    QFETCH(QString, configuration);
    QFETCH(bool, slave);
    QFETCH(QString, expected);
    storage_test::log_capture capture;
    QCOMPARE(validation::normalized(json(configuration.toUtf8().constData()), slave),
             json(expected.toUtf8().constData()));
}

void tst_modbus_config::normalizedLogsEachEntry()
{
    storage_test::log_capture capture;
    validation::normalized(
        json(
            R"({"addressing":"standard","registers":[{"regName":"a","regAddress":40003,"regMode":"holdingRegisters"}]})"),
        false);
    // No regMode is needed for the log line: in absolute addressing no base is taken off, and 7
    // stays 7.
    validation::normalized(json(R"({"registersArray":[{"regName":"b","regAddress":7}]})"), true);
    // One line per entry, from two calls with one entry each. The flag selects the source name in
    // the line, modbus_tcp_master for false and modbus_tcp_slave for true.
    QCOMPARE(capture.all(QtDebugMsg).size(), 2);
    QCOMPARE(
        capture
            .matching(QtDebugMsg,
                      QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[modbus_tcp_master\\]\\[setModbusConfig\\] "
                                     "Register 'a': addressing standard, configured address 40003, "
                                     "protocol address 2\\.$"))
            .size(),
        1);
    QCOMPARE(capture
                 .matching(QtDebugMsg,
                           QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[modbus_tcp_slave\\]\\[setModbusConfig\\] "
                                          "Register 'b': addressing absolute, configured address 7, "
                                          "protocol address 7\\.$"))
                 .size(),
             1);
}

void tst_modbus_config::valueText_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");
    // An absent key and a key holding null must read differently in a message, and text keeps its
    // JSON quotes and escapes so that "12" cannot be taken for the number 12.
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "<missing>";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "null";
    QTest::newRow("fraction") << QJsonValue(1.5) << "1.5";
    QTest::newRow("integer") << QJsonValue(40001) << "40001";
    QTest::newRow("text with escapes") << QJsonValue(QStringLiteral("a\"b")) << R"("a\"b")";
    QTest::newRow("bool") << QJsonValue(false) << "false";
    QTest::newRow("array") << QJsonValue(QJsonArray{1, QStringLiteral("x")}) << R"([1,"x"])";
    QTest::newRow("object") << QJsonValue(QJsonObject{{QStringLiteral("k"), true}}) << R"({"k":true})";
}

void tst_modbus_config::valueText()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    QCOMPARE(validation::valueText(value), expected);
}

void tst_modbus_config::widthAndBase()
{
    // The width falls back to one register when regType is absent or is not text, as with the 7
    // below. Float32 with a capital counts as two, in line with the client's tolerance for case.
    QCOMPARE(validation::width(json(R"({})")), 1);
    QCOMPARE(validation::width(json(R"({"regType":"Float32"})")), 2);
    QCOMPARE(validation::width(json(R"({"regType":"int32"})")), 2);
    QCOMPARE(validation::width(json(R"({"regType":"bool"})")), 1);
    QCOMPARE(validation::width(json(R"({"regType":7})")), 1);
    QCOMPARE(validation::base(QStringLiteral("Coils")), 1);
    QCOMPARE(validation::base(QStringLiteral("discreteInputs")), 10001);
    QCOMPARE(validation::base(QStringLiteral("INPUTREGISTERS")), 30001);
    QCOMPARE(validation::base(QStringLiteral("holdingRegisters")), 40001);
    // An unknown mode yields -1, not 0 or an error, so a caller has to test for it before
    // subtracting.
    QCOMPARE(validation::base(QStringLiteral("relays")), -1);
}

// Starts the tests under QCoreApplication, so no display is needed. The moc include after it is
// required because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(tst_modbus_config)
#include "tst_modbus_config.moc"
