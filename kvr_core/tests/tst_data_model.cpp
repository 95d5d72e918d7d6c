/*
 * Exercises kvr::data_model as a Qt item model over trees of devices and channels, checking rows,
 * signals, paths, flags, XML and drag and drop. Most tests start from a fresh tree of three
 * devices, show it in a model that Qt's model tester watches, change a node or call the model, and
 * then compare rows, signal counts and structure strings. A factory object answers the model's
 * create_node signal and logs its requests, so tests can also check what was asked for. Tests that
 * need another lifetime or another factory build their own model.
 */
#include "kvr_core/analog_data.h"
#include "kvr_core/data_model.h"
#include "kvr_core/device.h"

#include "model_support.h"
#include "test_support.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QDomDocument>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using kvr::analog_data;
using kvr::data_model;
using kvr::data_model_node;
using kvr::device;

namespace {

// D: in0 (a, b (b0)), in1; F: x. A third device is also named D.
struct tree
{
    // The devices are members and live as long as the tree. The pointers below refer to channels
    // hung under them, and one goes stale as soon as a test deletes its channel.
    device d;
    device f;
    device twin;
    analog_data* in0;
    analog_data* in1;
    analog_data* a;
    analog_data* b;
    analog_data* b0;
    analog_data* x;
    analog_data* other;

    // The order of creation fixes the row numbers that the tests rely on: in0 is row 0 and in1 row
    // 1 under D, a is row 0 and b row 1 under in0. So b0 sits at D/0/1/0.
    tree()
    {
        d.set_name("D");
        in0 = test::input(&d, "in0");
        in1 = test::input(&d, "in1");
        a = test::derived(in0, "a");
        b = test::derived(in0, "b");
        b0 = test::derived(b, "b0");
        f.set_name("F");
        x = test::input(&f, "x");
        twin.set_name("D");
        other = test::input(&twin, "other");
    }

    // Finds a node by its current name, so a renamed node is no longer found under its old one.
    // The third device shares the name D and is skipped; it is reached with "twin" instead. The
    // search reads the names of the listed channels, so call it only while they are all alive.
    data_model_node* by_name(const QString& name)
    {
        const QList<data_model_node*> all{&d, &f, &twin, in0, in1, a, b, b0, x, other};
        for (data_model_node* n : all)
            if (n->name() == name && n != &twin)
                return n;
        return name == "twin" ? &twin : nullptr;
    }
};

// A model over the tree, checked by Qt's model tester for its whole life.
struct shown
{
    // Members are destroyed in reverse order: the factory goes first, which ends its connection,
    // then the tester, then the model, and the tree last. The model therefore never outlives the
    // nodes held in t.
    tree t;
    data_model model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    test::node_factory factory;

    // The tester is attached while the model is still empty, so it also checks the three
    // insertions. D, F and the twin become rows 0, 1 and 2.
    shown()
    {
        model.add_device(&t.d);
        model.add_device(&t.f);
        model.add_device(&t.twin);
        QObject::connect(&model, &data_model::create_node, &factory, &test::node_factory::create);
    }
};

// "name(child, child(...))" of a subtree, for comparing structures.
QString shape(const data_model_node* n)
{
    // Adds the runtime class after the name, so a copy of the wrong class shows up as a
    // difference. The input in1 gives "in1:kvr::analog_data"; a node with children goes on with
    // them in brackets, in row order, as in "b:kvr::analog_data(b0:kvr::analog_data)".
    QString s = n->name() + QLatin1Char(':') + QString::fromLatin1(n->metaObject()->className());
    if (n->count() == 0)
        return s;
    QStringList kids;
    for (int i = 0; i < n->count(); ++i)
        kids << shape(n->child(i));
    return s + QLatin1Char('(') + kids.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Reads the top rows through index() and node() and joins their shapes with semicolons. An empty
// model gives an empty string. Comparing two of these strings shows whether structure, order,
// names or classes differ.
QString model_shape(const data_model& m)
{
    QStringList rows;
    for (int r = 0; r < m.rowCount(); ++r)
        rows << shape(m.node(m.index(r, 0)));
    return rows.join(QLatin1Char(';'));
}

// A channel class the test factory does not know.
class probe_channel : public analog_data
{
    Q_OBJECT
public:
    // Q_OBJECT gives the class a meta-object name of its own. That name is what the factory is
    // asked for when such a channel is dropped, and drop_refused expects it in the log.
    explicit probe_channel(analog_data* source) : analog_data(source) { set_name("probe"); }
    // Called here rather than left to the base class, because the object is still a probe_channel
    // at this point; once this body ends, virtual calls reach only the base versions.
    ~probe_channel() override { prepare_deleting(); }
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table for the slot of
// the same name, which then runs once for each row. Fixtures are local to a test, so no test
// depends on what another one left behind.
class tst_data_model : public QObject
{
    Q_OBJECT

private slots:
    void made_through_the_meta_type_system();
    void adding_a_device_twice_shows_it_once();
    void rows_follow_the_tree();
    void device_out_of_model_is_not_followed_data();
    void device_out_of_model_is_not_followed();
    void deleted_device_leaves_its_row();
    void rename_deep_channel_emits_one_change();
    void icons_decode_and_announce();
    void indexes_and_nodes_correspond();
    void resolve_path_data();
    void resolve_path();
    void set_data_roles_data();
    void set_data_roles();
    void flags_data();
    void flags();
    void save_and_load_round_trip();
    void load_keeps_what_the_factory_refuses();
    void drop_copies_the_dragged_channel();
    void drop_refused_data();
    void drop_refused();
};

// Looks the types up by their registered names, which this test does not register itself. create()
// builds a data_model with its default constructor and returns an untyped pointer; the unique_ptr
// takes ownership and qobject_cast confirms the real class.
void tst_data_model::made_through_the_meta_type_system()
{
    const QMetaType type = QMetaType::fromName("kvr::data_model");
    QVERIFY(type.isValid());
    std::unique_ptr<QObject> made(static_cast<QObject*>(type.create()));
    QVERIFY(qobject_cast<data_model*>(made.get()));
    QVERIFY(QMetaType::fromName("kvr::data_model*").isValid());
}

void tst_data_model::adding_a_device_twice_shows_it_once()
{
    shown s;
    // The spy starts after the fixture has added its three devices, so it counts only what the two
    // calls below cause. Neither the repeated device nor the null pointer may insert a row.
    QSignalSpy inserted(&s.model, &QAbstractItemModel::rowsInserted);
    s.model.add_device(&s.t.d);
    s.model.add_device(nullptr);
    QCOMPARE(s.model.rowCount(), 3);
    QCOMPARE(inserted.count(), 0);

    // Shown again after removal, the device is connected only once: a new
    // child inserts one row.
    s.model.remove(&s.t.d);
    // A device added again goes to the end, not back to its old place: the order is now F, the
    // twin, D, which puts D at row 2.
    s.model.add_device(&s.t.d);
    QCOMPARE(s.model.rowCount(), 3);
    QCOMPARE(s.model.index(2, 0).internalPointer(), &s.t.d);
    // Drops the signal sent for D's own return, so that the count below covers the new child
    // alone. With a doubled connection it would be 2.
    inserted.clear();
    test::derived(s.t.in1, "new");
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(s.model.rowCount(s.model.index(s.t.in1)), 1);
}

void tst_data_model::rows_follow_the_tree()
{
    shown s;
    QSignalSpy inserted(&s.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&s.model, &QAbstractItemModel::rowsRemoved);

    // b already holds b0 at row 0, so c is inserted at row 1. The arguments of rowsInserted are
    // the parent index, the first row and the last row, in that order.
    analog_data* c = test::derived(s.t.b, "c");
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(0).value<QModelIndex>(), s.model.index(s.t.b));
    QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    QCOMPARE(s.model.index(1, 0, s.model.index(s.t.b)).internalPointer(), c);

    // remove() takes a node out of its parent without deleting it.
    QPointer<analog_data> alive(s.t.a);
    // a was row 0 of in0, which the signal reports as its first row. The QPointer would turn null
    // if remove() deleted the channel. Afterwards b is the only child of in0.
    s.model.remove(s.t.a);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    QVERIFY(alive);
    QCOMPARE(s.model.rowCount(s.model.index(s.t.in0)), 1);

    // Deleting a subtree removes each node's row after its children's.
    removed.clear();
    // A persistent index is kept up to date by the model's row signals, so it becomes invalid only
    // if the removal of b is announced properly.
    QPersistentModelIndex b_index = s.model.index(s.t.b);
    delete s.t.b;
    QCOMPARE(removed.count(), 3); // b0, c, then b
    QVERIFY(!b_index.isValid());
    QCOMPARE(s.model.rowCount(s.model.index(s.t.in0)), 0);

    // remove() of a node that is in no tree changes nothing.
    removed.clear();
    // Built from a number instead of a source channel, so it has no parent and belongs to no
    // device.
    analog_data loose(1000.0);
    s.model.remove(&loose);
    s.model.remove(nullptr);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(s.model.rowCount(), 3);
}

void tst_data_model::device_out_of_model_is_not_followed_data()
{
    QTest::addColumn<bool>("by_clear");
    QTest::newRow("remove") << false;
    QTest::newRow("clear") << true;
}

// Both ways of taking D out must leave it whole: remove() leaves two of the three rows and clear()
// none, while D keeps in0 and in1.
void tst_data_model::device_out_of_model_is_not_followed()
{
    QFETCH(bool, by_clear);
    shown s;
    if (by_clear)
        s.model.clear();
    else
        s.model.remove(&s.t.d);
    QCOMPARE(s.model.rowCount(), by_clear ? 0 : 2);
    QCOMPARE(s.t.d.count(), 2); // not deleted, children intact

    // The device is still connected, but its changes reach no row.
    QSignalSpy inserted(&s.model, &QAbstractItemModel::rowsInserted);
    // The spies are created after D has left, so its own removal is not counted. The changes below
    // cover an insertion, a rename, a status change and a deletion; a model that still followed D
    // would announce them with indexes that no longer exist.
    QSignalSpy removed(&s.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&s.model, &QAbstractItemModel::dataChanged);
    test::derived(s.t.in1, "late");
    s.t.in0->set_name("renamed");
    s.t.d.set_status(2);
    delete s.t.a;
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(s.model.rowCount(), by_clear ? 0 : 2);
}

void tst_data_model::deleted_device_leaves_its_row()
{
    // Declared before the devices, so it is destroyed after them. The second device is thus
    // deleted at the end of the test while the model still shows it.
    data_model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto first = std::make_unique<device>();
    auto second = std::make_unique<device>();
    second->set_name("second");
    analog_data* in = test::input(first.get(), "in");
    test::derived(in, "derived");
    model.add_device(first.get());
    model.add_device(second.get());

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Deleting the device takes its channels with it. Three rows go: derived, in, and the device
    // itself. The last signal has an invalid parent index, which marks a top-level row.
    first.reset();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.node(model.index(0, 0)), second.get());
    // The children's rows went first, the device's row last.
    QCOMPARE(removed.count(), 3);
    QVERIFY(!removed.last().at(0).value<QModelIndex>().isValid());
}

// b0 lies three levels below its device. Its rename must be reported once, for its own index only,
// with no extra signal for b, in0 or D.
void tst_data_model::rename_deep_channel_emits_one_change()
{
    shown s;
    QSignalSpy changed(&s.model, &QAbstractItemModel::dataChanged);
    s.t.b0->set_name("deep");
    QCOMPARE(changed.count(), 1);
    const QModelIndex i = s.model.index(s.t.b0);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), i);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), i);
    // Only the display role is named as changed, although the edit role returns the same new name.
    // Roles without data, and an invalid index, give an invalid QVariant.
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{Qt::DisplayRole});
    QCOMPARE(s.model.data(i).toString(), QString("deep"));
    QCOMPARE(s.model.data(i, Qt::EditRole).toString(), QString("deep"));
    QVERIFY(!s.model.data(i, Qt::ToolTipRole).isValid());
    QVERIFY(!s.model.data(QModelIndex()).isValid());
}

void tst_data_model::icons_decode_and_announce()
{
    shown s;
    const QModelIndex d = s.model.index(&s.t.d);
    QVERIFY(s.model.data(d, Qt::DecorationRole).value<QPixmap>().isNull());

    QSignalSpy changed(&s.model, &QAbstractItemModel::dataChanged);
    // A fresh device has a null icon. Setting status 0 still counts as a change: it is announced
    // once, for the decoration role alone, and the icon is then 16 by 16.
    s.t.d.set_status(0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), d);
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{Qt::DecorationRole});
    const QPixmap idle = s.model.data(d, Qt::DecorationRole).value<QPixmap>();
    QCOMPARE(idle.size(), QSize(16, 16));

    // A channel's own icon, three levels down.
    changed.clear();
    // The inner scope ends the buffer before the bytes are handed on. A size of 4 by 2 differs
    // from the 16 by 16 status icon, so the final check shows that the channel's own picture is
    // used and is not scaled.
    QByteArray png;
    {
        QPixmap red(4, 2);
        red.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(red.save(&buffer, "PNG"));
    }
    s.t.b0->set_icon(png);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), s.model.index(s.t.b0));
    QCOMPARE(s.model.data(s.model.index(s.t.b0), Qt::DecorationRole).value<QPixmap>().size(), QSize(4, 2));
}

void tst_data_model::indexes_and_nodes_correspond()
{
    shown s;
    const QList<data_model_node*> nodes{&s.t.d, &s.t.f, &s.t.twin, s.t.in0, s.t.in1,
                                        s.t.a,  s.t.b,  s.t.b0,    s.t.x,   s.t.other};
    // Checks the mapping in both directions for the whole tree. Both parent() overloads must
    // agree, and for a device both give an invalid index, since it has no parent node.
    for (data_model_node* n : nodes) {
        const QModelIndex i = s.model.index(n);
        QVERIFY2(i.isValid(), qPrintable(n->name()));
        QCOMPARE(s.model.node(i), n);
        QCOMPARE(i.column(), 0);
        QCOMPARE(s.model.parent(n), s.model.parent(i));
        QCOMPARE(s.model.parent(i), n->parent_node() ? s.model.index(n->parent_node()) : QModelIndex());
    }
    // The twin is found at row 2 although row 0 has the same name, so the lookup goes by identity
    // and not by name. Unknown and null nodes give -1, or an invalid index from index().
    QCOMPARE(s.model.index_of(&s.t.twin), 2);
    QCOMPARE(s.model.index_of(s.t.b0), 0);
    QCOMPARE(s.model.index_of(nullptr), -1);
    device absent;
    QCOMPARE(s.model.index_of(&absent), -1);
    QVERIFY(!s.model.index(&absent).isValid());
    QVERIFY(!s.model.index(nullptr).isValid());
    QVERIFY(!s.model.parent(&s.t.d).isValid());

    // A hidden channel has no row.
    auto* hidden = new analog_data(s.t.in1, true);
    QVERIFY(!s.model.index(hidden).isValid());

    // Valid top rows are 0 to 2 and the only column is 0. in0 has two children, so row 2 below it
    // does not exist either.
    QVERIFY(!s.model.index(-1, 0).isValid());
    QVERIFY(!s.model.index(3, 0).isValid());
    QVERIFY(!s.model.index(0, 1).isValid());
    QVERIFY(!s.model.index(2, 0, s.model.index(s.t.in0)).isValid());
    QCOMPARE(s.model.columnCount(), 1);
}

// The first part of a path is a device name in both modes. After it, node() reads positions and
// node_by_full_path() reads names. "D/0/1/0" goes from D to in0, then b, then b0.
void tst_data_model::resolve_path_data()
{
    QTest::addColumn<bool>("by_name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // node name, empty for null

    QTest::newRow("device alone") << false << "D"
                                  << "D";
    QTest::newRow("second child of first input") << false << "D/0/1"
                                                 << "b";
    QTest::newRow("three levels") << false << "D/0/1/0"
                                  << "b0";
    QTest::newRow("child beyond count") << false << "D/0/9"
                                        << "";
    QTest::newRow("negative position") << false << "D/-1"
                                       << "";
    QTest::newRow("unknown device") << false << "E/0"
                                    << "";
    // Two devices are named D, and the first one wins. The twin has a single child, so reaching
    // in1 at position 1 proves which was taken.
    QTest::newRow("first device of a name") << false << "D/1"
                                            << "in1";
    // Text that is no number is read as position 0, so "D/x/1" means "D/0/1". The same holds for
    // an empty part: "D/0/" gives a, while "F/0/" gives null because x has no children.
    QTest::newRow("text part counts as 0") << false << "D/x/1"
                                           << "b";
    QTest::newRow("empty part counts as 0") << false << "D/0/"
                                            << "a";
    QTest::newRow("empty path") << false << ""
                                << "";
    QTest::newRow("trailing slash on leaf") << false << "F/0/"
                                            << "";

    QTest::newRow("names: device") << true << "F"
                                   << "F";
    QTest::newRow("names: deep") << true << "D/in0/b/b0"
                                 << "b0";
    QTest::newRow("names: case-sensitive") << true << "D/IN0"
                                           << "";
    QTest::newRow("names: missing child") << true << "D/in0/zz"
                                          << "";
    // The search does not go on to the twin when the first D has no matching child, so its channel
    // named other cannot be reached this way.
    QTest::newRow("names: first device of a name") << true << "D/other"
                                                   << "";
    QTest::newRow("names: positions are names") << true << "D/0"
                                                << "";
}

void tst_data_model::resolve_path()
{
    QFETCH(bool, by_name);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    shown s;
    data_model_node* n = by_name ? s.model.node_by_full_path(path) : s.model.node(path);
    if (expected.isEmpty()) {
        QCOMPARE(n, nullptr);
        return;
    }
    QVERIFY(n);
    // Compares pointers, not names, so a different node with the same name would fail.
    QCOMPARE(n, s.t.by_name(expected));
}

// Only the edit role with a non-empty name may rename a node. A refused call must leave the name
// as it was and send no signal.
void tst_data_model::set_data_roles_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("edit") << int(Qt::EditRole) << "renamed" << true;
    QTest::newRow("empty name") << int(Qt::EditRole) << "" << false;
    QTest::newRow("display role") << int(Qt::DisplayRole) << "renamed" << false;
}

void tst_data_model::set_data_roles()
{
    QFETCH(int, role);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    shown s;
    const QModelIndex i = s.model.index(s.t.b0);
    QSignalSpy changed(&s.model, &QAbstractItemModel::dataChanged);
    QCOMPARE(s.model.setData(i, value, role), accepted);
    QCOMPARE(s.t.b0->name(), accepted ? value : QString("b0"));
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    QVERIFY(!s.model.setData(QModelIndex(), "x", Qt::EditRole));
}

// Channels accept drops, only derived ones can be dragged, and a device allows neither. Disabling
// a channel takes the enabled flag from it and from the channels below it, but leaves the drag and
// drop flags and its siblings alone.
void tst_data_model::flags_data()
{
    using F = Qt::ItemFlags;
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("disabled");
    QTest::addColumn<F>("expected");

    const F base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    QTest::newRow("device") << "D"
                            << "" << base;
    QTest::newRow("input") << "in0"
                           << "" << (base | Qt::ItemIsDropEnabled);
    QTest::newRow("derived") << "b0"
                             << "" << (base | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    QTest::newRow("derived under disabled input")
        << "b0"
        << "in0" << F(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    QTest::newRow("disabled input") << "in0"
                                    << "in0" << F(Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
    QTest::newRow("sibling of disabled channel")
        << "a"
        << "b" << (base | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
}

void tst_data_model::flags()
{
    QFETCH(QString, node);
    QFETCH(QString, disabled);
    QFETCH(Qt::ItemFlags, expected);
    shown s;
    // An empty entry in the column means that nothing is disabled, so the node is tested in its
    // initial state.
    if (!disabled.isEmpty())
        s.t.by_name(disabled)->set_enabled(false);
    QCOMPARE(s.model.flags(s.model.index(s.t.by_name(node))), expected);
    QCOMPARE(s.model.flags(QModelIndex()), Qt::ItemFlags());
}

void tst_data_model::save_and_load_round_trip()
{
    shown s;
    QDomDocument doc;
    QDomElement root = doc.createElement("model");
    doc.appendChild(root);
    s.model.save(root);

    QDomDocument reparsed;
    const QDomElement loaded_root = test::reparse(doc, reparsed);
    QCOMPARE(loaded_root.elementsByTagName("device").count(), 3);

    // Loading appends to the devices already shown.
    data_model target;
    QAbstractItemModelTester tester(&target, QAbstractItemModelTester::FailureReportingMode::QtTest);
    test::node_factory factory;
    connect(&target, &data_model::create_node, &factory, &test::node_factory::create);
    device kept;
    kept.set_name("kept");
    target.add_device(&kept);
    target.load(loaded_root);

    QCOMPARE(target.rowCount(), 4);
    QCOMPARE(target.node(target.index(0, 0)), &kept);
    // The kept device stays at row 0 and the three loaded ones follow in their saved order, which
    // makes four rows. The expected string is therefore its shape, a semicolon, and the shape of
    // the source model.
    QCOMPARE(model_shape(target), shape(&kept) + ";" + model_shape(s.model));
    // Devices were asked for with no parent; the channels under the node that
    // loads them.
    QCOMPARE(factory.log.first(), QString("- kvr::device"));
    QVERIFY(factory.log.contains("in0 kvr::analog_data"));
    QVERIFY(factory.log.contains("b kvr::analog_data"));

    // Saved again, the copy gives a document of the same form.
    QDomDocument again;
    QDomElement again_root = again.createElement("model");
    again.appendChild(again_root);
    // Without this the second document would hold four devices and could not match the first.
    target.remove(&kept);
    target.save(again_root);
    QCOMPARE(again_root.elementsByTagName("device").count(), 3);
    QCOMPARE(again_root.elementsByTagName("child").count(), root.elementsByTagName("child").count());
}

void tst_data_model::load_keeps_what_the_factory_refuses()
{
    QDomDocument doc;
    // The document mixes a refused device, a refused child beside a known one, and an element with
    // another tag. The refused ones are asked for and then skipped, and the known child after the
    // refused one still loads; the element named other is never asked for.
    QVERIFY(doc.setContent(QStringLiteral("<model>"
                                          "<device node='kvr::hw::mystery' name='M'/>"
                                          "<device node='kvr::device' name='D'>"
                                          "<child node='kvr::hw::unknown' name='u'/>"
                                          "<child node='kvr::analog_data' name='c'/>"
                                          "</device>"
                                          "<other node='kvr::device' name='ignored'/>"
                                          "</model>")));
    {
        // Nothing connected: nothing is created.
        data_model model;
        // create_node is a signal with a return value. With no slot connected, emitting it yields
        // a null pointer, which load() treats like a refusal.
        model.load(doc.documentElement());
        QCOMPARE(model.rowCount(), 0);
    }
    data_model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    test::node_factory factory;
    connect(&model, &data_model::create_node, &factory, &test::node_factory::create);
    model.load(doc.documentElement());
    QCOMPARE(factory.log, QStringList({"- kvr::hw::mystery", "- kvr::device", "D kvr::hw::unknown",
                                       "D kvr::analog_data"}));
    QCOMPARE(model_shape(model), QString("D:kvr::device(c:kvr::analog_data)"));

    // A factory that answers a device element with a channel: not shown.
    data_model confused;
    // Lives on the stack, so load() must leave it undeleted when it turns the answer down. The
    // lambda returns it only for a request without a parent, which is how devices are asked for.
    analog_data stray(1000.0);
    connect(
        &confused, &data_model::create_node, &confused,
        [&](data_model_node* parent, QDomElement&) -> data_model_node* { return parent ? nullptr : &stray; });
    // Besides hiding the warning, this makes the test fail if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kvr::analog_data; not shown"));
    QDomDocument one;
    one.setContent(QStringLiteral("<model><device node='kvr::device' name='D'/></model>"));
    confused.load(one.documentElement());
    QCOMPARE(confused.rowCount(), 0);
}

void tst_data_model::drop_copies_the_dragged_channel()
{
    shown s;
    QVERIFY(s.model.canDropMimeData(nullptr, Qt::CopyAction, -1, -1, QModelIndex()) == false);
    std::unique_ptr<QMimeData> mime(s.model.mimeData({s.model.index(s.t.b)}));
    QVERIFY(mime);
    QVERIFY(mime->hasFormat("application/x-datamodelnode"));
    // With an invalid target the data is still reported as droppable, though dropMimeData()
    // refuses it; the "no target" row of drop_refused checks that side.
    QVERIFY(s.model.canDropMimeData(mime.get(), Qt::CopyAction, -1, -1, QModelIndex()));

    QSignalSpy inserted(&s.model, &QAbstractItemModel::rowsInserted);
    // The row and column are ignored: x has no children, and the copy becomes its child 0 in spite
    // of row 5 and column 3. Its path F/0/0 reads as device F, then x, then the copy.
    QVERIFY(s.model.dropMimeData(mime.get(), Qt::MoveAction, 5, 3, s.model.index(s.t.x)));
    QCOMPARE(s.model.rowCount(s.model.index(s.t.x)), 1);
    QCOMPARE(shape(s.t.x->child(0)), QString("b:kvr::analog_data(b0:kvr::analog_data)"));
    QCOMPARE(s.t.x->child(0)->path(), QString("F/0/0"));
    QCOMPARE(inserted.count(), 2);
    // The dragged channel stays where it was.
    QCOMPARE(s.t.in0->child(1), s.t.b);
    QCOMPARE(s.model.rowCount(s.model.index(s.t.b)), 1);
    // The copy is built from the top down. x is the parent in the request for b, and the new b is
    // the parent in the request for b0; this also accounts for the two insertions.
    QCOMPARE(s.factory.log, QStringList({"x kvr::analog_data", "b kvr::analog_data"}));

    // Dropping a channel onto its own child copies the subtree as it was.
    std::unique_ptr<QMimeData> again(s.model.mimeData({s.model.index(s.t.b)}));
    // The target lies inside the dragged subtree. The copy must not pick up nodes that the drop
    // itself adds, or it would go on copying its own result; b0 gains one b with one b0 and no
    // more.
    QVERIFY(s.model.dropMimeData(again.get(), Qt::CopyAction, -1, -1, s.model.index(s.t.b0)));
    QCOMPARE(shape(s.t.b), QString("b:kvr::analog_data(b0:kvr::analog_data(b:kvr::analog_data(b0:kvr::"
                                   "analog_data)))"));
}

// The texts select the branches in drop_refused. A new row needs a branch there, since without one
// the test drops b onto x, which is accepted.
void tst_data_model::drop_refused_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("payload of another process") << "token";
    QTest::newRow("token only") << "truncated";
    QTest::newRow("empty payload") << "empty";
    QTest::newRow("other format") << "format";
    QTest::newRow("node of another model") << "foreign node";
    QTest::newRow("node deleted since the drag") << "deleted";
    QTest::newRow("node removed from the tree") << "removed";
    QTest::newRow("input channel dragged") << "input";
    QTest::newRow("device dragged") << "device";
    QTest::newRow("drop beside the rows") << "no target";
    QTest::newRow("device as target") << "device target";
    QTest::newRow("target of another model") << "foreign target";
    QTest::newRow("factory does not know the class") << "unknown class";
    QTest::newRow("no factory") << "no factory";
}

void tst_data_model::drop_refused()
{
    QFETCH(QString, what);
    shown s;
    // A plain index, taken before the tree is changed. It stays right because the changes below
    // touch only the children of in0, not those of F.
    QModelIndex target = s.model.index(s.t.x);
    QModelIndex dragged = s.model.index(s.t.b);
    std::unique_ptr<QMimeData> mime;

    // A second model in this process, with the same token.
    device elsewhere;
    elsewhere.set_name("elsewhere");
    analog_data* e_in = test::input(&elsewhere, "e_in");
    analog_data* e_derived = test::derived(e_in, "e_derived");
    data_model other;
    other.add_device(&elsewhere);

    // Both helpers capture mime by reference and so work on whatever object it holds when they are
    // called, not when they are defined.
    const auto payload = [&] {
        return mime->data("application/x-datamodelnode");
    };
    const auto set_payload = [&](const QByteArray& p) {
        mime->setData("application/x-datamodelnode", p);
    };

    // These cases choose what is dragged and must come before the mime data is made. The cases
    // further down alter the finished data, the tree, the target or the connection, as happens
    // between a drag and its drop.
    if (what == "unknown class")
        dragged = s.model.index(new probe_channel(s.t.in0));
    else if (what == "input")
        dragged = s.model.index(s.t.in0);
    else if (what == "device")
        dragged = s.model.index(&s.t.d);
    else if (what == "foreign node")
        mime.reset(other.mimeData({other.index(e_derived)}));
    // Only the foreign node has its data already. mimeData() is called directly, without the drag
    // flag that a view checks first, so inputs and devices get this far and must still be refused.
    if (!mime)
        mime.reset(s.model.mimeData({dragged}));

    if (what == "token") {
        QByteArray p = payload();
        // Exclusive or with a non-zero value is sure to change the first byte, so the token at the
        // start no longer matches.
        p[0] = char(p[0] ^ 0x5a);
        set_payload(p);
    } else if (what == "truncated") {
        set_payload(payload().left(8));
    } else if (what == "empty") {
        set_payload(QByteArray());
    } else if (what == "format") {
        const QByteArray p = payload();
        mime = std::make_unique<QMimeData>();
        mime->setData("application/x-other", p);
    } else if (what == "deleted") {
        // The data was made while b existed. The drop must notice that b is gone without reading
        // through the old pointer. In the next case b is alive but in no tree, which must be
        // refused as well.
        delete s.t.b;
    } else if (what == "removed") {
        s.model.remove(s.t.b);
    } else if (what == "no target") {
        target = QModelIndex();
    } else if (what == "device target") {
        target = s.model.index(&s.t.f);
    } else if (what == "foreign target") {
        target = other.index(e_in);
    } else if (what == "no factory") {
        // The two null arguments stand for any receiver and any slot, so the signal loses all its
        // connections.
        disconnect(&s.model, &data_model::create_node, nullptr, nullptr);
    }

    // Taken after the set-up, because some cases change the tree themselves. From here on the
    // refused drop must alter neither model.
    const QString before = model_shape(s.model);
    const QString other_before = model_shape(other);
    QVERIFY(!s.model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, target));
    QCOMPARE(model_shape(s.model), before);
    QCOMPARE(model_shape(other), other_before);
    // Only a known, live node is offered to the factory.
    QCOMPARE(s.factory.log, what == "unknown class" ? QStringList{"x probe_channel"} : QStringList());
}

// Supplies main() with the application object that QPixmap needs. The moc output is included below
// because the Q_OBJECT classes are defined in this source file and not in a header.
QTEST_MAIN(tst_data_model)
#include "tst_data_model.moc"
