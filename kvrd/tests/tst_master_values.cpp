// Master values: numbers from JSON values and texts, walking a result along an
// address, the address text, the rules of adding, the colour palette, the
// master-value JSON and the table.
#include <kvrd/data/masterValue/master_value.h>
#include <kvrd/data/masterValue/master_value_item.h>
#include <kvrd/data/masterValue/master_value_model.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <memory>

using kvrd::data::masterValue::master_value;
using kvrd::data::masterValue::master_value_item;
using kvrd::data::masterValue::master_value_model;

namespace {

// Marks an expected value that is undefined.
const QByteArray undefined = "<undefined>";

// Wraps the value in a one-element array, because a QJsonDocument holds only an array or an object
// at its root: 2.5 gives [2.5], and a found null gives [null]. Undefined has to be caught first,
// since a QJsonArray stores it as null and the two results could then no longer be told apart.
QByteArray textOf(const QJsonValue& value)
{
    if (value.isUndefined())
        return undefined;
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

// Malformed text, or a root that is an object, gives an empty array instead of an error. A typo in
// a literal therefore shows up later, as a missing row or an empty result.
QJsonArray parseArray(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}

// The tester listens to the model's signals and reports a broken model contract as a failure of
// the running test. It checks only while it lives, so callers keep the pointer in a local declared
// after the model, which also destroys the tester first.
std::unique_ptr<QAbstractItemModelTester> tester(QAbstractItemModel* model)
{
    return std::make_unique<QAbstractItemModelTester>(model,
                                                      QAbstractItemModelTester::FailureReportingMode::QtTest);
}

} // namespace

// Qt Test runs the private slots in order of declaration and pairs a slot with the one of the same
// name ending in _data, which supplies its rows. The class holds no state: each test builds its
// own models, so the tests do not depend on one another.
class tst_master_values : public QObject
{
    Q_OBJECT

private slots:
    void toNumber_data();
    void toNumber();
    void getMasterValue_data();
    void getMasterValue();
    void serializedAddress_data();
    void serializedAddress();

    void addItemRules_data();
    void addItemRules();
    void paletteFollowsTheRowCount();
    void itemJson();
    void modelJsonRoundTrip();
    void masterObject();
    void replaceAndDelete();
    void table();

private:
    // A model holding rms at [1, "rms"] (leaf first).
    static void fill(master_value_model& model);
};

// In the rows that must fail, the number column is only a filler; toNumber() compares it just when
// ok is true.
void tst_master_values::toNumber_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("number");

    QTest::newRow("number") << QJsonValue(3) << true << 3.0;
    QTest::newRow("negative fraction") << QJsonValue(-0.25) << true << -0.25;
    // A comma counts as the decimal separator just like a point, whatever the locale of the
    // machine running the test.
    QTest::newRow("decimal comma") << QJsonValue("1,5") << true << 1.5;
    QTest::newRow("exponent in spaces") << QJsonValue("  -2.5e3 \t") << true << -2500.0;
    // Digits may be missing on one side of the separator, here before it and in the next row after
    // it. At least one digit is needed, so a separator alone fails further down.
    QTest::newRow("plus and leading separator") << QJsonValue("+.5") << true << 0.5;
    QTest::newRow("trailing separator") << QJsonValue("7.") << true << 7.0;
    QTest::newRow("comma then exponent") << QJsonValue("1,25E-2") << true << 0.0125;
    QTest::newRow("empty text") << QJsonValue("") << false << 0.0;
    QTest::newRow("blank text") << QJsonValue("   ") << false << 0.0;
    QTest::newRow("two separators") << QJsonValue("1.2.3") << false << 0.0;
    QTest::newRow("exponent without digits") << QJsonValue("1e") << false << 0.0;
    QTest::newRow("letters") << QJsonValue("abc") << false << 0.0;
    QTest::newRow("separator alone") << QJsonValue(".") << false << 0.0;
    QTest::newRow("thousands") << QJsonValue("1 000") << false << 0.0;
    QTest::newRow("hexadecimal") << QJsonValue("0x10") << false << 0.0;
    QTest::newRow("infinity text") << QJsonValue("inf") << false << 0.0;
    // The syntax is valid, but the value lies beyond the range of a double (about 1.8e308), so a
    // parse that ends in infinity has to count as a failure.
    QTest::newRow("overflowing text") << QJsonValue("1e999") << false << 0.0;
    // Booleans are not turned into 1 and 0, and null is not read as 0; apart from numbers, only
    // texts are converted.
    QTest::newRow("true") << QJsonValue(true) << false << 0.0;
    QTest::newRow("false") << QJsonValue(false) << false << 0.0;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false << 0.0;
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << false << 0.0;
    QTest::newRow("array") << QJsonValue(QJsonArray{1}) << false << 0.0;
    QTest::newRow("object") << QJsonValue(QJsonObject{{"v", 1}}) << false << 0.0;
    // JSON text cannot express infinity, but a QJsonValue built in code can hold it and still has
    // the type Double. Checking the type alone would let it through, so finiteness matters for
    // numbers as well as for texts.
    QTest::newRow("not finite number") << QJsonValue(std::numeric_limits<double>::infinity()) << false << 0.0;
}

void tst_master_values::toNumber()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, ok);
    QFETCH(double, number);
    // 42 is the expected number of no row and differs from the 0.0 filler, so a failing conversion
    // that still writes to its output, even a zero, is caught below.
    double out = 42.0;
    QCOMPARE(master_value::toNumber(value, out), ok);
    // Written only on success.
    QCOMPARE(out, ok ? number : 42.0);
}

// An address lists its steps leaf first, so the walk starts at the last element. With {1, "rms"}
// it takes the member rms, [1.5, 2.5], and then index 1, which gives 2.5. The expected texts carry
// the extra brackets that textOf() adds.
void tst_master_values::getMasterValue_data()
{
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QVariantList>("address");
    QTest::addColumn<QByteArray>("value");

    const QByteArray rms = R"({"rms": [1.5, 2.5], "peak": {"x": null}})";
    QTest::newRow("number index") << rms << QVariantList{1, "rms"} << QByteArray("[2.5]");
    // On an array, a text holding a whole number works as an index, so "1" reaches the same
    // element as 1. The address text and the duplicate check still keep the two apart.
    QTest::newRow("text index") << rms << QVariantList{"1", "rms"} << QByteArray("[2.5]");
    QTest::newRow("double index") << rms << QVariantList{0.0, "rms"} << QByteArray("[1.5]");
    QTest::newRow("index beyond size") << rms << QVariantList{2, "rms"} << undefined;
    QTest::newRow("negative index") << rms << QVariantList{-1, "rms"} << undefined;
    QTest::newRow("negative text index") << rms << QVariantList{"-1", "rms"} << undefined;
    // A double is accepted as an index only when it is whole: 0.0 works above, while 0.5 is
    // refused, not rounded to a neighbouring element.
    QTest::newRow("fractional index") << rms << QVariantList{0.5, "rms"} << undefined;
    QTest::newRow("text that is no index") << rms << QVariantList{"first", "rms"} << undefined;
    QTest::newRow("boolean index") << rms << QVariantList{true, "rms"} << undefined;
    // Once a step finds nothing, the steps left must run on the undefined value without harm and
    // leave it undefined.
    QTest::newRow("missing member, then a step") << rms << QVariantList{0, "peak_x"} << undefined;
    QTest::newRow("missing member at the last step") << rms << QVariantList{"peak_x"} << undefined;
    QTest::newRow("number on an object") << rms << QVariantList{1} << undefined;
    QTest::newRow("whole array") << rms << QVariantList{"rms"} << QByteArray("[[1.5,2.5]]");
    // A null stored in the result is a value that was found and is returned as null. Only a
    // further step on it, as in the next row, gives undefined.
    QTest::newRow("a null found") << rms << QVariantList{"x", "peak"} << QByteArray("[null]");
    QTest::newRow("a step on null") << rms << QVariantList{"y", "x", "peak"} << undefined;
    QTest::newRow("a step on a number") << rms << QVariantList{0, 1, "rms"} << undefined;
    // An empty address gives the text "undefined", a JSON string, and not an undefined value.
    // Callers that test isUndefined() will not notice this case.
    QTest::newRow("empty address") << rms << QVariantList{} << QByteArray(R"(["undefined"])");
    // Index 0 is applied first and gives [10, 20]; index 1 then picks 20. Read in the wrong order,
    // the address would step into the number 5 and find nothing.
    QTest::newRow("array at the root")
        << QByteArray("[[10, 20], 5]") << QVariantList{1, 0} << QByteArray("[20]");
    QTest::newRow("null result") << QByteArray("null") << QVariantList{"rms"} << undefined;
}

void tst_master_values::getMasterValue()
{
    QFETCH(QByteArray, result);
    QFETCH(QVariantList, address);
    QFETCH(QByteArray, value);
    // The text is parsed inside an array so that a bare null can be a root too; first() then takes
    // the value out again.
    const QJsonValue root = QJsonDocument::fromJson("[" + result + "]").array().first();
    QCOMPARE(textOf(master_value::getMasterValue(&root, address)), value);
    QCOMPARE(textOf(master_value::getMasterValue(nullptr, address)), undefined);
}

// The text runs from the root to the leaf, the reverse of the stored order. Text steps stand in
// braces and number steps in square brackets.
void tst_master_values::serializedAddress_data()
{
    QTest::addColumn<QVariantList>("address");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QVariantList{} << "not specified";
    QTest::newRow("leaf first") << QVariantList{"x", 0, "a"} << "{a}[0]{x}";
    QTest::newRow("number then text") << QVariantList{1, "rms"} << "{rms}[1]";
    // The kind of the step decides the brackets, not its content: "1" is written {1} although
    // getMasterValue() can use it as an array index. A whole double is written without decimals,
    // as the next row shows.
    QTest::newRow("numeric text is a key") << QVariantList{"1", "rms"} << "{rms}{1}";
    QTest::newRow("double index") << QVariantList{2.0, "rms"} << "{rms}[2]";
}

void tst_master_values::serializedAddress()
{
    QFETCH(QVariantList, address);
    QFETCH(QString, text);
    QCOMPARE(master_value::serializeMasterValueAddress(&address), text);
    // The item has to give the same text as the static function, so both are held to one expected
    // string.
    QCOMPARE(master_value_item("k", address).getSerializedAddress(), text);
    QCOMPARE(master_value::serializeMasterValueAddress(nullptr), QStringLiteral("not specified"));
}

// The address is a local that ends with this function, while the item stays in the model. The
// later checks on the item's address thus rely on the model having copied the list, not kept the
// pointer.
void tst_master_values::fill(master_value_model& model)
{
    const QVariantList address{1, "rms"};
    model.addItem("rms", &address);
}

// Each row is tried on a model that already holds the key rms at {1, "rms"}. A new item needs a
// key that is not blank, an address that is not empty, and both must be unused.
void tst_master_values::addItemRules_data()
{
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<QVariantList>("address");
    QTest::addColumn<bool>("added");

    QTest::newRow("new key and address") << QVariant("peak") << QVariantList{"peak"} << true;
    QTest::newRow("blank key") << QVariant(" \t") << QVariantList{"peak"} << false;
    QTest::newRow("empty key") << QVariant("") << QVariantList{"peak"} << false;
    QTest::newRow("empty address") << QVariant("peak") << QVariantList{} << false;
    QTest::newRow("key taken") << QVariant("rms") << QVariantList{"peak"} << false;
    QTest::newRow("key in other case") << QVariant("RMS") << QVariantList{"peak"} << true;
    // Trimming serves only to detect a blank key. For the comparison the key is taken as it
    // stands, so " rms " and "rms" can exist side by side.
    QTest::newRow("key taken, with spaces") << QVariant(" rms ") << QVariantList{"peak"} << true;
    QTest::newRow("address taken") << QVariant("peak") << QVariantList{1, "rms"} << false;
    // Number steps compare by value, so 1.0 and 1 are the same address. A text step "1" differs
    // from both, even though it would lead to the same array element.
    QTest::newRow("address taken, index as double") << QVariant("peak") << QVariantList{1.0, "rms"} << false;
    QTest::newRow("index as text is another address") << QVariant("peak") << QVariantList{"1", "rms"} << true;
    QTest::newRow("longer address") << QVariant("peak") << QVariantList{0, 1, "rms"} << true;
    QTest::newRow("number key") << QVariant(5) << QVariantList{"peak"} << true;
}

void tst_master_values::addItemRules()
{
    QFETCH(QVariant, key);
    QFETCH(QVariantList, address);
    QFETCH(bool, added);

    master_value_model model;
    fill(model);
    const auto check = tester(&model);
    // Attached after fill(), so the reset caused by the first item is not counted and the expected
    // count covers just the call under test.
    QSignalSpy reset(&model, &master_value_model::modelReset);
    QCOMPARE(model.isKeyDuplikate(key), key.toString() == "rms");
    model.addItem(key, &address);
    QCOMPARE(model.rowCount(), added ? 2 : 1);
    // An accepted item causes exactly one model reset, a refused one none; views must not be reset
    // for nothing.
    QCOMPARE(reset.count(), added ? 1 : 0);
    if (added) {
        master_value_item* item = model.getItem(key.toString());
        QVERIFY(item);
        // The key as given, untrimmed; a copy of the address; the model's child.
        QCOMPARE(item->key, key.toString());
        QCOMPARE(item->address, address);
        QCOMPARE(item->parent(), &model);
        // One row existed when this item was added, so it gets the palette entry at index 1,
        // green.
        QCOMPARE(item->color, QColor("green"));
        QVERIFY(model.isAddressDuplikate(&address));
        QCOMPARE(model.getKeys(), (QStringList{"rms", key.toString()}));
    }
    // A null address is refused like an empty one, though the key is free, so the row count stays
    // as it was.
    model.addItem("other", nullptr);
    QCOMPARE(model.rowCount(), added ? 2 : 1);
}

void tst_master_values::paletteFollowsTheRowCount()
{
    master_value_model model;
    const auto check = tester(&model);
    const QStringList palette{"#0074ff",   "green",     "red",        "blueviolet",    "brown",
                              "burlywood", "cadetblue", "chartreuse", "cornflowerblue"};
    // Ten items are one more than the nine colours: k9 has index 9 % 9 = 0 and gets #0074ff again.
    // The colours are compared only after all the items are in, so adding must not recolour
    // earlier rows either.
    for (int i = 0; i < 10; ++i) {
        const QVariantList address{QStringLiteral("v%1").arg(i)};
        model.addItem(QStringLiteral("k%1").arg(i), &address);
    }
    for (int i = 0; i < 10; ++i)
        QCOMPARE(model.getItem(QStringLiteral("k%1").arg(i))->color, QColor(palette.at(i % 9)));

    // The colour depends only on the row count when adding.
    master_value_model three;
    for (const char* key : {"a", "b", "c"}) {
        const QVariantList address{QString::fromLatin1(key)};
        three.addItem(key, &address);
    }
    // Removing b leaves two rows, so d takes the entry at index 2, red, which c already has.
    // Colours are therefore not unique after a deletion. With d added there are three rows, and
    // the next colour is the entry at index 3.
    three.deleteItem(three.index(1, 0));
    const QVariantList address{"d"};
    three.addItem("d", &address);
    QCOMPARE(three.getKeys(), (QStringList{"a", "c", "d"}));
    QCOMPARE(three.getItem("d")->color, QColor("red"));
    QCOMPARE(three.getNextColor(), QColor("blueviolet"));
}

void tst_master_values::itemJson()
{
    // No colour: opaque #0074ff, written back negative.
    const master_value_item plain(QJsonObject{{"key", "rms"}, {"address", QJsonArray{1, "rms"}}});
    QCOMPARE(plain.color, QColor::fromRgba(0xff0074ffu));
    QCOMPARE(plain.color.alpha(), 255);
    QCOMPARE(plain.getColorToInt(), 0xff0074ffu);
    const QJsonObject written = plain.itemToJson();
    // The colour is written as a signed 32-bit number: 0xff0074ff is 4278220031 unsigned, and
    // subtracting 4294967296 gives -16747265. Any colour with an alpha of 128 or more comes out
    // negative.
    QCOMPARE(written["color"].toInteger(), qint64(qint32(0xff0074ffu)));
    QVERIFY(written["color"].toInteger() < 0);
    // ab, bc and cd are written although the input lacked them. The keys come back sorted because
    // QJsonObject keeps them in that order.
    QCOMPARE(written.keys(), (QStringList{"ab", "address", "bc", "cd", "color", "key"}));
    QCOMPARE(written["address"].toArray(), (QJsonArray{1, "rms"}));
    QCOMPARE(master_value_item(written).itemToJson(), written);

    // Half-transparent, stored signed or unsigned, reads alike.
    const master_value_item signedColour(QJsonObject{{"color", qint64(qint32(0x80ff0000u))}});
    const master_value_item unsignedColour(QJsonObject{{"color", qint64(0x80ff0000u)}});
    // Both inputs have the same low 32 bits: -2130771968 as signed and 2164195328 as unsigned.
    // Reading must keep those bits and not clamp a number that exceeds the signed range.
    QCOMPARE(signedColour.getColorToInt(), 0x80ff0000u);
    QCOMPARE(unsignedColour.getColorToInt(), 0x80ff0000u);
    QCOMPARE(signedColour.itemToJson()["color"].toInteger(), qint64(qint32(0x80ff0000u)));

    // Wrong types and values that are no object give the defaults.
    const master_value_item mistyped(
        QJsonDocument::fromJson(R"({"key": 3, "ab": "1", "bc": true, "address": {"a": 1}, "color": "red"})")
            .object());
    // Values of the wrong type are dropped, not converted: the number 3 does not become the key
    // "3", and the text "1" does not become 1.0 as it would in toNumber().
    QCOMPARE(mistyped.key, QString());
    QCOMPARE(mistyped.ab, 0.0);
    QCOMPARE(mistyped.bc, 0.0);
    QVERIFY(mistyped.address.isEmpty());
    QCOMPARE(mistyped.color, master_value_item::defaultColor());
    const master_value_item notAnObject(QJsonValue(5));
    QCOMPARE(notAnObject.itemToJson(), master_value_item(QJsonObject()).itemToJson());

    // Address steps keep their kind: texts stay texts, numbers numbers.
    const master_value_item steps(QJsonObject{{"address", QJsonArray{"2", 2}}});
    QCOMPARE(steps.address.at(0).typeId(), int(QMetaType::QString));
    QCOMPARE(steps.address.at(1).toDouble(), 2.0);
    QCOMPARE(steps.getSerializedAddress(), QStringLiteral("[2]{2}"));

    master_value_item edited("k", {"a"});
    // The integer is read as alpha, red, green, blue from the highest byte down, while the QColor
    // constructor below takes alpha last. That is why 0x01 appears as its fourth argument.
    edited.setColor(0x01020304u);
    QCOMPARE(edited.color, QColor(2, 3, 4, 1));
}

void tst_master_values::modelJsonRoundTrip()
{
    const QJsonArray json = parseArray(R"([
        {"key": "rms", "address": [1, "rms"], "ab": 1.5, "bc": 2.5, "cd": 4.5, "color": -16747265},
        {"key": "rms", "address": ["peak"], "ab": 0, "bc": 0, "cd": 0, "color": -65536},
        {"key": "", "address": [], "ab": 0, "bc": 0, "cd": 0, "color": 0}])");
    // No duplicate checks when read.
    const master_value_model model(json);
    // The repeated key and the row with an empty key and address all survive, though addItem()
    // would refuse them. The colour 0, fully transparent black, must also come back as 0 and not
    // be mistaken for a missing colour.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.modelToJson(), json);
    // With a repeated key the first row wins: its ab is 1.5, while that of the second rms is 0.
    QCOMPARE(model.getItem("rms")->ab, 1.5);
    QCOMPARE(model.getItem("none"), nullptr);
    QCOMPARE(master_value_model(model.modelToJson()).modelToJson(), json);
    QCOMPARE(master_value_model().modelToJson(), QJsonArray());
}

void tst_master_values::masterObject()
{
    // Rows are applied in order and the repeated keys are deliberate: rms is first 1.5 and then
    // 2.5, while gone is first 7 and is then removed by its second address. The text "ok" passes
    // through, so values need not be numbers.
    const master_value_model model(parseArray(R"([
        {"key": "rms", "address": [0, "rms"]},
        {"key": "peak", "address": ["peak"]},
        {"key": "rms", "address": [1, "rms"]},
        {"key": "gone", "address": ["peak"]},
        {"key": "gone", "address": ["nowhere"]},
        {"key": "text", "address": ["state"]}])"));
    const QJsonValue result =
        QJsonDocument::fromJson(R"({"rms": [1.5, 2.5], "peak": 7, "state": "ok"})").object();
    // The later rms wins; an address leading nowhere takes its key out.
    QCOMPARE(model.getMasterObject(result), (QJsonObject{{"rms", 2.5}, {"peak", 7}, {"text", "ok"}}));
    QCOMPARE(model.getMasterObject(QJsonValue()), QJsonObject());
}

void tst_master_values::replaceAndDelete()
{
    master_value_model model;
    fill(model);
    const auto check = tester(&model);
    QSignalSpy reset(&model, &master_value_model::modelReset);
    master_value_model other;
    fill(other);

    // The item has no parent until the model accepts it. The refused calls below must leave it
    // alive and unchanged, because the same pointer is used again for the replacement that
    // succeeds.
    auto* replacement = new master_value_item("peak", {"peak"});
    model.replaceItem(replacement, other.index(0, 0)); // another model's index
    model.replaceItem(replacement, model.index(1, 0)); // no such row
    model.replaceItem(nullptr, model.index(0, 0));
    model.replaceItem(model.getItem("rms"), model.index(0, 0)); // held already
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model.getKeys(), QStringList{"rms"});

    // Only the row of the index counts, so any column of it will do. On success the model becomes
    // the parent of the new item.
    model.replaceItem(replacement, model.index(0, 2));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.getKeys(), QStringList{"peak"});
    QCOMPARE(replacement->parent(), &model);

    // An index of another model is refused even though its row exists here as well; the second
    // call passes an invalid index, since row 1 does not exist.
    model.deleteItem(other.index(0, 0));
    model.deleteItem(model.index(1, 0));
    QCOMPARE(model.rowCount(), 1);
    model.deleteItem(model.index(0, 5));
    QCOMPARE(model.rowCount(), 0);
    // One reset came from the replacement and one from the deletion that succeeded; the refused
    // deletions added none.
    QCOMPARE(reset.count(), 2);
}

void tst_master_values::table()
{
    master_value_model model(parseArray(R"([
        {"key": "rms", "address": [1, "rms"], "ab": 1.234, "bc": 0, "cd": 10, "color": -65536}])"));
    const auto check = tester(&model);
    QCOMPARE(model.columnCount(), 6);
    // The numbers are shown with two decimals, so 1.234 becomes 1.23. The colour column has no
    // text: it returns an invalid variant, whose text is empty, and shows its value only as a
    // background brush.
    const QStringList texts{"rms", "1.23", "0.00", "10.00", "", "{rms}[1]"};
    for (int column = 0; column < 6; ++column) {
        const QVariant shown = model.data(model.index(0, column));
        QCOMPARE(shown.isValid(), column != 4);
        QCOMPARE(shown.toString(), texts.at(column));
        QCOMPARE(model.data(model.index(0, column), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        // Where the model returns no brush, value() gives a default QBrush, whose style is
        // NoBrush, so one comparison covers both kinds of column.
        const QBrush brush = model.data(model.index(0, column), Qt::BackgroundRole).value<QBrush>();
        QCOMPARE(brush.style(), column == 4 ? Qt::SolidPattern : Qt::NoBrush);
        if (column == 4)
            QCOMPARE(brush.color(), QColor(Qt::red));
    }
    QVERIFY(!model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
    QVERIFY(!model.data(QModelIndex()).isValid());

    const QStringList headers{"Key", "A/B", "B/C", "C/D", "Color", "Address"};
    for (int section = 0; section < 6; ++section)
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), headers.at(section));
    // Section 6 is one past the last column and must give an invalid variant, not read beyond the
    // list of titles.
    QVERIFY(!model.headerData(6, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    // Row headers count from one, so section 2 shows 3.
    QCOMPARE(model.headerData(2, Qt::Vertical).toInt(), 3);
}

// The moc output has to be included after this, because the Q_OBJECT class is declared in a source
// file; without it the meta-object that lists the test slots would not be linked.
QTEST_MAIN(tst_master_values)
#include "tst_master_values.moc"
