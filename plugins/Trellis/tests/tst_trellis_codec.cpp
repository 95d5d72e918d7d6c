// The module register table and the codec between JSON values and register
// bytes.
#include "trellis_module_fields.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>

using namespace trellis;

Q_DECLARE_METATYPE(QJsonValue)

class tst_trellis_codec : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first and then calls its partner once for each row.
    // paths() has no such partner and runs once.
    void table_data();
    void table();
    void paths();
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void canonical_form_data();
    void canonical_form();
    void valid_values_data();
    void valid_values();
};

namespace {

// Takes ints so that values such as 0xff can be written without a cast, and keeps zero bytes, at
// which a plain C string would end.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// Starts from the bit pattern instead of a float, so that NaN patterns can be given exactly. The
// low byte goes first: 0x3f800000 becomes 00 00 80 3f.
QByteArray floatBytes(quint32 pattern)
{
    return bytes(
        {int(pattern & 0xff), int((pattern >> 8) & 0xff), int((pattern >> 16) & 0xff), int(pattern >> 24)});
}

} // namespace

// Every row: register, encoding, register size and the descriptor's wire text.
void tst_trellis_codec::table_data()
{
    // The rows below must stream their values in the order and with the types of these columns.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("wire");

    const struct
    {
        const char* path;
        int reg;
        int size;
        const char* wire;
    } rows[] = {{"dac.enabled", 405, 1, "uint8"},
                {"dac.stayOnDisconnect", 406, 1, "uint8"},
                {"dac.mode", 402, 1, "uint8"},
                {"dac.amplitudeMv", 403, 4, "int32-le"},
                {"dac.frequencyHz", 404, 4, "int32-le"},
                {"dac.highPassHz", 400, 4, "int32-le"},
                {"dac.lowPassHz", 401, 4, "int32-le"},
                {"tremo.valueType", 502, 1, "uint8"},
                {"tremo.rangePeak", 518, 1, "uint8"},
                {"tremo.rangeRms", 519, 1, "uint8"},
                {"tremo.rangeP2p", 520, 1, "uint8"},
                {"tremo.rangeGap", 521, 1, "uint8"},
                {"tremo.rangeDis", 522, 1, "uint8"},
                {"tremo.restoreMode", 503, 1, "uint8"},
                {"tremo.overTime", 515, 2, "uint16-le"},
                {"tremo.startPause", 516, 1, "uint8"},
                {"tremo.highPass", 504, 4, "float32-le"},
                {"tremo.lowPass", 505, 4, "float32-le"},
                {"tremo.relay1Limit", 506, 4, "float32-le"},
                {"tremo.relay2Limit", 507, 4, "float32-le"},
                {"tremo.relay3Limit", 508, 4, "float32-le"},
                {"tremo.relay1Default", 510, 1, "uint8"},
                {"tremo.relay2Default", 511, 1, "uint8"},
                {"tremo.relay3Default", 512, 1, "uint8"},
                {"tremo.relayOkOutput", 514, 1, "uint8"},
                {"tremo.filter50", 523, 1, "uint8"},
                {"tremo.medianValue", 524, 1, "uint8"},
                {"tremo.sensitivity", 525, 4, "float32-le"},
                {"tremo.tachoLabels", 526, 2, "uint16-le"}};
    // A field added to the table without a row here stops the build.
    static_assert(std::size(rows) == fieldCount);
    int index = 0;
    for (const auto& row : rows) {
        // The table order is the reading order.
        QCOMPARE(pathOf(fields[size_t(index++)]), QLatin1String(row.path));
        QTest::newRow(row.path) << row.path << row.reg << row.size << row.wire;
    }
}

void tst_trellis_codec::table()
{
    QFETCH(QString, path);
    QFETCH(int, reg);
    QFETCH(int, size);
    QFETCH(QString, wire);

    const Field* f = findField(path);
    QVERIFY(f);
    QCOMPARE(int(f->reg), reg);
    QCOMPARE(registerSize(f->wireType), size);
    QCOMPARE(wireTypeText(f->wireType), wire);
    // Bool fields need a JSON bool; the others are encoded at their maximum, so the size is
    // checked with the widest value allowed. The namespace is written out because the test class
    // has its own encode(), which would hide the function.
    QCOMPARE(
        trellis::encode(*f, f->wireType == WireType::Bool ? QJsonValue(true) : QJsonValue(f->max)).size(),
        size);
    // The choice lists match the ranges.
    const QJsonArray choices = fieldItems(*f, 0xffffffffu);
    // A field without choices gives an empty list and is passed over. Otherwise there must be one
    // item for each whole number from min to max, both included: a range of 0 to 2 needs three.
    if (!choices.isEmpty())
        QCOMPARE(choices.size(), int(f->max - f->min) + 1);
}

void tst_trellis_codec::paths()
{
    QSet<int> registers;
    for (const Field& f : fields)
        registers.insert(f.reg);
    // A set drops duplicates, so equal sizes prove that no two fields share a register.
    QCOMPARE(registers.size(), fieldCount);
    // 509 is the gap between tremo.relay3Limit at 508 and tremo.relay1Default at 510.
    QVERIFY(!registers.contains(509));

    // The lookup respects case and knows whole paths only; the name of a group is not a field.
    QCOMPARE(findField("dac.Mode"), nullptr);
    QCOMPARE(findField("dac"), nullptr);
    // The result points into the table itself. Index 7 follows the seven dac rows, so the order of
    // the table matters here.
    QCOMPARE(findField("tremo.valueType"), &fields[7]);

    // Starts with a number where a group belongs. Inserting dac.mode has to replace it with an
    // object, while the second tremo value must join the first and not overwrite it.
    QJsonObject values{{"dac", 1}};
    insertValue(values, "tremo.valueType", 3);
    insertValue(values, "dac.mode", 1);
    insertValue(values, "tremo.rangeRms", 2);
    QCOMPARE(values, (QJsonObject{{"dac", QJsonObject{{"mode", 1}}},
                                  {"tremo", QJsonObject{{"valueType", 3}, {"rangeRms", 2}}}}));
    QCOMPARE(nestedValue(values, "tremo.rangeRms"), QJsonValue(2));
    // A missing member, a missing group and a group that is no object all read as undefined.
    QVERIFY(nestedValue(values, "tremo.rangePeak").isUndefined());
    QVERIFY(nestedValue(values, "relay.x").isUndefined());
    QVERIFY(nestedValue(QJsonObject{{"dac", 5}}, "dac.mode").isUndefined());
    // A path without a dot names a member of the top level.
    insertValue(values, "plain", true);
    QCOMPARE(nestedValue(values, "plain"), QJsonValue(true));
}

void tst_trellis_codec::encode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QByteArray>("expected");

    // 5000 is 0x1388, stored low byte first as 88 13 00 00.
    QTest::newRow("amplitude 5000") << "dac.amplitudeMv" << QJsonValue(5000) << bytes({0x88, 0x13, 0, 0});
    // Frequencies are stored in tenths: 12.34 becomes 123.4, is rounded to 123 and written as
    // 0x7b.
    QTest::newRow("frequency 12.34") << "dac.frequencyHz" << QJsonValue(12.34) << bytes({0x7b, 0, 0, 0});
    QTest::newRow("frequency 100000")
        << "dac.frequencyHz" << QJsonValue(100000) << bytes({0x40, 0x42, 0x0f, 0});
    // 0.25 is 2.5 tenths. Halves round away from zero, which gives 3; rounding halves to even
    // would give 2.
    QTest::newRow("frequency 0.25 rounds up") << "dac.frequencyHz" << QJsonValue(0.25) << bytes({3, 0, 0, 0});
    QTest::newRow("frequency 12.35 rounds up")
        << "dac.frequencyHz" << QJsonValue(12.35) << bytes({0x7c, 0, 0, 0});
    QTest::newRow("frequency 0.24 rounds down")
        << "dac.frequencyHz" << QJsonValue(0.24) << bytes({2, 0, 0, 0});
    // -2.5 becomes -3, which is fffffffd in two's complement. validValue refuses both negative and
    // fractional amplitudes, so encode does no such check itself and callers must validate first.
    QTest::newRow("amplitude -2.5 away from zero")
        << "dac.amplitudeMv" << QJsonValue(-2.5) << bytes({0xfd, 0xff, 0xff, 0xff});
    QTest::newRow("amplitude 2.5 away from zero")
        << "dac.amplitudeMv" << QJsonValue(2.5) << bytes({3, 0, 0, 0});
    QTest::newRow("bool true") << "dac.enabled" << QJsonValue(true) << bytes({1});
    QTest::newRow("bool false") << "tremo.filter50" << QJsonValue(false) << bytes({0});
    QTest::newRow("uint8") << "tremo.medianValue" << QJsonValue(100) << bytes({100});
    QTest::newRow("uint16 low byte first") << "tremo.tachoLabels" << QJsonValue(65535) << bytes({0xff, 0xff});
    QTest::newRow("uint16 5000") << "tremo.overTime" << QJsonValue(5000) << bytes({0x88, 0x13});
    // Floats are written as IEEE 754 single precision, low byte first like the integers.
    QTest::newRow("float 1.0") << "tremo.highPass" << QJsonValue(1.0) << floatBytes(0x3f800000);
    QTest::newRow("float 10000") << "tremo.lowPass" << QJsonValue(10000) << floatBytes(0x461c4000);
    // 0.1 has no exact binary form; 0x3dcccccd is the nearest single, so the stored value differs
    // slightly from the JSON one.
    QTest::newRow("float 0.1 to single") << "tremo.sensitivity" << QJsonValue(0.1) << floatBytes(0x3dcccccd);
}

void tst_trellis_codec::encode()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(QByteArray, expected);

    const Field* f = findField(path);
    QVERIFY(f);
    // Compared as hex text so that a failure prints readable bytes.
    QCOMPARE(trellis::encode(*f, value).toHex(' '), expected.toHex(' '));
}

void tst_trellis_codec::decode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QJsonValue>("expected");

    // Undefined is decode's answer to bytes it refuses. It can't be mistaken for a register value,
    // as false or 0 could.
    const QJsonValue undefined(QJsonValue::Undefined);
    QTest::newRow("amplitude 5000") << "dac.amplitudeMv" << bytes({0x88, 0x13, 0, 0}) << QJsonValue(5000);
    QTest::newRow("frequency 123 is 12.3") << "dac.frequencyHz" << bytes({0x7b, 0, 0, 0}) << QJsonValue(12.3);
    // A set bit 31 is refused instead of being read as negative, although encode would write such
    // bytes for a negative number. The largest accepted pattern is 7fffffff.
    QTest::newRow("int32 bit 31") << "dac.amplitudeMv" << bytes({0xff, 0xff, 0xff, 0xff}) << undefined;
    QTest::newRow("int32 only bit 31") << "dac.frequencyHz" << bytes({0, 0, 0, 0x80}) << undefined;
    QTest::newRow("int32 largest") << "dac.amplitudeMv" << bytes({0xff, 0xff, 0xff, 0x7f})
                                   << QJsonValue(2147483647);
    // The length has to match the register exactly: too few and too many bytes are both refused,
    // with no padding and no cutting.
    QTest::newRow("three bytes for int32") << "dac.amplitudeMv" << bytes({0x88, 0x13, 0}) << undefined;
    QTest::newRow("three bytes for float") << "tremo.highPass" << bytes({0, 0, 0x80}) << undefined;
    QTest::newRow("five bytes for float") << "tremo.highPass" << bytes({0, 0, 0x80, 0x3f, 0}) << undefined;
    QTest::newRow("one byte for uint16") << "tremo.overTime" << bytes({1}) << undefined;
    QTest::newRow("two bytes for uint8") << "tremo.medianValue" << bytes({1, 0}) << undefined;
    QTest::newRow("no bytes for bool") << "dac.enabled" << QByteArray() << undefined;
    QTest::newRow("bool 00") << "dac.enabled" << bytes({0}) << QJsonValue(false);
    QTest::newRow("bool 01") << "dac.enabled" << bytes({1}) << QJsonValue(true);
    // Only 00 and 01 are a bool. Another byte is refused and not taken as true.
    QTest::newRow("bool 02") << "dac.enabled" << bytes({2}) << undefined;
    QTest::newRow("bool ff") << "tremo.filter50" << bytes({0xff}) << undefined;
    // The same byte ff that a bool refuses is an ordinary 255 in a numeric register; decode leaves
    // the judgement of the range to validValue.
    QTest::newRow("uint8 255 out of range") << "tremo.medianValue" << bytes({0xff}) << QJsonValue(255);
    QTest::newRow("uint16") << "tremo.tachoLabels" << bytes({0x34, 0x12}) << QJsonValue(0x1234);
    QTest::newRow("float 1.0") << "tremo.highPass" << floatBytes(0x3f800000) << QJsonValue(1.0);
    // -0.0 equals 0.0 in a comparison, so this row shows that the pattern is accepted, not that
    // its sign survives.
    QTest::newRow("float negative zero") << "tremo.highPass" << floatBytes(0x80000000) << QJsonValue(-0.0);
    // NaN and infinity have all exponent bits set. JSON has no form for them, so they must not
    // reach a document.
    QTest::newRow("float quiet NaN") << "tremo.highPass" << floatBytes(0x7fc00000) << undefined;
    QTest::newRow("float signalling NaN") << "tremo.relay1Limit" << floatBytes(0x7f800001) << undefined;
    QTest::newRow("float negative NaN") << "tremo.sensitivity" << floatBytes(0xffc00000) << undefined;
    QTest::newRow("float infinity") << "tremo.lowPass" << floatBytes(0x7f800000) << undefined;
    QTest::newRow("float minus infinity") << "tremo.lowPass" << floatBytes(0xff800000) << undefined;
    // 7f7fffff is the largest finite single, one step below the pattern of infinity.
    QTest::newRow("float largest") << "tremo.lowPass" << floatBytes(0x7f7fffff)
                                   << QJsonValue(double(std::numeric_limits<float>::max()));
}

void tst_trellis_codec::decode()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, input);
    QFETCH(QJsonValue, expected);

    const Field* f = findField(path);
    QVERIFY(f);
    const QJsonValue value = trellis::decode(*f, input);
    // Comparing the types first makes a wrongly refused or wrongly accepted input show up as a
    // difference of type.
    QCOMPARE(value.type(), expected.type());
    QCOMPARE(value, expected);
}

// decode(encode(v)) against the value rounded by hand.
void tst_trellis_codec::canonical_form_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QJsonValue>("canonical");

    // 12.34 is written as 123 tenths and comes back as 12.3.
    QTest::newRow("frequency to a tenth") << "dac.frequencyHz" << QJsonValue(12.34) << QJsonValue(12.3);
    // 0.45 is 4.5 tenths, rounds to 5 and comes back as 0.5.
    QTest::newRow("frequency half up") << "dac.frequencyHz" << QJsonValue(0.45) << QJsonValue(0.5);
    QTest::newRow("frequency lowest") << "dac.frequencyHz" << QJsonValue(0.1) << QJsonValue(0.1);
    QTest::newRow("high pass highest") << "dac.highPassHz" << QJsonValue(100000) << QJsonValue(100000);
    QTest::newRow("amplitude whole") << "dac.amplitudeMv" << QJsonValue(2500) << QJsonValue(2500);
    // The expected value is the single nearest to 0.1 widened to double, which is not equal to the
    // double 0.1. By contrast, 12.5 in the next row has an exact single form.
    QTest::newRow("float to single") << "tremo.sensitivity" << QJsonValue(0.1) << QJsonValue(double(0.1f));
    QTest::newRow("float exact") << "tremo.relay2Limit" << QJsonValue(12.5) << QJsonValue(12.5);
    QTest::newRow("bool") << "tremo.filter50" << QJsonValue(true) << QJsonValue(true);
    QTest::newRow("uint16") << "tremo.overTime" << QJsonValue(4321) << QJsonValue(4321);
}

void tst_trellis_codec::canonical_form()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(QJsonValue, canonical);

    const Field* f = findField(path);
    QVERIFY(f);
    // What a register would hold after writing the value, turned back into JSON. Comparing a
    // read-back with the raw input instead would fail for values such as 12.34.
    const QJsonValue once = trellis::decode(*f, trellis::encode(*f, value));
    QCOMPARE(once, canonical);
    // The canonical form is a fixed point: a read-back verifies byte for byte.
    QCOMPARE(trellis::encode(*f, once), trellis::encode(*f, value));
    QCOMPARE(trellis::decode(*f, trellis::encode(*f, once)), once);
}

void tst_trellis_codec::valid_values_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("valid");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("scaled in range") << "dac.frequencyHz" << QJsonValue(12.34) << true;
    // On encoding 0.05 would round up to 0.1, which is valid, yet it is refused: the range is
    // checked on the value as given, before rounding. 100000.01 fails at the upper end for the
    // same reason.
    QTest::newRow("scaled below min") << "dac.frequencyHz" << QJsonValue(0.05) << false;
    QTest::newRow("scaled max") << "dac.frequencyHz" << QJsonValue(100000) << true;
    QTest::newRow("scaled above max") << "dac.frequencyHz" << QJsonValue(100000.01) << false;
    // A QJsonValue in memory can hold NaN or infinity even though JSON text cannot, so the check
    // has to catch them.
    QTest::newRow("scaled NaN") << "dac.frequencyHz" << QJsonValue(nan) << false;
    QTest::newRow("scaled infinity") << "dac.lowPassHz" << QJsonValue(inf) << false;
    // Integer fields with scale 1 take whole numbers only, whereas a scaled field accepts more
    // digits than it stores, as 12.34 above. 5.0 counts as whole because JSON does not separate
    // integers from doubles.
    QTest::newRow("scale 1 fraction") << "tremo.medianValue" << QJsonValue(5.5) << false;
    QTest::newRow("scale 1 whole") << "tremo.medianValue" << QJsonValue(5) << true;
    QTest::newRow("scale 1 whole as double") << "tremo.medianValue" << QJsonValue(5.0) << true;
    // Types are not converted: a numeric string, a bool, null or an array is no number, and
    // further down 1 and "true" are no bool.
    QTest::newRow("string number") << "tremo.medianValue" << QJsonValue("5") << false;
    QTest::newRow("bool for a number") << "tremo.overTime" << QJsonValue(true) << false;
    QTest::newRow("null for a number") << "tremo.overTime" << QJsonValue() << false;
    QTest::newRow("undefined") << "tremo.overTime" << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("array") << "tremo.overTime" << QJsonValue(QJsonArray{1}) << false;
    QTest::newRow("uint16 max") << "tremo.tachoLabels" << QJsonValue(65535) << true;
    QTest::newRow("uint16 below min") << "tremo.tachoLabels" << QJsonValue(0) << false;
    QTest::newRow("amplitude negative") << "dac.amplitudeMv" << QJsonValue(-1) << false;
    // A fraction is refused here and not rounded, though encode would turn 2.5 into 3.
    QTest::newRow("amplitude fraction") << "dac.amplitudeMv" << QJsonValue(2.5) << false;
    QTest::newRow("float fraction") << "tremo.sensitivity" << QJsonValue(0.123456) << true;
    QTest::newRow("float above max") << "tremo.sensitivity" << QJsonValue(10.000001) << false;
    QTest::newRow("float negative") << "tremo.highPass" << QJsonValue(-0.5) << false;
    QTest::newRow("float NaN") << "tremo.highPass" << QJsonValue(nan) << false;
    QTest::newRow("bool true") << "dac.enabled" << QJsonValue(true) << true;
    QTest::newRow("bool false") << "dac.enabled" << QJsonValue(false) << true;
    QTest::newRow("number for a bool") << "dac.enabled" << QJsonValue(1) << false;
    QTest::newRow("string for a bool") << "dac.enabled" << QJsonValue("true") << false;
    // 31 is the highest value accepted, so 32 marks the boundary.
    QTest::newRow("value type 31") << "tremo.valueType" << QJsonValue(31) << true;
    QTest::newRow("value type 32") << "tremo.valueType" << QJsonValue(32) << false;
}

void tst_trellis_codec::valid_values()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(bool, valid);

    const Field* f = findField(path);
    QVERIFY(f);
    QCOMPARE(validValue(*f, value), valid);
}

// The Q_OBJECT class is defined in this .cpp, so the generated moc code has to be included after
// it.
QTEST_MAIN(tst_trellis_codec)
#include "tst_trellis_codec.moc"
