/*
 * Checks a proxy model that turns the check boxes of a channel tree into an ordered, optionally
 * limited selection. Nearly every test builds a fresh picker: a step goes in through setData,
 * select, deselect, clear or load, the proxy's signals are written to the log, and the test then
 * compares that log and the selection with what it expects. The selection is read both from the
 * proxy and from its list model, while Qt's model testers watch both models as they change. The
 * log order matters as much as its content, so tests clear it after their setup steps when only
 * the later signals count.
 */
#include "kvr_core/analog_data.h"
#include "kvr_core/data_model.h"
#include "kvr_core/device.h"
#include "kvr_core/selection_data_model.h"
#include "kvr_core/selection_list.h"

#include "model_support.h"
#include "test_support.h"

#include <QAbstractItemModelTester>
#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <vector>

using kvr::analog_data;
using kvr::data_model;
using kvr::data_model_node;
using kvr::device;
using kvr::selection_data_model;
using kvr::selection_list;

namespace {

using tester = QAbstractItemModelTester;

// D: in0 (A, B, C (C0)), in1; a proxy over it that logs what it announces:
// "+A"/"-A" for selected/deselected, "~A" for a check-state change.
struct picker
{
    // Members are built in this order and destroyed in reverse, so the device outlives the model
    // over it, the model outlives the proxy, and both testers find a complete proxy to attach to.
    device d;
    analog_data* in0;
    analog_data* in1;
    analog_data* a;
    analog_data* b;
    analog_data* c;
    analog_data* c0;
    data_model model;
    selection_data_model proxy;
    tester model_tester{&proxy, tester::FailureReportingMode::QtTest};
    tester list_tester{proxy.selection(), tester::FailureReportingMode::QtTest};
    QStringList log;
    // Receiver of the logging connections. Being the last member it is destroyed first, which cuts
    // those connections before the log they write to goes away.
    QObject context;

    explicit picker(int limit) : proxy(nullptr, limit)
    {
        d.set_name("D");
        in0 = test::input(&d, "in0");
        in1 = test::input(&d, "in1");
        a = test::derived(in0, "A");
        b = test::derived(in0, "B");
        c = test::derived(in0, "C");
        c0 = test::derived(c, "C0");
        model.add_device(&d);
        proxy.setSourceModel(&model);
        // Connected only once the tree is filled and the source model set, so the log starts empty
        // and holds nothing from the setup.
        QObject::connect(&proxy, &selection_data_model::selected, &context,
                         [this](analog_data* ch) { log << "+" + ch->name(); });
        QObject::connect(&proxy, &selection_data_model::deselected, &context,
                         [this](analog_data* ch) { log << "-" + ch->name(); });
        QObject::connect(&proxy, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             // A change spanning several rows, or one announced with an empty role
                             // list, is not logged.
                             if (roles.contains(Qt::CheckStateRole) && from == to)
                                 log << "~" + from.data().toString();
                         });
    }

    // Compares current names and reads every node each time, so it finds a renamed node by its new
    // name only and must not be called once one of the nodes has been deleted.
    data_model_node* by_name(const QString& name)
    {
        for (data_model_node* n : std::initializer_list<data_model_node*>{&d, in0, in1, a, b, c, c0})
            if (n->name() == name)
                return n;
        return nullptr;
    }
    QModelIndex proxy_index(data_model_node* n) { return proxy.mapFromSource(model.index(n)); }
    // A row without a check state gives an invalid variant, which toInt turns into 0, the value of
    // Qt::Unchecked. To tell the two apart a test has to look at the variant itself.
    int check_state(data_model_node* n) { return proxy.data(proxy_index(n), Qt::CheckStateRole).toInt(); }

    // Names in selection order, from get_selections and from the list model,
    // which must agree.
    QString selection()
    {
        std::vector<analog_data*> out;
        proxy.get_selections(std::back_inserter(out));
        QStringList names;
        for (const analog_data* ch : out)
            names << ch->name();
        QStringList rows;
        const selection_list* list = proxy.selection();
        for (int r = 0; r < list->rowCount(); ++r)
            rows << list->data(list->index(r, 0)).toString();
        // A mismatch comes back as text that equals no expected selection, so the caller's
        // QCOMPARE fails and prints both orders.
        if (rows != names)
            return "list " + rows.join(' ') + " differs from " + names.join(' ');
        return names.join(' ');
    }
};

} // namespace

// Qt Test runs the private slots as tests, and calls a slot ending in _data first to supply the
// rows for the slot of the same name.
class tst_selection_data_model : public QObject
{
    Q_OBJECT

private slots:
    void checking_rows_data();
    void checking_rows();
    void check_state_is_shown_below_devices();
    void select_and_deselect_by_channel();
    void deleted_channel_leaves_silently();
    void clear_deselects_in_order();
    void save_and_load_data();
    void save_and_load();
    void list_model();
};

void tst_selection_data_model::checking_rows_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("steps"); // "+A" checks row A, "-A" unchecks it
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QStringList>("log");

    // The new channel goes in before the oldest is dropped: C is announced while A is still
    // selected, then A leaves. For each channel the check-state change comes before the selected
    // or deselected signal.
    QTest::newRow("limit 2 pushes the oldest out")
        << 2 << "+A +B +C"
        << "B C" << QStringList{"~A", "+A", "~B", "+B", "~C", "+C", "~A", "-A"};
    // With a limit above zero an uncheck is accepted but changes nothing: A stays selected and
    // checked, and no signal is sent. A channel leaves only when a newer one pushes it out.
    QTest::newRow("limit 2 keeps a selection on uncheck") << 2 << "+A +B -A"
                                                          << "A B" << QStringList{"~A", "+A", "~B", "+B"};
    QTest::newRow("limit 2 unchecks above the limit only") << 2 << "+A -A"
                                                           << "A" << QStringList{"~A", "+A"};
    QTest::newRow("limit 1") << 1 << "+A +B"
                             << "B" << QStringList{"~A", "+A", "~B", "+B", "~A", "-A"};
    QTest::newRow("limit 0 unchecks") << 0 << "+A -A"
                                      << "" << QStringList{"~A", "+A", "~A", "-A"};
    // C, A, C0 are selected in that order; removing A closes the gap, and B goes to the end,
    // whatever the order in the tree.
    QTest::newRow("limit 0 keeps order")
        << 0 << "+C +A +C0 -A +B"
        << "C C0 B" << QStringList{"~C", "+C", "~A", "+A", "~C0", "+C0", "~A", "-A", "~B", "+B"};
    QTest::newRow("negative limit means none") << -3 << "+A +B -A"
                                               << "B" << QStringList{"~A", "+A", "~B", "+B", "~A", "-A"};
    QTest::newRow("checking twice") << 0 << "+A +A"
                                    << "A" << QStringList{"~A", "+A"};
    QTest::newRow("unchecking what is not selected") << 0 << "-A"
                                                     << "" << QStringList{};
    // setData still returns true for a device row, yet nothing is selected or announced.
    QTest::newRow("device row") << 0 << "+D"
                                << "" << QStringList{};
    QTest::newRow("input rows") << 1 << "+in0 +in1"
                                << "in1" << QStringList{"~in0", "+in0", "~in1", "+in1", "~in0", "-in0"};
}

void tst_selection_data_model::checking_rows()
{
    QFETCH(int, limit);
    QFETCH(QString, steps);
    QFETCH(QString, selection);
    QFETCH(QStringList, log);
    picker p(limit);
    for (const QString& step : steps.split(' ')) {
        const QModelIndex i = p.proxy_index(p.by_name(step.mid(1)));
        QVERIFY(i.isValid());
        // What a view's check box sends.
        QVERIFY(
            p.proxy.setData(i, int(step.startsWith('+') ? Qt::Checked : Qt::Unchecked), Qt::CheckStateRole));
    }
    QCOMPARE(p.selection(), selection);
    QCOMPARE(p.log, log);
    // An empty expected selection splits into one empty string, which matches no node, so every
    // channel must then be unchecked. The device is left out because it shows no check state.
    for (data_model_node* n : {p.in0, p.in1, p.a, p.b, p.c, p.c0}) {
        const bool on = selection.split(' ').contains(n->name());
        QCOMPARE(p.check_state(n), int(on ? Qt::Checked : Qt::Unchecked));
    }
}

void tst_selection_data_model::check_state_is_shown_below_devices()
{
    picker p(0);
    const QModelIndex d = p.proxy_index(&p.d);
    QVERIFY(!p.proxy.data(d, Qt::CheckStateRole).isValid());
    // The device row has the checkable flag all the same; what hides its check box is the missing
    // check-state value.
    QVERIFY(p.proxy.flags(d) & Qt::ItemIsUserCheckable);
    QVERIFY(p.proxy.flags(p.proxy_index(p.c0)) & Qt::ItemIsUserCheckable);
    QVERIFY(p.proxy.flags(p.proxy_index(p.c0)) & Qt::ItemIsDragEnabled);
    QCOMPARE(p.proxy.data(p.proxy_index(p.c0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(p.proxy.data(p.proxy_index(p.c0)).toString(), QString("C0"));

    // Other roles reach the source model.
    QVERIFY(p.proxy.setData(p.proxy_index(p.c0), "renamed", Qt::EditRole));
    QCOMPARE(p.c0->name(), QString("renamed"));
    QVERIFY(!p.proxy.setData(QModelIndex(), int(Qt::Checked), Qt::CheckStateRole));
    QVERIFY(p.log.isEmpty());
}

void tst_selection_data_model::select_and_deselect_by_channel()
{
    picker p(0);
    p.proxy.select(p.c0);
    p.proxy.select(p.a);
    p.proxy.select(nullptr);
    analog_data loose(1000.0);
    loose.set_name("loose");
    // select ignores a channel without a row in the model, whereas add_selection further down
    // accepts the same one.
    p.proxy.select(&loose); // not shown by the model
    QCOMPARE(p.selection(), QString("C0 A"));
    p.proxy.deselect(p.c0);
    p.proxy.deselect(nullptr);
    QCOMPARE(p.selection(), QString("A"));
    QCOMPARE(p.log, QStringList({"~C0", "+C0", "~A", "+A", "~C0", "-C0"}));

    // add_selection takes channels only, and any channel.
    p.log.clear();
    p.proxy.add_selection(&p.d);
    p.proxy.add_selection(nullptr);
    QCOMPARE(p.selection(), QString("A"));
    QVERIFY(p.log.isEmpty());

    // A channel the model does not show is still pushed out by the limit.
    picker q(1);
    q.proxy.add_selection(&loose);
    q.proxy.select(q.a);
    QCOMPARE(q.selection(), QString("A"));
    // The loose channel has no row whose check state could change, so it enters and leaves without
    // a "~" entry.
    QCOMPARE(q.log, QStringList({"+loose", "~A", "+A", "-loose"}));
}

void tst_selection_data_model::deleted_channel_leaves_silently()
{
    picker p(2);
    p.proxy.select(p.c0);
    p.proxy.select(p.b);
    p.log.clear();
    // Frees one of the two places: B alone remains, A then fits without pushing anything out, and
    // only in1 makes B, now the oldest, leave.
    delete p.c; // takes C0 with it
    QCOMPARE(p.selection(), QString("B"));
    QVERIFY(p.log.isEmpty());

    // The freed place is taken by the next check; nothing stale is pushed out.
    p.proxy.select(p.a);
    QCOMPARE(p.selection(), QString("B A"));
    p.proxy.select(p.in1);
    QCOMPARE(p.selection(), QString("A in1"));
    QCOMPARE(p.log, QStringList({"~A", "+A", "~in1", "+in1", "~B", "-B"}));

    // A deselected channel that dies later is of no concern.
    p.log.clear();
    delete p.b;
    QCOMPARE(p.selection(), QString("A in1"));
    QVERIFY(p.log.isEmpty());
}

void tst_selection_data_model::clear_deselects_in_order()
{
    picker p(0);
    p.proxy.select(p.b);
    p.proxy.select(p.a);
    p.log.clear();
    QSignalSpy reset(p.proxy.selection(), &QAbstractItemModel::modelReset);
    p.proxy.clear();
    QCOMPARE(p.selection(), QString());
    QCOMPARE(reset.count(), 1);
    // Clearing sends all deselected signals first and the check-state changes after them, the
    // reverse of a single deselect. The list model reports one reset for the whole step.
    QCOMPARE(p.log, QStringList({"-B", "-A", "~B", "~A"}));
    QCOMPARE(p.check_state(p.a), int(Qt::Unchecked));

    // Cleared channels are no longer followed: deleting one reaches nothing.
    delete p.b;
    QCOMPARE(p.selection(), QString());
}

void tst_selection_data_model::save_and_load_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("selection");

    // A path is the device name followed by child positions counted from zero: D/0/2/0 is in0, its
    // third child C, then C0.
    QTest::newRow("order kept") << 0 << "<s><item path='D/0/2/0'/><item path='D/0/0'/></s>"
                                << "C0 A";
    QTest::newRow("unresolved skipped")
        << 0 << "<s><item path='D/0/9'/><item path='E/0'/><item/><item path='D/1'/></s>"
        << "in1";
    QTest::newRow("device path skipped") << 0 << "<s><item path='D'/><item path='D/0/1'/></s>"
                                         << "B";
    // Loading obeys the limit as checking does: A is taken first and pushed out by B.
    QTest::newRow("limit applies") << 1 << "<s><item path='D/0/0'/><item path='D/0/1'/></s>"
                                   << "B";
    QTest::newRow("repeated path once") << 0 << "<s><item path='D/0/1'/><item path='D/0/1'/></s>"
                                        << "B";
    QTest::newRow("other elements ignored") << 0 << "<s><x path='D/0/0'/><item path='D/0/1'/></s>"
                                            << "B";
}

void tst_selection_data_model::save_and_load()
{
    QFETCH(int, limit);
    QFETCH(QString, xml);
    QFETCH(QString, selection);
    picker p(limit);
    p.proxy.select(p.c); // replaced by the load
    QDomDocument doc;
    QVERIFY(doc.setContent(xml));
    p.log.clear();
    p.proxy.load(doc.documentElement());
    QCOMPARE(p.selection(), selection);
    // The old selection is cleared before any item is read, so its two entries lead the log
    // whatever the XML holds.
    QCOMPARE(p.log.mid(0, 2), QStringList({"-C", "~C"}));
    for (const QString& name : selection.split(' ', Qt::SkipEmptyParts)) {
        QVERIFY(p.log.contains("~" + name));
        QCOMPARE(p.check_state(p.by_name(name)), int(Qt::Checked));
    }

    // Saved and loaded into a fresh picker over an equal tree: the same
    // channels in the same order.
    QDomDocument out;
    QDomElement root = out.createElement("selection");
    out.appendChild(root);
    p.proxy.save(root);
    QCOMPARE(root.elementsByTagName("item").count(), int(selection.split(' ', Qt::SkipEmptyParts).size()));
    QDomDocument reparsed;
    // No limit here, so this picker cannot drop anything and any loss would come from saving or
    // loading.
    picker q(0);
    q.proxy.load(test::reparse(out, reparsed));
    QCOMPARE(q.selection(), selection);
}

void tst_selection_data_model::list_model()
{
    selection_list list;
    tester t(&list, tester::FailureReportingMode::QtTest);
    device d;
    analog_data* a = test::input(&d, "a");
    analog_data* b = test::input(&d, "b");
    list.add(a);
    // Adding or removing a device leaves the rows as they are, so b ends up in row 1 and moves to
    // row 0 once a is removed.
    list.add(&d); // not a channel
    list.add(b);
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.data(list.index(1, 0)).toString(), QString("b"));
    QVERIFY(!list.data(list.index(1, 0), Qt::EditRole).isValid());
    QVERIFY(!list.data(list.index(2, 0)).isValid());
    list.remove(&d);
    list.remove(a);
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.data(list.index(0, 0)).toString(), QString("b"));
    list.remove_all();
    QCOMPARE(list.rowCount(), 0);
}

// The test class is declared in this source file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(tst_selection_data_model)
#include "tst_selection_data_model.moc"
