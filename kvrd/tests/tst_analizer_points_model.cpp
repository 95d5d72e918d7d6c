// The result table over a real project database: results of several points,
// objects, recordings and tags (analyser rows too), master values configured
// on real points.
#include "analizer_test_support.h"

#include <kvrd/data/analizerModels/analizer_item.h>
#include <kvrd/data/analizerModels/analizer_points_model.h>
#include <kvrd/data/masterValue/master_value_item.h>
#include <kvrd/data/masterValue/master_value_model.h>
#include <kvrd/data/pointModels/points_item.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QDataStream>
#include <QIcon>
#include <QLocale>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

using kvrd::data::analizerModels::analizer_item;
using kvrd::data::analizerModels::analizer_points_model;
using kvrd::data::masterValue::master_value_item;
using kvrd::data::masterValue::master_value_model;
using kvrd::data::pointModels::points_item;
using namespace analizer_test;

namespace {

// Runs the result table against four results of two points, written to a real project database and
// read back. fixture::fill() appends them with the master values of their points, which gives four
// rows and 13 columns: nine fixed, one for each master value key and an empty one. The model keeps
// all results in items and the shown ones of a filter in filteredItems; setFilter() only switches
// over, and refreshFilter() builds the list. Hiding removes results from the table, not from the
// database. The default locale is shared by all tests, so it is set back after each.
QJsonObject masterValue(const QString& key, const QJsonArray& address, double ab, double bc, double cd,
                        QRgb color)
{
    // The colour is stored as a signed 32-bit number: opaque red, 0xffff0000, goes in as -65536
    // and not as 4294901760.
    return QJsonObject{{"key", key}, {"address", address}, {"ab", ab},
                       {"bc", bc},   {"cd", cd},           {"color", qint64(qint32(color))}};
}

// Two points with master values, four results (one of the analyser) stored
// and read back from the project database.
struct fixture
{
    fixture()
    {
        QJsonObject first = points_test::pointJson("P-01");
        // An address lists its steps from the innermost to the outermost: {0, "list", "peak"}
        // reads result["peak"]["list"][0], which is 4.0 in row 0.
        first.insert("masterValueModel",
                     QJsonArray{masterValue("rms", {"rms"}, 1, 2, 3, 0xffff0000),
                                masterValue("peak", {0, "list", "peak"}, 1, 2, 3, 0xff0000ff)});
        QJsonObject second = points_test::pointJson("P-02");
        // "rms" is configured on both points but in another colour, so that the tests can tell
        // whose configuration a header shows.
        second.insert("masterValueModel", QJsonArray{masterValue("rms", {"rms"}, 1, 2, 3, 0xff00ff00),
                                                     masterValue("temp", {"temp"}, 50, 60, 70, 0xff123456)});
        p1 = std::make_unique<points_item>(project.path(), first, &project.devices, project.storage());
        p2 = std::make_unique<points_item>(project.path(), second, &project.devices, project.storage());

        const QString o1 = storage_test::braced();
        const QString o2 = storage_test::braced();
        const QString r3 = storage_test::braced();
        // The rows cover different ways to give a value: a number, one nested in an array, the
        // text "2,5" with a decimal comma, and none at all. Rows 2 and 3 share a recording and a
        // point but differ in tag, and row 3 is the analyser's, without an object.
        rows = {row(0, o1, p1.get(), storage_test::braced(), "diag",
                    QJsonObject{{"rms", 1.5}, {"peak", QJsonObject{{"list", QJsonArray{4.0}}}}}, "first"),
                row(1, o1, p1.get(), storage_test::braced(), "diag", QJsonObject{{"rms", "2,5"}}, "second"),
                row(2, o2, p2.get(), r3, "trend", QJsonObject{{"rms", 3.5}, {"temp", 40}}, "third"),
                row(3, QString(), p2.get(), r3, "Analizer",
                    QJsonObject{{"rms", 0.5}, {"docx", QJsonValue::Null}}, "fourth")};
        // The order matters for the ids: each table numbers its own rows, so rows 0 and 1 get 1
        // and 2 in the point table, while row 3 gets 1 in the analyser's.
        for (const stored_result& stored : rows)
            stored.store(project.storage());
    }

    // The comment also forms the object name and the file name, such as "Object first" and
    // "first.wav", so a cell or an export line can be traced to its row. The minute is added to
    // the calculation date: row 1 is dated 14:31:00.
    static stored_result row(int minute, const QString& object, const points_item* point,
                             const QString& record, const QString& tag, const QJsonObject& result,
                             const QString& comment)
    {
        stored_result stored;
        stored.object = object;
        stored.point = point->uuid.toString();
        stored.record = record;
        stored.tag = tag;
        stored.result = result;
        stored.objectOptions = QJsonObject{{"name", "Object " + comment}};
        stored.pointOptions = QJsonObject{{"label", point->label}};
        stored.recordOptions = QJsonObject{{"recordFileName", comment + ".wav"}, {"playerComment", comment}};
        stored.calcDate = stored.calcDate.addSecs(minute * 60);
        return stored;
    }

    // Reads the database on each call, so a test sees what it has stored since. The array follows
    // the order of the given list.
    QJsonArray results(const QList<int>& which) const
    {
        QJsonArray array;
        for (int i : which)
            array.append(rows.at(i).load(project.storage()));
        return array;
    }

    // Rows 0, 1 with the first point's master values, 2, 3 with the second's.
    void fill(analizer_points_model& model) const
    {
        // Two calls, as one append() gives the same master value model to every result of its
        // array.
        model.append(results({0, 1}), p1->masterValueModel);
        model.append(results({2, 3}), p2->masterValueModel);
    }

    // Declared first, so destroyed last: both points were given pointers to its devices and its
    // storage.
    points_test::project project;
    std::unique_ptr<points_item> p1;
    std::unique_ptr<points_item> p2;
    QList<stored_result> rows;
};

// Columns of the fixture: the fixed nine, then peak, rms, temp, then the empty one.
constexpr int peakColumn = 9;
// The keys are sorted by name, not by configuration order, so peak comes before rms although rms
// is configured first. Where no result uses the first point's model there is no peak column, and
// rms and temp move one to the left; such tests subtract 1.
constexpr int rmsColumn = 10;
constexpr int tempColumn = 11;
constexpr int lastColumn = 12;

} // namespace

class tst_analizer_points_model : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    // Qt Test runs this after every test function and data row, also after a failed one, so the
    // German locale of one test does not change the number formats of the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void testerFollowsEveryChange();
    void tableShape();
    void fixedCells();
    void datesAsQtFormats_data();
    void datesAsQtFormats();
    void sizeText_data();
    void sizeText();
    void thresholdColours_data();
    void thresholdColours();
    void masterCells_data();
    void masterCells();
    void exportsTabSeparated();
    void exportsNumbers_data();
    void exportsNumbers();
    void hidesResults_data();
    void hidesResults();
    void hidesShownRows();
    void filterNeedsRefresh();
    void dragsItemAddresses();
    void attachesMasterValueModels();
    void rereadsAndRestores();
    void updateItemKeepsTheOtherTable_data();
    void updateItemKeepsTheOtherTable();
    void appendsRecalculated();
    void destructorLogs();
};

void tst_analizer_points_model::testerFollowsEveryChange()
{
    fixture f;
    analizer_points_model model(f.project.storage());
    // The tester listens to the model's signals and checks its structure after each change; what
    // it finds becomes a failure of this test. So each operation that changes the table is called
    // here at least once, filtered and not.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.fill(model);
    QCOMPARE(model.rowCount(), 4);
    model.setFilter({f.p2->uuid.toString()});
    model.refreshFilter();
    QCOMPARE(model.rowCount(), 2);
    model.setMasterValueModelForFiltered(f.p1->masterValueModel);
    // Row 0 of the filtered table is the third result, so one of the second point's two rows is
    // left, and three of all four once the filter is gone.
    model.hideResult(model.index(0, 0));
    QCOMPARE(model.rowCount(), 1);
    model.resetFilter();
    model.refreshFilter();
    QCOMPARE(model.rowCount(), 3);
    model.setMasterValueModelForAll(f.p2->masterValueModel);
    // The first point's second result (its id is used by no analyser row).
    QCOMPARE(model.getItem(model.index(1, 0))->playerComment, QStringLiteral("second"));
    // The tag is the one the result already has, so the same stored row is appended a second time:
    // the model does not drop doubles, and three rows become four.
    model.appendRecalcedResult(model.getItem(model.index(1, 0))->resultID, "diag", f.p1->masterValueModel);
    QCOMPARE(model.rowCount(), 4);
    model.hideSelectedResults();
    QCOMPARE(model.rowCount(), 0);
    f.fill(model);
    model.reset();
    QCOMPARE(model.rowCount(), 0);
    // reset() forgets the master value keys along with the results, which leaves the nine fixed
    // columns and the empty one.
    QCOMPARE(model.columnCount(), 10);
}

void tst_analizer_points_model::tableShape()
{
    fixture f;
    // Passing results to the constructor must give the same table as a first append().
    analizer_points_model model(f.project.storage(), f.results({0, 1}), f.p1->masterValueModel);
    model.append(f.results({2, 3}), f.p2->masterValueModel);
    QCOMPARE(model.columnCount(), 13);
    // A table: cells have no children.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QCOMPARE(model.columnCount(model.index(0, 0)), 0);

    const QStringList headers{
        "Record date",      "Calc date",     "Tag",          "Comment", "Object name", "Point label",
        "Record file name", "Result length", "Debug length", "peak",    "rms",         "temp"};
    for (int column = 0; column < headers.size(); ++column)
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), headers.at(column));
    // Two different cases with the same answer: column 12 exists but has no title, column 13 lies
    // outside the table.
    QVERIFY(!model.headerData(lastColumn, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(lastColumn + 1, Qt::Horizontal).isValid());
    // Row titles count from 1, so the fourth row is titled 4 and section 4 is already past the
    // end.
    QCOMPARE(model.headerData(0, Qt::Vertical), QVariant(1));
    QCOMPARE(model.headerData(3, Qt::Vertical), QVariant(4));
    QVERIFY(!model.headerData(4, Qt::Vertical).isValid());

    // Key colours: the first master value registered for the key.
    const auto foreground = [&model](int column) {
        return model.headerData(column, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>();
    };
    QCOMPARE(foreground(0), QBrush(Qt::black));
    // QColor ignores the alpha part of a plain RGB number, so 0xff0000 equals the configured
    // 0xffff0000. Red is the first point's colour; the second point's would be green.
    QCOMPARE(foreground(rmsColumn).color(), QColor(0xff0000));
    QCOMPARE(foreground(peakColumn).color(), QColor(0x0000ff));
    QCOMPARE(foreground(tempColumn).color(), QColor(0x123456));
    QCOMPARE(foreground(rmsColumn).style(), Qt::SolidPattern);

    QVERIFY(!model.data(model.index(0, lastColumn)).isValid());
    // Alignment does not depend on the content: the empty column answers it too.
    QCOMPARE(model.data(model.index(0, lastColumn), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsDragEnabled);
    QCOMPARE(model.mimeTypes(), QStringList{"analizer/point"});

    // Foreign and outside indexes.
    QStandardItemModel other(4, 13);
    // The other model has the same four rows and 13 columns, so a check of the ranges alone would
    // let its index through; the model has to compare the index's owner.
    QVERIFY(!model.itemFromIndex(other.index(0, 0)));
    QVERIFY(!model.data(other.index(0, 0)).isValid());
    QVERIFY(!model.itemFromIndex(QModelIndex()));
    // Only the row of an index matters for getItem(), so even the empty column leads to the
    // result.
    QCOMPARE(model.getItem(model.index(3, lastColumn)), model.getFilteredItems()->at(3));
}

void tst_analizer_points_model::fixedCells()
{
    fixture f;
    analizer_points_model model(f.project.storage());
    f.fill(model);
    const auto cell = [&model](int row, int column, int role = Qt::DisplayRole) {
        return model.data(model.index(row, column), role);
    };
    // The hour has no leading zero, unlike the day and month, and a line break separates time and
    // date.
    QCOMPARE(cell(0, 0).toString(), QStringLiteral("8:05:09\n01.03.2024"));
    // 14:30:00 is the default date of a stored result; the fixture adds one minute for row 1.
    QCOMPARE(cell(1, 1).toString(), QStringLiteral("14:31:00\n02.03.2024"));
    QCOMPARE(cell(2, 2).toString(), QStringLiteral("trend"));
    QCOMPARE(cell(3, 2).toString(), QStringLiteral("Analizer"));
    QCOMPARE(cell(0, 3).toString(), QStringLiteral("first"));
    QCOMPARE(cell(2, 4).toString(), QStringLiteral("Object third"));
    QCOMPARE(cell(3, 4).toString(), QStringLiteral("not specified"));
    QCOMPARE(cell(2, 5).toString(), QStringLiteral("P-02"));
    QCOMPARE(cell(1, 6).toString(), QStringLiteral("second.wav"));
    const analizer_item* first = model.getItem(model.index(0, 0));
    // Both texts are shorter than 1024 bytes, so the size is shown in plain bytes without a
    // decimal.
    QCOMPARE(cell(0, 7).toString(), QStringLiteral("%1 B").arg(first->resultLength));
    QCOMPARE(cell(0, 8).toString(), QStringLiteral("%1 B").arg(first->debugLength));
    // The report icon is the hosting tool's resource: none here.
    QVERIFY(cell(3, 7, Qt::DecorationRole).canConvert<QIcon>());
    QVERIFY(cell(3, 7, Qt::DecorationRole).value<QIcon>().isNull());
    // Without a report there is no decoration at all, which differs from row 3, where an icon is
    // answered even though it is null.
    QVERIFY(!cell(0, 7, Qt::DecorationRole).isValid());
    QVERIFY(!cell(0, 0, Qt::ToolTipRole).isValid());
    // A fixed cell answers a default brush as its background, not an invalid value as for the tool
    // tip.
    QCOMPARE(cell(0, 0, Qt::BackgroundRole).value<QBrush>(), QBrush());
    QVERIFY(!cell(0, 0, Qt::EditRole).isValid());
}

// The expected text comes from QDateTime::toString(), so the rows pick the places where another
// way of formatting could differ: hour 0, a year that needs a leading zero, milliseconds that are
// dropped, and an invalid date, which gives an empty text.
void tst_analizer_points_model::datesAsQtFormats_data()
{
    QTest::addColumn<QString>("iso");
    QTest::newRow("morning") << "2024-03-01T08:05:09";
    QTest::newRow("afternoon") << "2024-12-31T23:59:59";
    QTest::newRow("midnight") << "2000-01-01T00:00:00";
    QTest::newRow("milliseconds") << "2024-03-01T10:00:00.999";
    QTest::newRow("early year") << "0987-06-05T04:03:02";
    QTest::newRow("invalid") << "not a date";
}

void tst_analizer_points_model::datesAsQtFormats()
{
    QFETCH(QString, iso);
    const QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    // The same text goes into both dates, so each data row tests the record date in column 0 and
    // the calculation date in column 1.
    analizer_points_model model(nullptr, QJsonArray{QJsonObject{{"calcDate", iso}, {"recordDate", iso}}},
                                nullptr);
    QCOMPARE(model.data(model.index(0, 0)).toString(), time.toString("h:mm:ss\ndd.MM.yyyy"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), time.toString("h:mm:ss\ndd.MM.yyyy"));
    // The packed line has no row number in front; getCSVBuffer() adds that. Its first field is the
    // calculation date and its second the record date, the reverse of the table, with a space in
    // place of the line break.
    const QString line = model._packItemToCSV(model.getItem(model.index(0, 0)));
    QCOMPARE(line.section(u'\t', 0, 0), time.toString("h:mm:ss dd.MM.yyyy"));
    QCOMPARE(line.section(u'\t', 1, 1), time.toString("h:mm:ss dd.MM.yyyy"));
}

void tst_analizer_points_model::sizeText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<qulonglong>("bytes");
    QTest::addColumn<QString>("expected");

    const QLocale c = QLocale::c();
    QTest::newRow("0") << c << 0ull << "0 B";
    QTest::newRow("1023") << c << 1023ull << "1023 B";
    QTest::newRow("1024") << c << 1024ull << "1.0 KiB";
    QTest::newRow("1536") << c << 1536ull << "1.5 KiB";
    // The unit is chosen from the exact size: 1048575 is one byte short of a MiB, so it stays in
    // KiB, and 1023.999 is then rounded to 1024.0.
    QTest::newRow("unit before rounding") << c << 1048575ull << "1024.0 KiB";
    QTest::newRow("GiB") << c << 1073741824ull << "1.0 GiB";
    // The largest 64-bit number, just under 2^64, divided by 2^60 gives 16.0; there is no larger
    // unit to move on to.
    QTest::newRow("EiB is the last unit") << c << 18446744073709551615ull << "16.0 EiB";
    const QLocale german(QLocale::German, QLocale::Germany);
    // Digit grouping follows the default locale as well, so 1023 bytes get a separator in German
    // but none in the C locale.
    QTest::newRow("grouping") << german << 1023ull << "1.023 B";
    QTest::newRow("decimal comma") << german << 1536ull << "1,5 KiB";
}

void tst_analizer_points_model::sizeText()
{
    QFETCH(QLocale, locale);
    QFETCH(qulonglong, bytes);
    QFETCH(QString, expected);
    // Set before the size is formatted, as the model uses the default locale; cleanup() sets it
    // back.
    QLocale::setDefault(locale);
    analizer_points_model model(nullptr);
    QCOMPARE(model._dataSizeHR(bytes), expected);
}

void tst_analizer_points_model::thresholdColours_data()
{
    QTest::addColumn<double>("ab");
    QTest::addColumn<double>("bc");
    QTest::addColumn<double>("cd");
    QTest::addColumn<double>("x");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("at ab") << 1.0 << 2.0 << 3.0 << 1.0 << QColor(Qt::green);
    QTest::newRow("below ab") << 1.0 << 2.0 << 3.0 << -5.0 << QColor(Qt::green);
    QTest::newRow("ab..bc") << 1.0 << 2.0 << 3.0 << 1.5 << QColor(Qt::cyan);
    QTest::newRow("at bc") << 1.0 << 2.0 << 3.0 << 2.0 << QColor(Qt::cyan);
    QTest::newRow("bc..cd") << 1.0 << 2.0 << 3.0 << 2.5 << QColor(Qt::yellow);
    QTest::newRow("at cd") << 1.0 << 2.0 << 3.0 << 3.0 << QColor(Qt::yellow);
    QTest::newRow("above cd") << 1.0 << 2.0 << 3.0 << 3.5 << QColor(Qt::red);
    // From here on the limits are not in rising order, and the order of the questions decides.
    // With ab = 5, bc = 2 and cd = 3, the value 2.5 is above bc and so yellow, although it is
    // below ab.
    QTest::newRow("ab > bc, above cd") << 5.0 << 2.0 << 3.0 << 4.0 << QColor(Qt::red);
    QTest::newRow("ab > bc, bc..cd") << 5.0 << 2.0 << 3.0 << 2.5 << QColor(Qt::yellow);
    QTest::newRow("ab > bc, below bc") << 5.0 << 2.0 << 3.0 << 1.0 << QColor(Qt::green);
    // 2.5 is above cd = 2, so it is red before bc = 3 is looked at.
    QTest::newRow("cd < bc, between") << 1.0 << 3.0 << 2.0 << 2.5 << QColor(Qt::red);
    QTest::newRow("cd < ab, below ab") << 5.0 << 6.0 << 2.0 << 4.0 << QColor(Qt::red);
}

void tst_analizer_points_model::thresholdColours()
{
    QFETCH(double, ab);
    QFETCH(double, bc);
    QFETCH(double, cd);
    QFETCH(double, x);
    QFETCH(QColor, expected);

    analizer_points_model model(nullptr);
    master_value_item masterValue(QStringLiteral("v"), {QStringLiteral("v")});
    masterValue.ab = ab;
    masterValue.bc = bc;
    masterValue.cd = cd;
    // A default brush has no fill pattern. _calcBrush() therefore has to set the style as well as
    // the colour, or the cell would stay unpainted; both are checked.
    QBrush brush;
    model._calcBrush(&brush, &masterValue, x);
    QCOMPARE(brush.color(), expected);
    QCOMPARE(brush.style(), Qt::SolidPattern);
}

void tst_analizer_points_model::masterCells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("display");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QColor>("background");

    const QString missing = QStringLiteral(
        "The master value path %1 is missing or does not contain a finite number or numeric string.");
    const QString unset = QStringLiteral("This master value is not configured for this point.");
    // An invalid colour marks the rows that expect no background; the test branches on it.
    const QColor none;
    // Three aspects of one cell: the value as a number, its path from the outermost step inwards,
    // and the colour from the limits 1, 2 and 3. 1.5 lies between 1 and 2, so it is cyan.
    QTest::newRow("number") << 0 << rmsColumn << QVariant(1.5) << "{rms}" << QColor(Qt::cyan);
    QTest::newRow("nested") << 0 << peakColumn << QVariant(4.0) << "{peak}{list}[0]" << QColor(Qt::red);
    // The stored text "2,5" is shown as the number 2.5 and coloured like one.
    QTest::newRow("numeric text") << 1 << rmsColumn << QVariant(2.5) << "{rms}" << QColor(Qt::yellow);
    // "N/A" means that the point has this master value but the result holds no number at its path;
    // the tool tip names the path. The next row is the other case: the key belongs to another
    // point, so the cell is empty.
    QTest::newRow("missing") << 1 << peakColumn << QVariant("N/A") << missing.arg("{peak}{list}[0]") << none;
    QTest::newRow("not configured") << 0 << tempColumn << QVariant(QString()) << unset << none;
    QTest::newRow("other point") << 2 << rmsColumn << QVariant(3.5) << "{rms}" << QColor(Qt::red);
    // The temp limits are 50, 60 and 70, so 40 is below the first and green.
    QTest::newRow("other point's key") << 2 << tempColumn << QVariant(40.0) << "{temp}" << QColor(Qt::green);
    QTest::newRow("analyser row") << 3 << tempColumn << QVariant("N/A") << missing.arg("{temp}") << none;
    // Only the first point has peak, so for the analyser row of the second point it is not
    // configured rather than missing.
    QTest::newRow("key of no model") << 3 << peakColumn << QVariant(QString()) << unset << none;
}

void tst_analizer_points_model::masterCells()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, display);
    QFETCH(QString, toolTip);
    QFETCH(QColor, background);

    fixture f;
    analizer_points_model model(f.project.storage());
    f.fill(model);
    const QModelIndex index = model.index(row, column);
    QCOMPARE(model.data(index), display);
    QCOMPARE(model.data(index, Qt::ToolTipRole).toString(), toolTip);
    const QBrush brush = model.data(index, Qt::BackgroundRole).value<QBrush>();
    if (background.isValid()) {
        QCOMPARE(brush.color(), background);
        QCOMPARE(brush.style(), Qt::SolidPattern);
    } else {
        // Equality with a default brush also rules out a brush that has a colour set but no
        // pattern.
        QCOMPARE(brush, QBrush());
    }
}

void tst_analizer_points_model::exportsTabSeparated()
{
    fixture f;
    analizer_points_model model(f.project.storage());
    const QString fixedHeader =
        "#\tcalcDate\trecordDate\tresultLength\ttag\tcomment\trecordFileName\tobjectName\tpointLabel\t";
    // Without results there are no master value keys, and the export is just the header line with
    // its line break.
    QCOMPARE(model.getCSVBuffer(), fixedHeader + "\n");

    f.fill(model);
    const QStringList lines = model.getCSVBuffer().split(u'\n');
    QCOMPARE(lines.size(), 6); // header, four rows, the empty rest after the last "\n"
    // Every field is followed by a tab, the last one too, so the header ends with a tab.
    QCOMPARE(lines.at(0), fixedHeader + "peak\trms\ttemp\t");
    const analizer_item* first = model.getItem(model.index(0, 0));
    // After the label come peak, rms and temp: "4", "1,5" and an empty field. The decimal point is
    // written as a comma, whatever the locale.
    QCOMPARE(lines.at(1),
             QStringLiteral("1\t14:30:00 02.03.2024\t8:05:09 01.03.2024\t%1\tdiag\tfirst\tfirst.wav\t"
                            "Object first\tP-01\t4\t1,5\t\t")
                 .arg(first->resultLength));
    // The table shows "N/A" for this missing peak, but the export leaves the field empty, the same
    // as for a key that is not configured.
    QVERIFY(lines.at(2).endsWith("\tP-01\t\t2,5\t\t"));
    QVERIFY(lines.at(3).startsWith("3\t"));
    // Empty peak, then rms 3,5 and temp 40: a whole number gets no decimals.
    QVERIFY(lines.at(3).endsWith("\tP-02\t\t3,5\t40\t"));
    QVERIFY(lines.at(4).endsWith("\tnot specified\tP-02\t\t0,5\t\t"));
    QVERIFY(lines.at(5).isEmpty());

    // Only the shown rows, numbered from 1; nothing is escaped.
    model.getFilteredItems()->at(2)->playerComment = QStringLiteral("a\tb");
    model.setFilter({f.p2->uuid.toString()});
    model.refreshFilter();
    const QStringList shown = model.getCSVBuffer().split(u'\n');
    // The header, the second point's two rows and the empty rest.
    QCOMPARE(shown.size(), 4);
    QVERIFY(shown.at(1).startsWith("1\t"));
    // The tab inside the comment splits it into two fields, so this line has one field more than
    // its header.
    QVERIFY(shown.at(1).contains("\ttrend\ta\tb\tthird.wav\t"));
}

void tst_analizer_points_model::exportsNumbers_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");

    // The expected texts have at most six significant digits and no trailing zeros: 1234567
    // becomes 1,23457e+06, and numbers below 0.0001 change to the exponent form.
    QTest::newRow("decimal") << QJsonValue(1234.5) << "1234,5";
    QTest::newRow("small") << QJsonValue(0.000012345) << "1,2345e-05";
    QTest::newRow("1e-4 is fixed") << QJsonValue(0.0001) << "0,0001";
    QTest::newRow("six digits") << QJsonValue(123456.0) << "123456";
    QTest::newRow("rounded to six") << QJsonValue(1234567.0) << "1,23457e+06";
    QTest::newRow("negative") << QJsonValue(-2.0) << "-2";
    QTest::newRow("zero") << QJsonValue(0.0) << "0";
    QTest::newRow("large exponent") << QJsonValue(1.5e120) << "1,5e+120";
}

void tst_analizer_points_model::exportsNumbers()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);

    // Whatever the default locale: the C form.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Declared before the model, as it is passed by address and has to outlive its user.
    master_value_model masterValues(QJsonArray{masterValue("v", {"v"}, 1, 2, 3, 0xff000000)});
    analizer_points_model model(nullptr, QJsonArray{QJsonObject{{"resultJSON", QJsonObject{{"v", value}}}}},
                                &masterValues);
    const QString line = model._packItemToCSV(model.getItem(model.index(0, 0)));
    // Field 8, counted from 0, follows the eight fixed fields from calcDate to pointLabel, so it
    // is the first master value.
    QCOMPARE(line.section(u'\t', 8, 8), expected);
    // The packed line ends with the tab of its last field; it has no line break of its own.
    QVERIFY(line.endsWith(expected + "\t"));
}

// "rows" are the rows handed to hideResults(), "left" the comments of the results that remain in
// all, and "resets" the model resets the call may cause: one for the whole call, however many rows
// go, and none if nothing is removed.
void tst_analizer_points_model::hidesResults_data()
{
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("resets");

    const QStringList all{"first", "second", "third", "fourth"};
    QTest::newRow("one") << false << QList<int>{1} << false << false
                         << QStringList{"first", "third", "fourth"} << 1;
    // The view can hand over one index per selected cell, so a row may come twice. Removing it
    // twice would take "fourth" along with "third".
    QTest::newRow("same row twice") << false << QList<int>{2, 2} << false << false
                                    << QStringList{"first", "second", "fourth"} << 1;
    // Rows may come in any order. If row 0 were removed first, "fourth" would move from row 3 to
    // row 2, and the second removal would miss it.
    QTest::newRow("two, reversed") << false << QList<int>{3, 0} << false << false
                                   << QStringList{"second", "third"} << 1;
    QTest::newRow("empty list") << false << QList<int>{} << false << false << all << 0;
    QTest::newRow("foreign only") << false << QList<int>{0, 1} << true << false << all << 0;
    // An index kept by a view after the table shrank: its row is past the end.
    QTest::newRow("stale row") << false << QList<int>{3} << false << true
                               << QStringList{"second", "third", "fourth"} << 0;
    // Filtered: rows of the shown list, mapped into all results.
    QTest::newRow("filtered") << true << QList<int>{1} << false << false
                              << QStringList{"first", "second", "third"} << 1;
    // The filter leaves two rows, so the model answers an invalid index for row 2 and nothing may
    // be hidden.
    QTest::newRow("filtered, invalid index") << true << QList<int>{2} << false << false << all << 0;
}

void tst_analizer_points_model::hidesResults()
{
    QFETCH(bool, filtered);
    QFETCH(QList<int>, rows);
    QFETCH(bool, foreign);
    QFETCH(bool, stale);
    QFETCH(QStringList, left);
    QFETCH(int, resets);

    fixture f;
    analizer_points_model model(f.project.storage());
    f.fill(model);
    if (filtered) {
        model.setFilter({f.p2->uuid.toString()});
        model.refreshFilter();
    }
    // Has more rows than the table, so that the foreign indexes are valid ones of their own model.
    QStandardItemModel other(8, 13);
    QList<QModelIndex> indexes;
    for (int row : rows)
        indexes.append(foreign ? other.index(row, 0) : model.index(row, 0));
    // Runs after the indexes were taken: row 3 was valid then, but with three rows left it points
    // past the end.
    if (stale)
        model.hideResult(model.index(0, 0));

    // Created only now, so that the reset caused by the stale step above is not counted.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.hideResults(indexes);
    QCOMPARE(reset.size(), resets);
    // Read from items and not through the rows, so that results a filter keeps out of sight are
    // counted too.
    QStringList comments;
    for (const analizer_item* item : std::as_const(*model.items))
        comments.append(item->playerComment);
    QCOMPARE(comments, left);
    // The shown list is rebuilt from the filter's points.
    for (const analizer_item* item : std::as_const(*model.filteredItems))
        QCOMPARE(item->pointUUID, f.p2->uuid.toString());
    // Nothing left the database.
    storage_test::raw_connection raw(storage_test::databasePath(f.project.dir.path()));
    // All four results are still stored, three in the point table and the analyser's in its own.
    QCOMPARE(raw.scalar("SELECT COUNT(*) FROM pointResults").toInt(), 3);
    QCOMPARE(raw.scalar("SELECT COUNT(*) FROM analizerResults").toInt(), 1);
}

void tst_analizer_points_model::hidesShownRows()
{
    fixture f;
    analizer_points_model model(f.project.storage());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.fill(model);
    model.setFilter({f.p1->uuid.toString()});
    model.refreshFilter();
    // Despite its name it goes by what is shown, not by a selection: the first point's two results
    // go, and the second point's two stay in items.
    model.hideSelectedResults();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.items->size(), 2);
    // Hiding every shown row does not lift the filter; the table stays empty until resetFilter().
    QVERIFY(model.isFiltered);
    QCOMPARE(model.filterPointUUIDs, QList<QString>{f.p1->uuid.toString()});

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.hideSelectedResults(); // nothing shown: no reset
    QCOMPARE(reset.size(), 0);

    model.resetFilter();
    model.refreshFilter();
    QCOMPARE(model.rowCount(), 2);
    // Without a filter all results are shown, so the same call empties items.
    model.hideSelectedResults();
    QCOMPARE(model.items->size(), 0);
    QCOMPARE(model.rowCount(), 0);
}

void tst_analizer_points_model::filterNeedsRefresh()
{
    fixture f;
    analizer_points_model model(f.project.storage());
    f.fill(model);
    QCOMPARE(model.rowCount(), 4);
    model.setFilter({f.p2->uuid.toString()});
    // The old filtered list (empty) until the refresh.
    QCOMPARE(model.rowCount(), 0);
    // Translates a shown row into its place in items. The answer is -1 for a row that is not in
    // the shown list, which is still empty at this point.
    QCOMPARE(model._getIndexFromFiltered(0), -1);
    model.refreshFilter();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.getItem(model.index(0, 0))->playerComment, QStringLiteral("third"));
    // The second shown row is the fourth result, at place 3 in items; rows 2 and -1 lie outside
    // the list of two.
    QCOMPARE(model._getIndexFromFiltered(1), 3);
    QCOMPARE(model._getIndexFromFiltered(2), -1);
    QCOMPARE(model._getIndexFromFiltered(-1), -1);

    // Appended while filtered: shown after the refresh, in items order.
    model.append(f.results({2}), f.p2->masterValueModel);
    QCOMPARE(model.rowCount(), 2);
    model.refreshFilter();
    // The third result is in the table twice now, as append() takes a result it already has;
    // callers can ask hasDoubleResults() first.
    QCOMPARE(model.rowCount(), 3);
    // Answers the list itself, not a copy: filteredItems while a filter is set and items
    // otherwise, as the check after resetFilter() shows.
    QCOMPARE(model.getFilteredItems(), model.filteredItems);

    // UUIDs compare exactly.
    model.setFilter({f.p2->uuid.toString().toUpper()});
    // QUuid writes its hexadecimal digits in lower case, so the upper-case form matches no result.
    model.refreshFilter();
    QCOMPARE(model.rowCount(), 0);
    model.resetFilter();
    // Lifting the filter needs no refresh, since the table goes back to items at once.
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.getFilteredItems(), model.items);
    // Goes by the result id: the stored row is already in the table, 999 is not, and an empty
    // array has no doubles.
    QVERIFY(model.hasDoubleResults(f.results({3})));
    QVERIFY(!model.hasDoubleResults(QJsonArray{QJsonObject{{"resultID", 999}}}));
    QVERIFY(!model.hasDoubleResults(QJsonArray()));
}

void tst_analizer_points_model::dragsItemAddresses()
{
    fixture f;
    analizer_points_model model(f.project.storage());
    f.fill(model);
    const auto payload = [&model](const QModelIndexList& indexes) {
        // The caller owns the object that mimeData() answers, so the pointer takes it over.
        std::unique_ptr<QMimeData> mime(model.mimeData(indexes));
        return mime->data("analizer/point");
    };
    const auto address = [&model](int row) {
        // The payload is the item's address widened to 64 bits. It means something only inside
        // this process and only as long as the item exists.
        return qint64(quintptr(model.getFilteredItems()->at(row)));
    };

    QModelIndexList oneRow;
    for (int column = 0; column <= 9; ++column)
        oneRow.append(model.index(2, column));
    // A selected row arrives as one index per column, ten here, but gives a single address of 8
    // bytes.
    QByteArray bytes = payload(oneRow);
    QCOMPARE(bytes.size(), 8);
    QDataStream in(bytes);
    qint64 value = 0;
    in >> value;
    // QDataStream reads back in its default byte order, which is big-endian, so the lowest 8 bits
    // of the address are in the last byte.
    QCOMPARE(value, address(2));
    // Big-endian.
    QCOMPARE(quint8(bytes.at(7)), quint8(address(2) & 0xff));

    // Rows in index order, each once; a stale row is skipped.
    QStandardItemModel other(9, 1);
    bytes = payload({model.index(3, 0), model.index(0, 1), model.index(3, 4), other.index(8, 0)});
    // Four indexes give two addresses: the second index of row 3 is a repeat, and row 8 does not
    // exist in a table of four rows.
    QCOMPARE(bytes.size(), 16);
    QDataStream two(bytes);
    qint64 a = 0;
    qint64 b = 0;
    two >> a >> b;
    // Row 3 comes first because its index did; the addresses are not sorted by row.
    QCOMPARE(a, address(3));
    QCOMPARE(b, address(0));
    QVERIFY(payload({}).isEmpty());
}

void tst_analizer_points_model::attachesMasterValueModels()
{
    fixture f;
    analizer_points_model model(f.project.storage());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append(f.results({0, 1, 2, 3}), nullptr);
    // Results without a master value model add no keys, so only the nine fixed columns and the
    // empty one are there.
    QCOMPARE(model.columnCount(), 10);
    QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(),
             QStringLiteral("8:05:09\n01.03.2024"));

    // One point's results.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The index only names the point: row 3 is given, but row 2 of the same point gets the model
    // too and shows its temp of 40 below.
    model.setMasterValueModel(f.p2->masterValueModel, model.index(3, 0));
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.columnCount(), 12); // rms, temp
    QCOMPARE(model.data(model.index(2, tempColumn - 1)), QVariant(40.0));
    QVERIFY(!model.getItem(model.index(0, 0))->masterValueModel);
    // Column 9 is rms now, brought in by the second point. Row 0 has no model, so its cell is an
    // empty text, as for a key that is not configured.
    QCOMPARE(model.data(model.index(0, 9)), QVariant(QString()));
    model.setMasterValueModel(f.p1->masterValueModel, model.index(0, 0));
    QCOMPARE(model.columnCount(), 13);
    // Every item's model is merged again: rms keeps the first registration (point 1's, in items order).
    QCOMPARE(model.headerData(rmsColumn, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(),
             QColor(0xff0000));

    // Nothing for a null model or an index without item.
    model.setMasterValueModel(nullptr, model.index(0, 0));
    model.setMasterValueModel(f.p2->masterValueModel, QModelIndex());
    model.setMasterValueModelForAll(nullptr);
    model.setMasterValueModelForFiltered(nullptr);
    // Still the two resets of the successful calls: the four calls above return without touching
    // the table.
    QCOMPARE(reset.size(), 2);

    // The shown results only, when filtered.
    model.setFilter({f.p1->uuid.toString()});
    model.setMasterValueModelForFiltered(f.p2->masterValueModel);
    QCOMPARE(model.getItem(model.index(0, 0)), nullptr); // not refreshed yet
    // The model goes by the points of the filter and not by the shown list, which is still empty,
    // so the first point's results get it before any refresh.
    QCOMPARE(model.items->at(0)->masterValueModel, f.p2->masterValueModel);
    QCOMPARE(model.items->at(3)->masterValueModel, f.p2->masterValueModel);
    // The values are calculated anew from the result, with the number as y and 0 as x. "peak"
    // belonged to the replaced model and is gone from the map.
    QCOMPARE(model.items->at(0)->masterValues->value("rms"), QPointF(0, 1.5));
    QVERIFY(!model.items->at(0)->masterValues->contains("peak"));
    // No result uses the first point's model any more, so its peak column disappears: nine fixed,
    // rms, temp and the empty one.
    QCOMPARE(model.columnCount(), 12);
    model.resetFilter();
    model.setMasterValueModelForFiltered(f.p1->masterValueModel);
    for (const analizer_item* item : std::as_const(*model.items))
        QCOMPARE(item->masterValueModel, f.p1->masterValueModel);

    model.setMasterValueModelForAll(f.p2->masterValueModel);
    QCOMPARE(model.columnCount(), 12);
    // With the first point's model unused, the second point's rms is the first one registered, and
    // its green replaces the red.
    QCOMPARE(model.headerData(rmsColumn - 1, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(),
             QColor(0x00ff00));
    QCOMPARE(model.data(model.index(1, 9)), QVariant(2.5));
}

void tst_analizer_points_model::rereadsAndRestores()
{
    fixture f;
    analizer_points_model model(f.project.storage());
    f.fill(model);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Both ids are 1, as each table has its own numbering. That is why the updates below also name
    // the tag.
    const int analyser = model.getItem(model.index(3, 0))->resultID;
    const int tagged = model.getItem(model.index(0, 0))->resultID;

    // New debug output into the right table of each.
    const QJsonObject debug{{"specs", QJsonArray{specState("S1")}}};
    model.updateItem(analyser, analizer_item::analizerTag(), debug);
    model.updateItem(tagged, QStringLiteral("diag"), debug);
    QCOMPARE(f.rows.at(3).load(f.project.storage()).value("debugJSON").toObject(), debug);
    QCOMPARE(f.rows.at(0).load(f.project.storage()).value("debugJSON").toObject(), debug);
    // The neighbouring result of the same tag must keep its empty debug output.
    QCOMPARE(f.rows.at(1).load(f.project.storage()).value("debugJSON").toObject(), QJsonObject());

    // Recalculated in the database, then re-read: values and master values follow.
    stored_result changed = f.rows.at(3);
    // The copy keeps the point, recording and tag of row 3, so storing it replaces that row
    // instead of adding one.
    changed.result = QJsonObject{{"rms", 2.5}, {"temp", 65}};
    changed.store(f.project.storage());
    model.reloadItem(analyser);
    const analizer_item* item = model.getItem(model.index(3, 0));
    QCOMPARE(item->tag, QStringLiteral("Analizer"));
    QCOMPARE(item->pointLabel, QStringLiteral("P-02"));
    // analizer_item::reloadItem() leaves the master values as they were, so the model has to
    // calculate them after the re-read; otherwise this cell would still show 0.5.
    QCOMPARE(model.data(model.index(3, rmsColumn)), QVariant(2.5));
    QCOMPARE(model.data(model.index(3, tempColumn)), QVariant(65.0));
    // 65 lies between the limits 60 and 70, so the cell, which was "N/A" before, is yellow.
    QCOMPARE(model.data(model.index(3, tempColumn), Qt::BackgroundRole).value<QBrush>().color(),
             QColor(Qt::yellow));
    QVERIFY(!item->hasReport);
}

void tst_analizer_points_model::updateItemKeepsTheOtherTable_data()
{
    QTest::addColumn<int>("row");            // the model row whose id is given
    QTest::addColumn<QString>("tag");        // null: the form without a tag
    QTest::addColumn<QList<int>>("written"); // fixture rows that get the output
    // Id 1 exists in both tables, and without a tag there is no telling which is meant, so nothing
    // is written.
    QTest::newRow("id of both tables") << 0 << QString() << QList<int>{};
    // Id 2 exists only in the point table, so the id alone is enough.
    QTest::newRow("id of the point table only") << 1 << QString() << QList<int>{1};
    QTest::newRow("point table by tag") << 0 << QStringLiteral("diag") << QList<int>{0};
    QTest::newRow("analyser table by tag") << 3 << analizer_item::analizerTag() << QList<int>{3};
}

void tst_analizer_points_model::updateItemKeepsTheOtherTable()
{
    QFETCH(int, row);
    QFETCH(QString, tag);
    QFETCH(QList<int>, written);
    fixture f;
    analizer_points_model model(f.project.storage());
    f.fill(model);
    // Both tables number from 1: the first point result and the analyser's share an id.
    QCOMPARE(model.getItem(model.index(0, 0))->resultID, 1);
    QCOMPARE(model.getItem(model.index(3, 0))->resultID, 1);
    QCOMPARE(model.getItem(model.index(1, 0))->resultID, 2);
    const int id = model.getItem(model.index(row, 0))->resultID;
    const QJsonObject debug{{"specs", QJsonArray{specState("S1")}}};
    storage_test::log_capture log;
    // A null string, as opposed to an empty one, selects the overload without a tag.
    if (tag.isNull())
        model.updateItem(id, debug);
    else
        model.updateItem(id, tag, debug);
    // All four results are checked, in the database and in the item's memory, so that a write into
    // the wrong table or an update of only one of the two places is noticed.
    for (int i = 0; i < f.rows.size(); ++i) {
        const QJsonObject stored = f.rows.at(i).load(f.project.storage()).value("debugJSON").toObject();
        QCOMPARE(stored, written.contains(i) ? debug : QJsonObject());
        QCOMPARE(model.items->at(i)->debugJSON.toObject(), written.contains(i) ? debug : QJsonObject());
    }
    // A refused update leaves one warning and a successful one none.
    QCOMPARE(log.matching(QtWarningMsg, "\\[analizer_points_model\\] updateItem: ").size(),
             written.isEmpty() ? 1 : 0);
}

void tst_analizer_points_model::appendsRecalculated()
{
    fixture f;
    analizer_points_model model(f.project.storage());
    f.fill(model);
    // A second tag of the second result's recording (its id is used by no
    // analyser row: ids are per table).
    stored_result other = f.rows.at(1);
    // Same object, point and recording as row 1, but another tag makes it a row of its own beside
    // the first.
    other.tag = QStringLiteral("trend");
    other.result = QJsonObject{{"rms", 9.0}};
    other.store(f.project.storage());

    const int id = model.getItem(model.index(1, 0))->resultID;
    model.setFilter({f.p1->uuid.toString()});
    // The id leads to the recording and the tag picks the result: the id is that of the "diag"
    // row, but the result appended is the "trend" one with rms 9.
    model.appendRecalcedResult(id, "trend", f.p1->masterValueModel);
    QCOMPARE(model.items->size(), 5);
    // The filter was set but not refreshed before the call. The call does it itself, so "first",
    // "second" and the new result are shown.
    QCOMPARE(model.rowCount(), 3); // refreshed
    const analizer_item* added = model.items->last();
    QCOMPARE(added->tag, QStringLiteral("trend"));
    QCOMPARE(added->masterValues->value("rms"), QPointF(0, 9.0));
    QCOMPARE(added->masterValueModel, f.p1->masterValueModel);

    // No row under that tag: an empty item is appended.
    model.appendRecalcedResult(id, "none", f.p1->masterValueModel);
    QCOMPARE(model.items->size(), 6);
    // An empty item is recognised by its id of 0 and the default texts; callers that pass a tag
    // without a stored result have to expect one.
    QCOMPARE(model.items->last()->resultID, 0);
    QCOMPARE(model.items->last()->pointLabel, QStringLiteral("not specified"));
    QCOMPARE(model.rowCount(), 3); // the empty item has no point
    // An unknown id appends nothing.
    model.appendRecalcedResult(123456, "trend", f.p1->masterValueModel);
    // The unknown id differs from the unknown tag: there is no recording to start from, so not
    // even an empty item is added.
    QCOMPARE(model.items->size(), 6);
}

void tst_analizer_points_model::destructorLogs()
{
    storage_test::log_capture log;
    {
        // Two empty objects still make two items. Null storage is enough, as neither construction
        // nor destruction reads the database here.
        analizer_points_model model(nullptr, QJsonArray{QJsonObject(), QJsonObject()}, nullptr);
    }
    QCOMPARE(log.matching(QtDebugMsg, "^\\d\\d:\\d\\d:\\d\\d \\[analizer_points_model\\] "
                                      "analizer_points_model::~analizer_points_model\\(\\)$")
                 .size(),
             1);
    // The model owns its items: both log their destructor when it goes.
    QCOMPARE(log.matching(QtDebugMsg, "analizer_item::destructor$").size(), 2);
}

// Needs a GUI application, unlike the test of the single item, because the cells answer icons and
// brushes.
QTEST_MAIN(tst_analizer_points_model)
#include "tst_analizer_points_model.moc"
