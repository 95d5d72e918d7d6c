// The bearing catalogue as a table: cells of a small catalogue (with an entry
// without vendor and one that is no object), the filter conditions as a table
// of cases, switching the filter off, and the bounds for range conditions.
#include <kvrd/data/objectsDatabase/objects_db_model.h>

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using kvrd::customTypes::filterItem;
using kvrd::data::objectsDatabase::objects_db_model;

// A QVariant has to hold this list for addColumn and QFETCH to carry it. The macro specializes a
// template, so it stands outside the namespaces.
Q_DECLARE_METATYPE(QList<kvrd::customTypes::filterItem>)

namespace {

QJsonObject bearing(const QString& name, const QString& vendor, double outer, double inner, double roller,
                    int count, double angle)
{
    QJsonObject entry{{"name", name},      {"outerD", outer},    {"internalD", inner},
                      {"rollerD", roller}, {"rollcount", count}, {"angle", angle}};
    // An empty vendor leaves the key out instead of storing an empty string, which makes the entry
    // without vendor in the catalogue.
    if (!vendor.isEmpty())
        entry.insert("vendor", vendor);
    return entry;
}

// Outer diameters 52, 62, 42, 62, 30 (no vendor), 80; then a number, which
// reads as an empty object.
QJsonDocument catalogue()
{
    // The tests address these entries by row: row 4 has no vendor and row 6 is the number. A
    // change of order or count also affects everyName and the expected lists.
    return QJsonDocument(QJsonArray{
        bearing("6205-2RS", "SKF", 52, 25, 7.94, 9, 0), bearing("6206", "FAG", 62, 30, 9.53, 9, 0),
        bearing("6004", "SKF", 42, 20, 6.35, 9, 0), bearing("7206 B", "NSK", 62, 30, 9.525, 13, 40),
        bearing("61806", "", 30, 20, 3.5, 20, 0), bearing("6307", "SKF", 80, 35, 14.29, 8, 0), 17});
}

// Only the text check is switched on; the range members keep their defaults.
filterItem text(const QString& key, const QString& value)
{
    filterItem item;
    item.key = key;
    item.checkText = true;
    item.text = value;
    return item;
}

filterItem range(const QString& key, double minimum, double maximum)
{
    filterItem item;
    item.key = key;
    item.checkRange = true;
    item.minimum = minimum;
    item.maximum = maximum;
    return item;
}

// The names of the rows shown; "" for an entry without name.
QStringList names(const objects_db_model& model)
{
    QStringList list;
    // Column 1 carries a QJsonValue inside the QVariant, so it is unpacked as one. An undefined
    // name turns into an empty string.
    for (int row = 0; row < model.rowCount(); ++row)
        list.append(model.data(model.index(row, 1)).value<QJsonValue>().toString());
    return list;
}

// The names in catalogue order, for filters that let every entry through. The last, empty one
// belongs to the number.
const QStringList everyName{"6205-2RS", "6206", "6004", "7206 B", "61806", "6307", ""};

} // namespace

class tst_objects_db_model : public QObject
{
    Q_OBJECT

private slots:
    void cells();
    void headers();
    void notAnArray();
    void filter_data();
    void filter();
    void resetFilter();
    void bounds();
};

void tst_objects_db_model::cells()
{
    QJsonDocument document = catalogue();
    objects_db_model model(&document);
    // The tester checks the model's consistency now and again on its signals, and reports a breach
    // as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(model.columnCount(), 7);
    // A table: a valid parent has no children.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QCOMPARE(model.columnCount(model.index(0, 0)), 0);

    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("SKF"));
    // Column 0 is missing here because it gives plain text and not a QJsonValue; hence the shift
    // by one in the comparison below.
    const QList<QJsonValue> first{"6205-2RS", 52, 25, 7.94, 9, 0};
    for (int column = 1; column < 7; ++column) {
        const QVariant cell = model.data(model.index(0, column));
        QCOMPARE(cell.metaType(), QMetaType::fromType<QJsonValue>());
        QCOMPARE(cell.value<QJsonValue>(), first.at(column - 1));
    }
    // No vendor, and an entry that is no object: "not defined", undefined values.
    QCOMPARE(model.data(model.index(4, 0)).toString(), QStringLiteral("not defined"));
    QCOMPARE(model.data(model.index(6, 0)).toString(), QStringLiteral("not defined"));
    QVERIFY(model.data(model.index(6, 2)).value<QJsonValue>().isUndefined());
    QCOMPARE(model.getItem(model.index(6, 0)), QJsonObject());

    // Display role only, and nothing outside the table.
    QVERIFY(!model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
    QVERIFY(!model.data(model.index(0, 1), Qt::EditRole).isValid());
    QVERIFY(!model.data(QModelIndex()).isValid());
    // Only the row counts for getItem: column 3 still gives the whole entry.
    QCOMPARE(model.getItem(model.index(1, 3)).value("name").toString(), QStringLiteral("6206"));
    QCOMPARE(model.getItem(QModelIndex()), QJsonObject());
    // Row 7 lies just past the end, so index() returns an invalid index and the answer is the same
    // empty object.
    QCOMPARE(model.getItem(model.index(7, 0)), QJsonObject());
}

void tst_objects_db_model::headers()
{
    QJsonDocument document = catalogue();
    objects_db_model model(&document);
    QStringList texts;
    for (int section = 0; section < 7; ++section)
        texts.append(model.headerData(section, Qt::Horizontal).toString());
    QCOMPARE(texts,
             (QStringList{"Vendor", "Name", "Outer D", "Internal D", "Roller D", "Rollers count", "Angle"}));
    // Everything else is the standard answer.
    QCOMPARE(model.headerData(7, Qt::Horizontal).toInt(), 8);
    QCOMPARE(model.headerData(0, Qt::Vertical).toInt(), 1);
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

// A document that holds an object and a null document pointer both make an empty table, and
// filtering the latter must keep it empty.
void tst_objects_db_model::notAnArray()
{
    QJsonDocument object(QJsonObject{{"name", "6205"}});
    objects_db_model fromObject(&object);
    QCOMPARE(fromObject.rowCount(), 0);
    objects_db_model fromNull(nullptr);
    QCOMPARE(fromNull.rowCount(), 0);
    fromNull.setFilter({});
    QCOMPARE(fromNull.rowCount(), 0);
    // With no entry to look at, the bounds keep the values their search starts from: 1000 for the
    // minimum and 0 for the maximum.
    QCOMPARE(fromNull.getMinimum("outerD"), 1000.0);
    QCOMPARE(fromNull.getMaximum("outerD"), 0.0);
}

void tst_objects_db_model::filter_data()
{
    QTest::addColumn<QList<filterItem>>("conditions");
    QTest::addColumn<QStringList>("expected");

    // 30 and 62 themselves stay in. The 80 of 6307 drops out, and so does the number, whose
    // diameter reads as 0.
    QTest::newRow("range keeps both bounds") << QList<filterItem>{range("outerD", 30, 62)}
                                             << QStringList{"6205-2RS", "6206", "6004", "7206 B", "61806"};
    // Moving each bound by 0.001 loses 61806 at 30 and both parts at 62, leaving 52 and 42.
    QTest::newRow("range just inside both bounds")
        << QList<filterItem>{range("outerD", 30.001, 61.999)} << QStringList{"6205-2RS", "6004"};
    QTest::newRow("range on a missing key reads 0") << QList<filterItem>{range("mass", -1, 1)} << everyName;
    QTest::newRow("text is a substring")
        << QList<filterItem>{text("name", "62")} << QStringList{"6205-2RS", "6206"};
    QTest::newRow("text is case-sensitive") << QList<filterItem>{text("name", "rs")} << QStringList{};
    QTest::newRow("text in its own case") << QList<filterItem>{text("name", "RS")} << QStringList{"6205-2RS"};
    // The number is compared by its written form: 62 contains "62", while 52 and 42 do not.
    QTest::newRow("text of a number")
        << QList<filterItem>{text("outerD", "62")} << QStringList{"6206", "7206 B"};
    // SKF and NSK contain the letter and FAG does not. The two entries without a vendor don't
    // match.
    QTest::newRow("text on a missing key")
        << QList<filterItem>{text("vendor", "S")} << QStringList{"6205-2RS", "6004", "7206 B", "6307"};
    QTest::newRow("empty text always matches") << QList<filterItem>{text("vendor", "")} << everyName;
    // No name contains this text, so the rows stay only because the check is switched off.
    filterItem off = text("name", "zzz");
    off.checkText = false;
    QTest::newRow("conditions switched off") << QList<filterItem>{off} << everyName;
    // Conditions are joined by "and": SKF leaves 52, 42 and 80, and the range then removes 80.
    QTest::newRow("two conditions on different keys")
        << QList<filterItem>{text("vendor", "SKF"), range("outerD", 40, 60)}
        << QStringList{"6205-2RS", "6004"};
    // One item with both checks needs both to hold. "2" is found in 52, 62, 42 and 62, the range
    // admits 62, 62 and 80, so the two parts at 62 remain. The key and text given to the helper
    // are replaced below.
    filterItem both = text("name", "6");
    both.checkRange = true;
    both.key = "outerD";
    both.text = "2";
    both.minimum = 60;
    both.maximum = 100;
    QTest::newRow("text and range on one key") << QList<filterItem>{both} << QStringList{"6206", "7206 B"};
    QTest::newRow("no conditions") << QList<filterItem>{} << everyName;
}

void tst_objects_db_model::filter()
{
    QFETCH(QList<filterItem>, conditions);
    QFETCH(QStringList, expected);
    QJsonDocument document = catalogue();
    objects_db_model model(&document);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    model.setFilter(conditions);
    // One setFilter call gives exactly one reset, even when the result is the whole catalogue.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(names(model), expected);
    // A shown row must lead back to its own catalogue entry. With "6206" and "7206 B" shown, row 1
    // has to give the entry at position 3. An empty result has no last row to ask for.
    if (!expected.isEmpty()) {
        const QModelIndex last = model.index(model.rowCount() - 1, 0);
        QCOMPARE(model.getItem(last).value("name").toString(), expected.last());
    }
    // The bounds ignore the filter.
    QCOMPARE(model.getMaximum("outerD"), 80.0);
}

void tst_objects_db_model::resetFilter()
{
    QJsonDocument document = catalogue();
    objects_db_model model(&document);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setFilter({text("name", "6206")});
    QCOMPARE(names(model), QStringList{"6206"});
    // Row 0 of the unfiltered catalogue is from SKF, so FAG proves that the row was mapped through
    // the filter.
    QCOMPARE(model.getItem(model.index(0, 0)).value("vendor").toString(), QStringLiteral("FAG"));

    // The spy is created after the first setFilter, so it counts only the reset made by
    // resetFilter.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.resetFilter();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(names(model), everyName);
    QCOMPARE(model.getItem(model.index(0, 0)).value("name").toString(), QStringLiteral("6205-2RS"));

    // A new filter starts from the whole catalogue, not from the last result.
    model.setFilter({text("name", "6206")});
    // Searching only the single row left by the call above would find nothing here.
    model.setFilter({text("name", "6004")});
    QCOMPARE(names(model), QStringList{"6004"});
}

// The minimum search starts at 1000 and the maximum search at 0; the cases below show where these
// starting values show through in the result.
void tst_objects_db_model::bounds()
{
    QJsonDocument document = catalogue();
    objects_db_model model(&document);
    // The entry that is no object counts as 0.
    QCOMPARE(model.getMinimum("outerD"), 0.0);
    QCOMPARE(model.getMaximum("rollcount"), 20.0);
    // A key that no entry has reads as 0 everywhere, which pulls the minimum down from 1000 to 0
    // and leaves the maximum at 0.
    QCOMPARE(model.getMaximum("weight"), 0.0);
    QCOMPARE(model.getMinimum("weight"), 0.0);

    // Large parts: the minimum never passes 1000, the maximum goes above it.
    QJsonDocument large(QJsonArray{bearing("N 1200", "SKF", 1200, 1000, 80, 40, 0),
                                   bearing("N 1500", "SKF", 1500, 1250, 90, 44, 0)});
    objects_db_model big(&large);
    // Both 1200 and 1500 are above the starting value, so 1000 is returned although no part has
    // that diameter.
    QCOMPARE(big.getMinimum("outerD"), 1000.0);
    QCOMPARE(big.getMaximum("outerD"), 1500.0);
    // 80 and 90 lie below 1000, so here the minimum is a real value from the data.
    QCOMPARE(big.getMinimum("rollerD"), 80.0);
    // Negative values lower the minimum below 0 and leave the maximum at 0.
    QJsonDocument negative(QJsonArray{QJsonObject{{"angle", -15}}, QJsonObject{{"angle", -5}}});
    objects_db_model skew(&negative);
    QCOMPARE(skew.getMinimum("angle"), -15.0);
    QCOMPARE(skew.getMaximum("angle"), 0.0);
}

QTEST_MAIN(tst_objects_db_model)
#include "tst_objects_db_model.moc"
