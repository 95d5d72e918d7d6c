// The table engine: its scripts fill a live table of window measures through
// their own "kvr.table", and each cell follows its measure's values.
#include "script_test_support.h"

#include <kvr_math/instant_rms.h>
#include <kvr_script/engine_table.h>

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using kvr::scr::engine_table;
using kvr::scr::engine_table_model;

namespace {

// A table engine that hands its scripts window measures over one channel:
// rms over windows of 10 samples at the channel's 1000 Hz.
class measure_engine : public engine_table
{
    Q_OBJECT
public:
    using engine_table::engine_table;
    ~measure_engine() override { detach_devices(); }
    using engine_table::script_lock;

    kvr::analog_data* source = nullptr;

public slots:
    QJSValue make_rms()
    {
        return own_object(new kvr::math::instant::rms(source, QJsonObject{{"time", 0.01}}));
    }
    QObject* make_channel() { return source; }
};

QStringList data_changes(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy) {
        const auto a = args.at(0).value<QModelIndex>();
        const auto roles = args.at(2).value<QList<int>>();
        out << QStringLiteral("%1,%2 %3")
                   .arg(a.row())
                   .arg(a.column())
                   .arg(roles == QList<int>{Qt::DisplayRole} ? "display" : "other");
    }
    return out;
}

} // namespace

class tst_table_engine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scripts_reach_the_model_as_kvr_table();
    void cells_follow_their_measures();
    void only_measures_fill_cells_data();
    void only_measures_fill_cells();
    void refresh_from_a_delivering_thread();
    void headers_and_clear();

private:
    test::log_lines* m_log = nullptr;
};

void tst_table_engine::initTestCase()
{
    kvr::scr::engine::hw_path = QStringLiteral(KVR_SCRIPT_TEST_HW);
    m_log = new test::log_lines;
}

void tst_table_engine::scripts_reach_the_model_as_kvr_table()
{
    // The engine's own "table" is read-only; a table engine still gives its
    // scripts the model there, in every run, and the rest of "kvr" unchanged.
    engine_table e;
    QSignalSpy errors(&e, &kvr::scr::engine::error_occured);
    e.set_options(QJsonObject{{"rows", 2}});
    for (int run = 0; run < 2; ++run) {
        QVERIFY2(e.evaluate(R"(
            kvr.table.init(kvr.options.rows, 3);
            kvr.table.vert_header.set_text(1, "second");
            kvr.table.horz_header.set_text(2, "third");
            kvr.table = null;
            kvr.log.info("test", "table " + (typeof kvr.table.init));
            kvr.results = { "init": typeof kvr.table.init, "set_cell": typeof kvr.table.set_cell,
                            "center": kvr.align.center,
                            "progress": kvr.progress, "timer": typeof kvr.set_timer(1000) };
        )"),
                 qPrintable(m_log->lines().join('\n')));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(e.get_results(), (QJsonObject{{"init", "function"},
                                               {"set_cell", "undefined"},
                                               {"center", 132},
                                               {"progress", 0},
                                               {"timer", "object"}}));
        QCOMPARE(e.model()->rowCount(), 2);
        QCOMPARE(e.model()->columnCount(), 3);
        QCOMPARE(e.model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("second"));
        QCOMPARE(e.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("third"));
        QVERIFY(m_log->wait_for("INFO|test|table function"));
    }
    // The result table itself is left alone.
    QCOMPARE(e.table()->rowCount(), 0);

    // A strict script that assigns kvr.table gets the same error as in a plain engine.
    QVERIFY(!e.evaluate("'use strict'; kvr.table = null;"));
    QCOMPARE(errors.count(), 1);

    // In a plain engine kvr.table is still the result table.
    test::open_engine plain;
    QVERIFY(plain.evaluate("kvr.table.set_value(0, 0, 1); kvr.results = { init: typeof kvr.table.init };"));
    QCOMPARE(plain.get_results(), (QJsonObject{{"init", "undefined"}}));
    QCOMPARE(plain.table()->rowCount(), 1);
}

void tst_table_engine::cells_follow_their_measures()
{
    test::fed_device dev(QStringLiteral("A"), 1000, 1);
    measure_engine e;
    e.source = dev.channel(0);
    engine_table_model* m = e.model();
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QVERIFY(e.evaluate(R"(
        var a = kvr.make_rms(), b = kvr.make_rms(), c = kvr.make_rms();
        kvr.table.init(2, 2);
        kvr.table.set_cell_value(0, 0, a);
        kvr.table.set_cell_value(1, 1, a);
        kvr.table.set_cell_value(0, 1, b);
        kvr.table.set_cell_value(0, 1, c);
        kvr.table.set_cell_value(2, 0, b);
    )"));
    QSignalSpy changes(m, &QAbstractItemModel::dataChanged);
    // Before the first window ends a measure reads 0.
    QCOMPARE(m->data(m->index(0, 0)), QVariant(0.0));
    QCOMPARE(m->data(m->index(1, 0)), QVariant());
    QCOMPARE(m->data(m->index(0, 0), Qt::BackgroundRole), QVariant());

    dev.deliver(10, 2.0);
    QCOMPARE(m->data(m->index(0, 0)).toDouble(), 2.0);
    QCOMPARE(m->data(m->index(1, 1)).toDouble(), 2.0);
    QCOMPARE(m->data(m->index(0, 1)).toDouble(), 2.0);
    // a shows in two cells; c replaced b, and b outside the counts shows
    // nowhere: its new values tell of no cell.
    QStringList seen = data_changes(changes);
    seen.sort();
    QCOMPARE(seen, (QStringList{"0,0 display", "0,1 display", "1,1 display"}));

    // A measure freed by the script leaves its cells empty, not dangling.
    changes.clear();
    QVERIFY(test::js(e, "kvr.free(a); true").toBool());
    QCOMPARE(m->data(m->index(0, 0)), QVariant());
    QCOMPARE(m->data(m->index(1, 1)), QVariant());
    dev.deliver(10, 3.0);
    QCOMPARE(m->data(m->index(0, 1)).toDouble(), 3.0);
    QCOMPARE(data_changes(changes), QStringList{"0,1 display"});

    // A smaller init hides the cells beyond it; they tell of nothing.
    QVERIFY(test::js(e, "kvr.table.init(1, 1); true").toBool());
    changes.clear();
    dev.deliver(10, 4.0);
    QCOMPARE(changes.count(), 0);

    // The next run starts without the cells of the last one; its counts stay
    // until the script sets them.
    QVERIFY(e.evaluate("kvr.results = { rows: kvr.table.rowCount() };"));
    QCOMPARE(e.get_results(), (QJsonObject{{"rows", 1}}));
    QCOMPARE(m->data(m->index(0, 0)), QVariant());
}

void tst_table_engine::only_measures_fill_cells_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("named");
    QTest::newRow("channel") << "kvr.make_channel()"
                             << "kvr::analog_data";
    QTest::newRow("the model") << "kvr.table"
                               << "kvr::scr::engine_table_model";
    QTest::newRow("number") << "1.5"
                            << "1.5";
    QTest::newRow("plain object") << "({ value: 1 })"
                                  << "[object Object]";
    QTest::newRow("undefined") << "undefined"
                               << "undefined";
    QTest::newRow("long array") << "new Array(1000).fill(7)" << QString("7,").repeated(40);
}

void tst_table_engine::only_measures_fill_cells()
{
    QFETCH(QString, value);
    QFETCH(QString, named);
    test::fed_device dev(QStringLiteral("A"), 1000, 1);
    measure_engine e;
    e.source = dev.channel(0);
    engine_table_model* m = e.model();
    QVERIFY(e.evaluate("kvr.table.init(1, 1);"));
    QSignalSpy changes(m, &QAbstractItemModel::dataChanged);
    QVERIFY(test::js(e, "kvr.table.set_cell_value(0, 0, " + value + "); true").toBool());
    QCOMPARE(changes.count(), 0);
    QCOMPARE(m->data(m->index(0, 0)), QVariant());
    QVERIFY2(m_log->wait_for("DEBUG|script|table: set_cell_value(0, 0) needs a window measure, not " + named),
             qPrintable(m_log->lines().join('\n')));
}

void tst_table_engine::refresh_from_a_delivering_thread()
{
    // The measure computes in the delivering thread; the cell's refresh comes
    // in the model's thread, and so does every change the script makes there.
    test::fed_device dev(QStringLiteral("A"), 1000, 1);
    measure_engine e;
    e.source = dev.channel(0);
    engine_table_model* m = e.model();
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    e.add_ad(dev.channel(0));
    QVERIFY(e.evaluate(R"(
        var a = kvr.make_rms(), placed = false;
        function device_recieved_data(id) {
            if (placed)
                return;
            kvr.table.init(1, 1);
            kvr.table.set_cell_value(0, 0, a);
            placed = true;
        }
    )"));
    QList<QThread*> threads;
    QList<double> shown;
    connect(m, &QAbstractItemModel::modelReset, m, [&] { threads << QThread::currentThread(); });
    connect(m, &QAbstractItemModel::dataChanged, m, [&](const QModelIndex& at) {
        threads << QThread::currentThread();
        shown << m->data(at).toDouble();
    });
    std::unique_ptr<QThread> feeder(QThread::create([&dev] {
        dev.deliver(5, 1.0);
        dev.deliver(10, 1.0);
    }));
    feeder->start();
    QVERIFY(feeder->wait(30000));
    QTRY_COMPARE(shown.size(), 2);
    QCOMPARE(shown.last(), 1.0);
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(threads.size(), 3);
    for (QThread* thread : std::as_const(threads))
        QCOMPARE(thread, m->thread());
}

void tst_table_engine::headers_and_clear()
{
    engine_table e;
    engine_table_model* m = e.model();
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(e.evaluate(R"(
        kvr.table.init(-1, 2);
        kvr.table.horz_header.set_text(0, "x");
        kvr.table.vert_header.set_text(5, "far");
    )"));
    QCOMPARE(m->rowCount(), 0);
    QCOMPARE(m->columnCount(), 2);
    QCOMPARE(m->headerData(0, Qt::Horizontal), QVariant(QStringLiteral("x")));
    QCOMPARE(m->headerData(1, Qt::Horizontal), QVariant(QString()));
    QCOMPARE(m->headerData(0, Qt::Horizontal, Qt::ToolTipRole), QVariant());
    QCOMPARE(m->vert_header()->text(5), QStringLiteral("far"));
    QCOMPARE(m->rowCount(m->index(0, 0)), 0);

    // clear forgets texts silently and keeps the counts.
    QSignalSpy resets(m, &QAbstractItemModel::modelReset);
    QSignalSpy changes(m, &QAbstractItemModel::dataChanged);
    m->clear();
    QCOMPARE(resets.count(), 0);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(m->headerData(0, Qt::Horizontal), QVariant(QString()));
    QCOMPARE(m->vert_header()->text(5), QString());
    QCOMPARE(m->columnCount(), 2);
}

QTEST_MAIN(tst_table_engine)
#include "tst_table_engine.moc"
