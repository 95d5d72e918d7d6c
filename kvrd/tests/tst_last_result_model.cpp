// The last result of a point as a tree, and the address a picked row gives a
// master value.
#include <kvrd/data/analizerModels/last_result_item.h>
#include <kvrd/data/analizerModels/last_result_model.h>
#include <kvrd/data/masterValue/master_value.h>
#include <kvrd/data/masterValue/master_value_item.h>

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

using kvrd::data::analizerModels::last_result_item;
using kvrd::data::analizerModels::last_result_model;
using kvrd::data::masterValue::master_value;
using kvrd::data::masterValue::master_value_item;

namespace {

// Only objects and arrays come out of here. Text that fails to parse gives a null document and so
// an empty object without an error, which is why the scalar and undefined rows below build their
// QJsonValue directly.
QJsonValue parse(const char* json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// The labels of the model, depth first, indented by level.
QStringList labels(const QAbstractItemModel& model, const QModelIndex& parent = {}, int level = 0)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        // Two spaces per level let a flat string list pin the shape of the tree: in [[1, 2]] the
        // row "0" sits at level 0 and its children read "  0 : 1" and "  1 : 2".
        list.append(QString(level * 2, u' ') + index.data().toString());
        list += labels(model, index, level + 1);
    }
    return list;
}

// The model hands out a heap-allocated list that the caller has to delete, so the pointer is
// wrapped at once and the comparisons below can use a temporary.
std::unique_ptr<QList<QVariant>> addressOf(const last_result_model& model, const QModelIndex& index)
{
    return std::unique_ptr<QList<QVariant>>(model.getAddressOfItem(index));
}

// The cast gives null for an invalid index or a foreign item type. Callers dereference the result
// directly, so pass only indexes of existing rows.
last_result_item* itemAt(const last_result_model& model, const QModelIndex& index)
{
    return dynamic_cast<last_result_item*>(model.itemFromIndex(index));
}

} // namespace

class tst_last_result_model : public QObject
{
    Q_OBJECT

private slots:
    void buildsTrees_data();
    void buildsTrees();
    void objectMembers();
    void arrayElements();
    void addressAppends();
    void pickedAddressReadsLaterResults_data();
    void pickedAddressReadsLaterResults();
};

void tst_last_result_model::buildsTrees_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QStringList>("expected");

    // QJsonObject keeps its keys sorted, so "a" comes before "b" whatever the text order. A null
    // member still gets a row, with nothing after the separator.
    QTest::newRow("members in key order")
        << parse(R"({"b": true, "a": {"x": null}})") << QStringList{"a", "  x : ", "b : true"};
    QTest::newRow("nested array") << parse("[[1, 2]]") << QStringList{"0", "  0 : 1", "  1 : 2"};
    // The string "a : b" contains the separator itself and is shown unescaped, so its label is "s
    // : a : b". A label can therefore not be split back into key and value reliably.
    QTest::newRow("value texts") << parse(R"({"rms": 0.5, "n": -3, "big": 1e21, "s": "a : b", "f": false,
                                             "o": [{"k": [0.1]}]})")
                                 << QStringList{"big : 1e+21",   "f : false", "n : -3",   "o", "  0", "    k",
                                                "      0 : 0.1", "rms : 0.5", "s : a : b"};
    // A top-level scalar has neither key nor index to label a row with, so the tree stays empty.
    // The model must still return the value itself, which the test compares for these rows too.
    QTest::newRow("number") << QJsonValue(42) << QStringList();
    QTest::newRow("string") << QJsonValue("text") << QStringList();
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << QStringList();
    QTest::newRow("empty object") << QJsonValue(QJsonObject()) << QStringList();
}

void tst_last_result_model::buildsTrees()
{
    QFETCH(QJsonValue, value);
    QFETCH(QStringList, expected);

    last_result_model model(value);
    // The tester runs its structural checks on construction and keeps listening to the model. In
    // QtTest mode a broken index or parent relation fails the current data row.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(labels(model), expected);
    QCOMPARE(model.value(), value);
    // Four of the data rows leave the model empty, and there index(0, 0) would be invalid and have
    // no flags or icon to check.
    if (model.rowCount() > 0) {
        const QModelIndex first = model.index(0, 0);
        // The comparison is for equality, so an additional flag such as Qt::ItemIsEditable would
        // fail it as well.
        QCOMPARE(model.flags(first), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // The icons are the hosting tool's resources: none here.
        QVERIFY(first.data(Qt::DecorationRole).canConvert<QIcon>());
        QVERIFY(first.data(Qt::DecorationRole).value<QIcon>().isNull());
    }
}

void tst_last_result_model::objectMembers()
{
    last_result_model model(parse(R"({"b": true, "a": {"x": null}, "c": [3]})"));
    const QModelIndex a = model.index(0, 0);
    const QModelIndex x = model.index(0, 0, a);
    const QModelIndex b = model.index(1, 0);
    const QModelIndex c = model.index(2, 0);

    // The kind of a member follows from its value: {"x": null} makes an objectMember, null and
    // true make scalarMembers, and [3] makes an arrayMember.
    QCOMPARE(itemAt(model, a)->itemKind, int(last_result_item::objectMember));
    QCOMPARE(itemAt(model, x)->itemKind, int(last_result_item::scalarMember));
    QCOMPARE(itemAt(model, b)->itemKind, int(last_result_item::scalarMember));
    QCOMPARE(itemAt(model, c)->itemKind, int(last_result_item::arrayMember));
    QCOMPARE(itemAt(model, x)->memberValue, QJsonValue(QJsonValue::Null));
    QCOMPARE(itemAt(model, b)->memberValue, QJsonValue(true));
    // The key of a container is held in a field that depends on its kind: objectKey for an object,
    // arrayKey for an array.
    QCOMPARE(itemAt(model, a)->objectKey, QStringLiteral("a"));
    QCOMPARE(itemAt(model, c)->arrayKey, QStringLiteral("c"));

    // Containers give an invalid key although they have a name, so getKey() also tells whether a
    // row holds a scalar. Their names still take part in the addresses of the rows below them.
    QVERIFY(!itemAt(model, a)->getKey().isValid());
    QVERIFY(!itemAt(model, c)->getKey().isValid());
    QCOMPARE(itemAt(model, b)->getKey(), QVariant(QStringLiteral("b")));
    // An address runs from the picked row up to the root, so x inside a gives {"x", "a"}. Array
    // positions enter as integers, not as text.
    QCOMPARE(*addressOf(model, x), (QList<QVariant>{QStringLiteral("x"), QStringLiteral("a")}));
    QCOMPARE(*addressOf(model, model.index(0, 0, c)), (QList<QVariant>{0, QStringLiteral("c")}));

    // Indexes that are no row of this model.
    QStandardItemModel other(1, 1);
    // Both cases must give an empty list, not a null pointer, because the result is dereferenced
    // here without a check.
    QVERIFY(addressOf(model, QModelIndex())->isEmpty());
    QVERIFY(addressOf(model, other.index(0, 0))->isEmpty());
}

void tst_last_result_model::arrayElements()
{
    last_result_model model(parse(R"([[1, 2], {"k": 1}, "s"])"));
    const QModelIndex nested = model.index(0, 0);
    const QModelIndex second = model.index(1, 0, nested);
    // Inside an array there is one container kind for nested arrays and objects alike, unlike
    // members, which have two.
    QCOMPARE(itemAt(model, nested)->itemKind, int(last_result_item::containerElement));
    QCOMPARE(itemAt(model, model.index(1, 0))->itemKind, int(last_result_item::containerElement));
    QCOMPARE(itemAt(model, second)->itemKind, int(last_result_item::scalarElement));
    QCOMPARE(itemAt(model, second)->elementValue, QJsonValue(2));
    QCOMPARE(itemAt(model, model.index(2, 0))->data(Qt::DisplayRole).toString(), QStringLiteral("2 : s"));

    QVERIFY(!itemAt(model, nested)->getKey().isValid());
    QCOMPARE(itemAt(model, second)->getKey(), QVariant(1));
    // The value 2 is element 1 of element 0, hence {1, 0} from the leaf upwards.
    QCOMPARE(*addressOf(model, second), (QList<QVariant>{1, 0}));
    QCOMPARE(*addressOf(model, model.index(0, 0, model.index(1, 0))),
             (QList<QVariant>{QStringLiteral("k"), 1}));
}

void tst_last_result_model::addressAppends()
{
    last_result_model model(parse(R"({"a": [{"b": 7}]})"));
    // Read from the inside out: row 0 is "a", its row 0 is the array element, and row 0 of that is
    // "b".
    const QModelIndex b = model.index(0, 0, model.index(0, 0, model.index(0, 0)));
    QCOMPARE(b.data().toString(), QStringLiteral("b : 7"));
    QList<QVariant> address{QStringLiteral("kept")};
    // The item appends to the caller's list and does not clear it, so "kept" stays in front and
    // the path follows from leaf to root.
    itemAt(model, b)->getItemAddress(&address);
    QCOMPARE(address, (QList<QVariant>{QStringLiteral("kept"), QStringLiteral("b"), 0, QStringLiteral("a")}));
}

void tst_last_result_model::pickedAddressReadsLaterResults_data()
{
    QTest::addColumn<QJsonValue>("first");
    QTest::addColumn<QList<int>>("path");
    QTest::addColumn<QJsonValue>("later");
    QTest::addColumn<double>("expected");

    QTest::newRow("member of array element") << parse(R"({"a": [{"b": 7}], "z": 1})") << QList<int>{0, 0, 0}
                                             << parse(R"({"a": [{"b": 8.25, "c": 0}], "y": 2})") << 8.25;
    // The path leads to element 0, then "rms", then index 2. In the later result that place holds
    // the text "6,5", so the number conversion must also accept a string with a decimal comma.
    QTest::newRow("array top level") << parse(R"([{"rms": [1, 2, 3]}])") << QList<int>{0, 0, 2}
                                     << parse(R"([{"rms": [4, 5, "6,5"]}])") << 6.5;
    // Sorted keys put bpfi in row 0 and bpfo in row 1, so {0, 1} picks bpfo. The expected 9 shows
    // that the key decides which value is read.
    QTest::newRow("sibling keys") << parse(R"({"bearing": {"bpfo": 0.1, "bpfi": 0.2}})") << QList<int>{0, 1}
                                  << parse(R"({"bearing": {"bpfi": 3.5, "bpfo": 9}, "extra": []})") << 9.0;
}

void tst_last_result_model::pickedAddressReadsLaterResults()
{
    QFETCH(QJsonValue, first);
    QFETCH(QList<int>, path);
    QFETCH(QJsonValue, later);
    QFETCH(double, expected);

    last_result_model model(first);
    QModelIndex picked;
    // Each step uses the index found so far as parent. The first parent is the invalid index,
    // which stands for the root.
    for (int row : path)
        picked = model.index(row, 0, picked);
    QVERIFY(picked.isValid());
    const std::unique_ptr<QList<QVariant>> address(model.getAddressOfItem(picked));

    // Stored in a master value and read back from its JSON, as a point keeps it.
    const master_value_item configured(QStringLiteral("v"), *address);
    // The lookups below use the address read back from JSON, so integer positions and text keys
    // must both survive the conversion.
    const master_value_item stored(configured.itemToJson());
    double value = 0.0;
    QVERIFY(master_value::toNumber(master_value::getMasterValue(&later, stored.address), value));
    QCOMPARE(value, expected);
    // And the first result's own value is what the row shows.
    double own = 0.0;
    QVERIFY(master_value::toNumber(master_value::getMasterValue(&first, stored.address), own));
    // The row must end in the value read through the address: in the first data row own is 7 and
    // the label "b : 7".
    QVERIFY(picked.data().toString().endsWith(QStringLiteral(" : ") + QString::number(own)));
}

// QIcon needs a GUI application object, so this test uses QTEST_MAIN and not the guiless variant.
QTEST_MAIN(tst_last_result_model)
#include "tst_last_result_model.moc"
