// The result table: a sparse table of JSON cells with header arrays that is at
// the same time a table model; what views are told, what they read, and what
// scripts see through "kvr.table".
#include "script_test_support.h"

#include <kvr_script/table.h>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <climits>

using kvr::scr::table;

namespace {

// Everything a table tells its views, in order, one line per signal.
class model_log
{
public:
    // The handlers capture this and stay connected until the table dies. The log must therefore
    // not be copied or moved, and the table must not signal after the log is gone; the tests
    // create it after the table and its setup, so only later changes are recorded.
    explicit model_log(table& t)
    {
        // Makes one handler for the four row and column signals, which share a signature. The
        // label is kept as a bare pointer, so it must be a string literal. The parent index is
        // ignored, since cells have no children.
        const auto range = [this](const char* what) {
            return [this, what](const QModelIndex&, int first, int last) {
                lines << QStringLiteral("%1 %2..%3").arg(QLatin1String(what)).arg(first).arg(last);
                threads << QThread::currentThread();
            };
        };
        QObject::connect(&t, &QAbstractItemModel::rowsInserted, &t, range("rows+"));
        QObject::connect(&t, &QAbstractItemModel::rowsRemoved, &t, range("rows-"));
        QObject::connect(&t, &QAbstractItemModel::columnsInserted, &t, range("cols+"));
        QObject::connect(&t, &QAbstractItemModel::columnsRemoved, &t, range("cols-"));
        QObject::connect(&t, &QAbstractItemModel::dataChanged, &t,
                         [this](const QModelIndex& a, const QModelIndex& b, const QList<int>& roles) {
                             // Roles are logged as numbers in the order sent. In Qt 0 is display,
                             // 9 foreground, 8 background and 7 text alignment, which explains the
                             // [0,9,8,7] in the expected lines; a change of order fails the tests
                             // too.
                             QStringList r;
                             for (int role : roles)
                                 r << QString::number(role);
                             lines << QStringLiteral("data %1,%2..%3,%4 [%5]")
                                          .arg(a.row())
                                          .arg(a.column())
                                          .arg(b.row())
                                          .arg(b.column())
                                          .arg(r.join(QLatin1Char(',')));
                             threads << QThread::currentThread();
                         });
        QObject::connect(&t, &QAbstractItemModel::headerDataChanged, &t,
                         [this](Qt::Orientation o, int first, int last) {
                             lines << QStringLiteral("header %1 %2..%3")
                                          .arg(o == Qt::Vertical ? QLatin1Char('V') : QLatin1Char('H'))
                                          .arg(first)
                                          .arg(last);
                         });
        QObject::connect(&t, &QAbstractItemModel::modelReset, &t,
                         [this] { lines << QStringLiteral("reset"); });
        QObject::connect(&t, &table::vheaders_changed, &t, [this] { lines << QStringLiteral("vheaders"); });
        QObject::connect(&t, &table::hheaders_changed, &t, [this] { lines << QStringLiteral("hheaders"); });
    }

    // Hands out the lines gathered so far and leaves the log empty, so each comparison sees just
    // the signals since the previous call. The thread list is not reset.
    QStringList take()
    {
        QStringList out;
        out.swap(lines);
        return out;
    }

    QStringList lines;
    QList<QThread*> threads;
};

// Text that does not parse gives an empty object, which equals the cell of an unset position. A
// typo in an expected literal can thus look like a cell that was not set.
QJsonObject obj(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// As with obj, text that does not parse, or that holds an object, gives an empty array.
QJsonArray arr(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}

using point = QPair<int, int>;

} // namespace

class tst_table : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void set_cell_announces_growth_data();
    void set_cell_announces_growth();
    void cell_roles_data();
    void cell_roles();
    void setters_keep_the_other_members();
    void bad_positions_change_nothing_data();
    void bad_positions_change_nothing();
    void headers_count_and_answer();
    void clear_resets_once();
    void script_interface();
    void changes_from_a_delivering_thread();

private:
    test::log_lines* m_log = nullptr;
};

void tst_table::initTestCase()
{
    // initTestCase runs before the first test function, so the static path is set by the time a
    // test creates an engine.
    kvr::scr::engine::hw_path = QStringLiteral(KVR_SCRIPT_TEST_HW);
    m_log = new test::log_lines;
}

void tst_table::set_cell_announces_growth_data()
{
    QTest::addColumn<QList<point>>("before");
    QTest::addColumn<int>("vheaders");
    QTest::addColumn<point>("at");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<point>("size");

    // A position at row 2, column 3 needs 3 rows and 4 columns. Rows are announced before columns,
    // and no data signal follows, since the inserted range already covers the new cell.
    QTest::newRow("empty table") << QList<point>{} << 0 << point(2, 3)
                                 << QStringList{"rows+ 0..2", "cols+ 0..3"} << point(3, 4);
    // The cell at (2,3) made the table 3 by 4, so column 5 adds columns 4 and 5 while row 1 exists
    // already.
    QTest::newRow("new column only") << QList<point>{{2, 3}} << 0 << point(1, 5) << QStringList{"cols+ 4..5"}
                                     << point(3, 6);
    QTest::newRow("new row only") << QList<point>{{2, 3}} << 0 << point(4, 1) << QStringList{"rows+ 3..4"}
                                  << point(5, 4);
    QTest::newRow("empty position inside")
        << QList<point>{{2, 3}} << 0 << point(0, 0) << QStringList{"data 0,0..0,0 [0,9,8,7]"} << point(3, 4);
    QTest::newRow("overwrite") << QList<point>{{2, 3}, {1, 1}} << 0 << point(1, 1)
                               << QStringList{"data 1,1..1,1 [0,9,8,7]"} << point(3, 4);
    // Five headers give five rows although only row 0 has a cell. Writing to row 4 therefore fills
    // an existing row and must be announced as a data change, not as an insertion.
    QTest::newRow("row of a header") << QList<point>{{0, 0}} << 5 << point(4, 0)
                                     << QStringList{"data 4,0..4,0 [0,9,8,7]"} << point(5, 1);
}

void tst_table::set_cell_announces_growth()
{
    // The alias point is needed here: the comma in QPair<int, int> would split the macro's
    // arguments.
    QFETCH(QList<point>, before);
    QFETCH(int, vheaders);
    QFETCH(point, at);
    QFETCH(QStringList, expected);
    QFETCH(point, size);

    table t;
    // The tester listens to the model's signals and checks each change against the model's counts
    // and indexes, turning a mismatch into a test failure. It is declared after the table so that
    // it is destroyed first.
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(t.rowCount(), 0);
    QCOMPARE(t.columnCount(), 0);
    for (const point& p : before)
        t.set_cell(p.first, p.second, obj(R"({"value": "old"})"));
    QJsonArray headers;
    for (int i = 0; i < vheaders; ++i)
        headers.append(i);
    // Headers are set before the log exists, so the rows they add do not show up in the expected
    // signals.
    if (vheaders)
        t.set_vheaders(headers);

    model_log log(t);
    t.set_cell(at.first, at.second, obj(R"({"value": "new", "color": 255})"));
    QCOMPARE(log.take(), expected);
    QCOMPARE(t.rowCount(), size.first);
    QCOMPARE(t.columnCount(), size.second);
    QCOMPARE(t.data(t.index(at.first, at.second)).toString(), QStringLiteral("new"));
    QCOMPARE(t.cell(at.first, at.second), obj(R"({"value": "new", "color": 255})"));
    // Only cells that were set exist.
    QCOMPARE(t.data(t.index(size.first - 1, 0), Qt::BackgroundRole).isValid(),
             t.cell(size.first - 1, 0) != QJsonObject());
}

void tst_table::cell_roles_data()
{
    QTest::addColumn<QJsonObject>("cell");
    QTest::addColumn<QVariant>("display");
    QTest::addColumn<QVariant>("foreground");
    QTest::addColumn<QVariant>("background");
    QTest::addColumn<QVariant>("alignment");

    // 16711680 is 0xff0000 and 65280 is 0x00ff00. Alignment 33 is left (1) plus top (32).
    QTest::newRow("full") << obj(R"({"value": "x", "color": 16711680, "bgnd": 65280, "align": 33})")
                          << QVariant("x") << QVariant(QColor(255, 0, 0)) << QVariant(QColor(0, 255, 0))
                          << QVariant(33);
    // Members left out of a cell read as black on white, centred: 132 is horizontal centre (4)
    // plus vertical centre (128).
    QTest::newRow("defaults") << obj(R"({"value": 1.5})") << QVariant(1.5) << QVariant(QColor(Qt::black))
                              << QVariant(QColor(Qt::white)) << QVariant(132);
    // 1193046 is 0x123456. Without a value the display role is invalid, while the other roles
    // still get their defaults.
    QTest::newRow("colour only") << obj(R"({"color": 1193046})") << QVariant()
                                 << QVariant(QColor(0x12, 0x34, 0x56)) << QVariant(QColor(Qt::white))
                                 << QVariant(132);
    // A colour with bits above 0xRRGGBB is still opaque.
    QTest::newRow("alpha bits ignored")
        << obj(R"({"value": true, "bgnd": 2147549183})") << QVariant(true) << QVariant(QColor(Qt::black))
        << QVariant(QColor(0, 255, 255)) << QVariant(132);
    // An empty object gets no defaults at all, unlike a cell with just one member; it reads the
    // same as a position that was never set.
    QTest::newRow("empty object") << QJsonObject() << QVariant() << QVariant() << QVariant() << QVariant();
}

void tst_table::cell_roles()
{
    QFETCH(QJsonObject, cell);
    QFETCH(QVariant, display);
    QFETCH(QVariant, foreground);
    QFETCH(QVariant, background);
    QFETCH(QVariant, alignment);

    table t;
    // Setting (1,1) makes the table 2 by 2, so (0,0) below is a valid index whose cell was not
    // set.
    t.set_cell(1, 1, cell);
    const QModelIndex at = t.index(1, 1);
    QCOMPARE(t.data(at, Qt::DisplayRole), display);
    QCOMPARE(t.data(at, Qt::ForegroundRole), foreground);
    QCOMPARE(t.data(at, Qt::BackgroundRole), background);
    QCOMPARE(t.data(at, Qt::TextAlignmentRole), alignment);
    QCOMPARE(t.data(at, Qt::ToolTipRole), QVariant());
    QCOMPARE(t.cell(at), cell);
    // A table's cells have no children.
    QCOMPARE(t.rowCount(at), 0);
    QCOMPARE(t.columnCount(at), 0);
    // A position without a cell reads as nothing.
    QCOMPARE(t.data(t.index(0, 0), Qt::BackgroundRole), QVariant());
    QCOMPARE(t.cell(t.index(0, 0)), QJsonObject());
}

void tst_table::setters_keep_the_other_members()
{
    table t;
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // A colour on an empty table makes the cell, holding only the colour.
    t.set_color(0, 0, 0x0000ff);
    QCOMPARE(t.cell(0, 0), obj(R"({"color": 255})"));
    QCOMPARE(t.data(t.index(0, 0)).toString(), QString());
    QCOMPARE(t.data(t.index(0, 0), Qt::BackgroundRole), QVariant(QColor(Qt::white)));

    model_log log(t);
    t.set_value(0, 0, 7);
    t.set_bgnd(0, 0, 0xffffff);
    t.set_align(0, 0, Qt::AlignLeft | Qt::AlignTop);
    // 0xffffff is 16777215, and left (1) with top (32) is 33. The colour set before the log began
    // must survive the three later setters.
    QCOMPARE(t.cell(0, 0), obj(R"({"value": 7, "color": 255, "bgnd": 16777215, "align": 33})"));
    // Each setter refreshes the cell, the alignment too.
    QCOMPARE(log.take(), QStringList(3, QStringLiteral("data 0,0..0,0 [0,9,8,7]")));
    QCOMPARE(t.data(t.index(0, 0), Qt::TextAlignmentRole), QVariant(33));

    // set_cell replaces the whole cell.
    t.set_cell(0, 0, obj(R"({"value": "only"})"));
    QCOMPARE(t.cell(0, 0), obj(R"({"value": "only"})"));
    QCOMPARE(t.data(t.index(0, 0), Qt::ForegroundRole), QVariant(QColor(Qt::black)));
}

void tst_table::bad_positions_change_nothing_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::newRow("negative row") << -1 << 0;
    QTest::newRow("negative column") << 0 << -3;
    QTest::newRow("both negative") << INT_MIN << INT_MIN;
    // Its count would not fit an int.
    QTest::newRow("last int row") << INT_MAX << 0;
    QTest::newRow("last int column") << 0 << INT_MAX;
}

void tst_table::bad_positions_change_nothing()
{
    QFETCH(int, row);
    QFETCH(int, col);

    table t;
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // One cell at (1,1) gives a 2 by 2 table, so both a wrong growth and a wrong shrink would show
    // in the counts at the end.
    t.set_cell(1, 1, obj(R"({"value": 1})"));
    model_log log(t);
    // Each write path is tried with the same position, because any of them can create a cell. The
    // empty log proves that no insertion was announced and then undone.
    t.set_cell(row, col, obj(R"({"value": 2})"));
    t.set_value(row, col, 3);
    t.set_color(row, col, 4);
    t.set_bgnd(row, col, 5);
    t.set_align(row, col, 6);
    QCOMPARE(log.take(), QStringList());
    QCOMPARE(t.cell(row, col), QJsonObject());
    QCOMPARE(t.rowCount(), 2);
    QCOMPARE(t.columnCount(), 2);
}

void tst_table::headers_count_and_answer()
{
    table t;
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
    t.set_cell(0, 0, obj(R"({"value": 1})"));
    model_log log(t);

    // Five row headers over cells in row 0 only: five rows, announced.
    t.set_vheaders(arr(R"(["a", 2, true, null, {"x": 1}])"));
    // The row count is the larger of the header count and the last row with a cell plus one: here
    // max(5, 1) = 5.
    QCOMPARE(t.rowCount(), 5);
    QCOMPARE(t.columnCount(), 1);
    // The rows are inserted before the header signals, so a view that handles the refresh already
    // knows sections 1 to 4.
    QCOMPARE(log.take(), (QStringList{"rows+ 1..4", "vheaders", "header V 0..4"}));
    QCOMPARE(t.vheaders(), arr(R"(["a", 2, true, null, {"x": 1}])"));
    QCOMPARE(t.headerData(0, Qt::Vertical).toString(), QStringLiteral("a"));
    QCOMPARE(t.headerData(1, Qt::Vertical).toInt(), 2);
    // A section with no header entry answers its own zero-based number, even outside the table.
    QCOMPARE(t.headerData(7, Qt::Vertical), QVariant(7));
    QCOMPARE(t.headerData(-1, Qt::Vertical), QVariant(-1));
    QCOMPARE(t.headerData(0, Qt::Horizontal), QVariant(0));
    // Other roles are the base model's.
    QCOMPARE(t.headerData(0, Qt::Vertical, Qt::TextAlignmentRole),
             t.QAbstractTableModel::headerData(0, Qt::Vertical, Qt::TextAlignmentRole));

    // A shorter array takes its rows away again, but never a row with cells;
    // the sections that lost their entries are refreshed too.
    t.set_vheaders(arr(R"(["z"])"));
    QCOMPARE(t.rowCount(), 1);
    // Rows 1 to 4 existed only through their headers and go away. The refresh then covers just the
    // section that is left, 0..0.
    QCOMPARE(log.take(), (QStringList{"rows- 1..4", "vheaders", "header V 0..0"}));
    t.set_vheaders(QJsonArray());
    QCOMPARE(t.rowCount(), 1);
    // The array is now empty, yet section 0 stays because of its cell and must be refreshed: its
    // text changes from z to the number 0.
    QCOMPARE(log.take(), (QStringList{"vheaders", "header V 0..0"}));
    QCOMPARE(t.headerData(0, Qt::Vertical), QVariant(0));

    t.set_hheaders(arr(R"(["f", "a"])"));
    QCOMPARE(t.columnCount(), 2);
    QCOMPARE(log.take(), (QStringList{"cols+ 1..1", "hheaders", "header H 0..1"}));
    QCOMPARE(t.headerData(1, Qt::Horizontal).toString(), QStringLiteral("a"));
    t.set_hheaders(arr(R"(["g", "b"])"));
    // Equal length means no column signal, only the new texts.
    QCOMPARE(log.take(), (QStringList{"hheaders", "header H 0..1"}));
    t.set_hheaders(arr(R"(["g", "b"])"));
    // Setting an equal array is no change and stays silent, so a script can repeat it without
    // making views refresh.
    QCOMPARE(log.take(), QStringList());
}

void tst_table::clear_resets_once()
{
    table t;
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
    t.set_vheaders(arr(R"(["a", "b"])"));
    t.set_hheaders(arr(R"(["c"])"));
    // The cell reaches past the headers, giving 4 rows and 3 columns, so both sources of the
    // counts have something to clear.
    t.set_cell(3, 2, obj(R"({"value": 1})"));
    model_log log(t);
    t.clear();
    // The reset stands for everything: neither the header signals nor row or column removals are
    // sent beside it.
    QCOMPARE(log.take(), QStringList{"reset"});
    QCOMPARE(t.rowCount(), 0);
    QCOMPARE(t.columnCount(), 0);
    QCOMPARE(t.vheaders(), QJsonArray());
    QCOMPARE(t.hheaders(), QJsonArray());
    QCOMPARE(t.cell(3, 2), QJsonObject());
    // The counts start again from nothing.
    t.set_cell(0, 0, obj(R"({"value": 1})"));
    // A stale count of 4 rows would show here as a data change instead of insertions from 0.
    QCOMPARE(log.take(), (QStringList{"rows+ 0..0", "cols+ 0..0"}));
}

void tst_table::script_interface()
{
    test::open_engine e;
    table* t = e.table();
    QAbstractItemModelTester tester(t, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // The script covers each kind of JSON value, one write at a negative row that must be ignored
    // without an error, and a third row beyond the two headers. Results are copied into
    // kvr.results because the host reads them from there.
    QVERIFY(e.evaluate(R"(
        var tb = kvr.table;
        tb.vheaders = ["first", "second"];
        tb.hheaders = ["name", "value"];
        tb.set_value(0, 0, "rms");
        tb.set_value(0, 1, 0.25);
        tb.set_value(1, 0, [1, "two"]);
        tb.set_value(1, 1, { "a": 1 });
        tb.set_value(2, 0, null);
        tb.set_color(0, 1, 0xff0000);
        tb.set_bgnd(0, 1, 0x00ff00);
        tb.set_align(0, 1, kvr.align.left + kvr.align.vcenter);
        tb.set_cell(2, 1, { "value": "whole", "color": 255 });
        tb.set_value(-1, 0, "nowhere");
        kvr.results = { "cell": tb.cell(0, 1), "missing": tb.cell(5, 5), "negative": tb.cell(-1, 0),
                        "rows": tb.rowCount(), "vheaders": tb.vheaders };
    )"));
    const QJsonObject results = e.get_results();
    // The alignment is the sum of the script constants left (1) and vcenter (128), 129.
    QCOMPARE(results.value("cell").toObject(), obj(R"({"value": 0.25, "color": 16711680, "bgnd": 65280,
                                                        "align": 129})"));
    QCOMPARE(results.value("missing").toObject(), QJsonObject());
    QCOMPARE(results.value("negative").toObject(), QJsonObject());
    // Row 2 has cells but no header, so there are three rows, while the header array keeps its two
    // entries and is not padded.
    QCOMPARE(results.value("rows").toInt(), 3);
    QCOMPARE(results.value("vheaders").toArray(), arr(R"(["first", "second"])"));
    QCOMPARE(t->cell(1, 0), obj(R"({"value": [1, "two"]})"));
    QCOMPARE(t->cell(1, 1), obj(R"({"value": {"a": 1}})"));
    // A null from a script is stored as a member with the value null, which differs from a cell
    // without a value.
    QCOMPARE(t->cell(2, 0), obj(R"({"value": null})"));
    QCOMPARE(t->cell(2, 1), obj(R"({"value": "whole", "color": 255})"));
    QCOMPARE(t->data(t->index(0, 1), Qt::TextAlignmentRole), QVariant(129));
    QCOMPARE(t->headerData(1, Qt::Horizontal).toString(), QStringLiteral("value"));
    QCOMPARE(t->columnCount(), 2);

    // The next run starts with an empty table.
    QVERIFY(e.evaluate(R"(
        kvr.results = { "rows": kvr.table.rowCount(), "cell": kvr.table.cell(0, 0),
                        "vheaders": kvr.table.vheaders };
    )"));
    // The pointer taken before the first run is used again here: a run empties the same table
    // object rather than making a new one.
    QCOMPARE(e.get_results(), obj(R"({"rows": 0, "cell": {}, "vheaders": []})"));
    QCOMPARE(t->rowCount(), 0);
}

void tst_table::changes_from_a_delivering_thread()
{
    // A script fills the table in its data callback, in the delivering
    // thread, and reads its own writes back at once; the model a view sees
    // changes, and tells of it, in the table's thread only.
    test::fed_device dev(QStringLiteral("A"), 1000, 1);
    // The engine is given a channel of the device, so it is declared after the device and
    // destroyed before it.
    test::open_engine e;
    table* t = e.table();
    QAbstractItemModelTester tester(t, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model_log log(*t);
    e.add_ad(dev.channel(0));
    QVERIFY(e.evaluate(R"(
        var n = 0, wrong = 0;
        kvr.table.hheaders = ["block"];
        function device_recieved_data(id) {
            kvr.table.set_value(n, 0, n);
            kvr.table.set_color(n, 0, n);
            var c = kvr.table.cell(n, 0);
            if (c.value !== n || c.color !== n)
                wrong++;
            if (kvr.table.hheaders[0] !== "block")
                wrong++;
            n++;
        }
    )"));
    // As a compile-time constant it can be read in the lambda below without being captured.
    constexpr int blocks = 50;
    std::unique_ptr<QThread> feeder(QThread::create([&dev] {
        for (int i = 0; i < blocks; ++i)
            dev.deliver(1);
    }));
    feeder->start();
    // Waiting blocks this thread without running its event loop, so changes queued for it are not
    // handled until QTRY_COMPARE processes events.
    QVERIFY(feeder->wait(30000));
    QTRY_COMPARE(t->rowCount(), blocks);

    // One callback is expected for each deliver(1), so n ends at 50. The counter wrong stays 0
    // only if each callback read back at once the value and colour it had just written.
    QCOMPARE(test::locked_js(e, "n").toInt(), blocks);
    QCOMPARE(test::locked_js(e, "wrong").toInt(), 0);
    // Callback i wrote i as both value and colour to row i, so a lost, doubled or misplaced change
    // shows up in its own row.
    for (int i = 0; i < blocks; ++i)
        QCOMPARE(t->cell(t->index(i, 0)), (QJsonObject{{"value", i}, {"color", i}}));
    QVERIFY(!log.threads.isEmpty());
    // std::as_const keeps the loop from detaching the shared list.
    for (QThread* thread : std::as_const(log.threads))
        QCOMPARE(thread, t->thread());

    // Changes still queued from a run are void once the next run starts.
    QVERIFY(e.evaluate(R"(
        function device_recieved_data(id) { kvr.table.set_value(0, 0, "late"); }
    )"));
    std::unique_ptr<QThread> late(QThread::create([&dev] { dev.deliver(1); }));
    late->start();
    QVERIFY(late->wait(30000));
    // An empty script is still a new run, and it starts before this test turns the event loop
    // again.
    QVERIFY(e.evaluate(QString()));
    // Running the event loop gives a leftover change the chance to arrive; checking straight after
    // the new run could pass too early.
    QTest::qWait(50);
    QCOMPARE(t->rowCount(), 0);
    QCOMPARE(t->cell(0, 0), QJsonObject());
}

// The application object made here provides the event loop that QTRY_COMPARE and qWait turn.
QTEST_MAIN(tst_table)
#include "tst_table.moc"
