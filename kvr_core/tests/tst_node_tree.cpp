/*
 * Checks how a tree of nodes behaves as it is built, renamed, searched, loaded, saved and torn
 * down. Each test builds its own small tree, usually a device with analog_data channels beneath
 * it, and no state is shared between tests. Signals are the main evidence: spies, lambdas and a
 * tree_recorder collect them as lists, so both content and order can be compared. Names, indices
 * and XML attributes serve the same purpose for lookup and persistence. Lifetime tests hold
 * QPointers or event lists outside the scope that destroys the tree.
 */
#include "kvr_core/analog_data.h"
#include "kvr_core/data_model_node.h"
#include "kvr_core/device.h"

#include "test_support.h"

#include <QDomDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

using kvr::analog_data;
using kvr::data_model_node;
using kvr::device;

namespace {

// The smallest concrete node.
class plain_node : public data_model_node
{
    Q_OBJECT
public:
    plain_node(types type, data_model_node* parent, bool hidden = false)
        : data_model_node(type, parent, hidden)
    {
    }
    // Called here because the object is still a plain_node at this point; once the base destructor
    // runs, virtual calls no longer reach this class's overrides.
    ~plain_node() override { prepare_deleting(); }
    bool is_checkable() const override { return false; }
};

// The parent owns the returned pointer, so callers don't delete it. The constructor lists the node
// under its parent before set_name runs, so an insertion is seen before the name is set.
analog_data* channel(data_model_node* parent, const QString& name, bool hidden = false)
{
    auto* c = new analog_data(parent, hidden);
    c->set_name(name);
    return c;
}

} // namespace

class tst_node_tree : public QObject
{
    Q_OBJECT

private slots:
    void rename_reaches_every_ancestor();
    void hidden_child_is_invisible();
    void child_lookup();
    void insertion_signals_reach_root();
    void adding_twice_is_ignored();
    void remove_cases();
    void dropped_children_die_with_former_parent();
    void device_deletion_order();
    void deletion_happens_under_device_lock();
    void path_and_full_name();
    void root_is_a_device_or_null();
    void load_matches_children_by_position();
    void load_without_name_keeps_name();
    void save_writes_ordinary_children_only();
    void settings_and_set_parameter();
    // Supplies the rows for parameter_name: Qt Test pairs the two by the _data suffix and does not
    // run this slot as a test of its own.
    void parameter_name_data();
    void parameter_name();
    void russian_catalogue();
};

// A rename two levels down must show up once at each ancestor, with the signal argument still
// naming the renamed node and not the ancestor that passes it on.
void tst_node_tree::rename_reaches_every_ancestor()
{
    device d;
    d.set_name("D");
    analog_data* a = channel(&d, "A");
    analog_data* b = channel(a, "B");

    QStringList order;
    connect(b, &data_model_node::name_changed, this, [&] { order << "name_changed"; });
    connect(b, &data_model_node::node_name_changed, this, [&](data_model_node* n) {
        order << (n == b ? "node_name_changed" : "node_name_changed(other)");
    });
    QSignalSpy at_a(a, &data_model_node::node_name_changed);
    QSignalSpy at_root(&d, &data_model_node::node_name_changed);

    // Setting the name it already has must emit nothing, neither locally nor at the root.
    b->set_name("B");
    QVERIFY(order.isEmpty());
    QCOMPARE(at_root.count(), 0);

    b->set_name("B2");
    QCOMPARE(order, QStringList({"name_changed", "node_name_changed"}));
    QCOMPARE(at_a.count(), 1);
    QCOMPARE(at_a.at(0).at(0).value<data_model_node*>(), b);
    QCOMPARE(at_root.count(), 1);
    QCOMPARE(at_root.at(0).at(0).value<data_model_node*>(), b);
}

// A hidden child is owned by its parent but left out of count, index, signals and saved XML.
void tst_node_tree::hidden_child_is_invisible()
{
    // Declared outside the inner scope so that it can show, once the device is gone, that the
    // hidden child went with it.
    QPointer<analog_data> hidden;
    {
        device d;
        d.set_name("D");
        analog_data* a = channel(&d, "A");
        test::tree_recorder rec(&d);
        hidden = channel(a, "H", true);
        QVERIFY(rec.lines.isEmpty());
        // The qualified call names the base class's count and bypasses any count that analog_data
        // may declare.
        QCOMPARE(a->data_model_node::count(), 0);
        QCOMPARE(hidden->index_of(), -1);
        QCOMPARE(a->index_of(hidden), -1);
        // The path is built from indices, so A gives 0 and the hidden child gives -1.
        QCOMPARE(hidden->path(), QString("D/0/-1"));

        QDomDocument doc;
        QDomElement root = doc.createElement("root");
        doc.appendChild(root);
        d.save(root);
        // elementsByTagName searches at all depths, so a saved hidden child nested under A would
        // raise this to 2.
        QCOMPARE(root.elementsByTagName("child").count(), 1);

        // A hidden child forwards nothing.
        hidden->set_name("H2");
        QVERIFY(rec.lines.isEmpty());
    }
    QVERIFY(hidden.isNull());
}

void tst_node_tree::child_lookup()
{
    // Neither node has a parent. The two nodes allocated below belong to top, while x stays
    // outside the tree as a stranger for index_of.
    plain_node top(data_model_node::channel_node, nullptr);
    plain_node x(data_model_node::channel_node, nullptr);
    auto* a = new plain_node(data_model_node::channel_node, &top);
    auto* b = new plain_node(data_model_node::channel_node, &top);
    a->set_name("in");
    b->set_name("In");

    QCOMPARE(top.count(), 2);
    // Valid positions run from 0 to count() - 1; one step past either end gives null.
    QCOMPARE(top.child(-1), nullptr);
    QCOMPARE(top.child(top.count()), nullptr);
    QCOMPARE(top.child(1), b);
    // The names differ only in case. A case-insensitive search would stop at a, which comes first.
    QCOMPARE(top.child("In"), b);
    QCOMPARE(top.child("IN"), nullptr);
    QCOMPARE(top.index_of(&x), -1);
    QCOMPARE(b->index_of(), 1);
    // A node without a parent has no position, so it reports -1.
    QCOMPARE(top.index_of(), -1);
    QVERIFY(top.is_child_name_exist("in", nullptr));
    // The second argument is left out of the search. Only a is called "in", so excluding it leaves
    // no match.
    QVERIFY(!top.is_child_name_exist("in", a));
    QVERIFY(!top.is_child_name_exist("IN", nullptr));
    QCOMPARE(a->parent_node(), &top);
    QCOMPARE(top.type(), data_model_node::channel_node);
    QVERIFY(top.is_enabled());
}

void tst_node_tree::insertion_signals_reach_root()
{
    device d;
    d.set_name("D");
    analog_data* a = channel(&d, "A");
    channel(&d, "B");
    // Created after A and B, so their own insertions are not in the record.
    test::tree_recorder rec(&d);
    new analog_data(a, false);
    new analog_data(a, false);
    new analog_data(&d, false);
    // The numbers are the first and last index of the inserted range. The new nodes under A land
    // at 0 and then 1; the one under D lands at 2, behind A and B.
    QCOMPARE(rec.lines, QStringList({"begin_insert A 0 0", "end_insert", "begin_insert A 1 1", "end_insert",
                                     "begin_insert D 2 2", "end_insert"}));
}

void tst_node_tree::adding_twice_is_ignored()
{
    // Listed twice, a child would be deleted twice with its parent.
    device d;
    analog_data* a = channel(&d, "A");
    test::tree_recorder rec(&d);
    // The constructor has already listed a. A repeated add, an add to the hidden list and a null
    // must all leave the count at 1 and emit nothing.
    d.add_child(a);
    d.add_hidden_child(a);
    d.add_child(nullptr);
    QCOMPARE(d.count(), 1);
    QVERIFY(rec.lines.isEmpty());
}

// Covers a stranger, null, a hidden child, a second removal of the same child, and removal started
// from the child's side.
void tst_node_tree::remove_cases()
{
    device d;
    d.set_name("D");
    analog_data* a = channel(&d, "A");
    analog_data* b = channel(&d, "B");
    analog_data* h = channel(&d, "H", true);
    analog_data stranger(1000.0);
    test::tree_recorder rec(&d);

    QVERIFY(!d.remove(&stranger));
    QVERIFY(!d.remove(nullptr));
    QVERIFY(rec.lines.isEmpty());

    // Removing a hidden child succeeds but is silent. The second attempt fails because it is no
    // longer listed.
    QVERIFY(d.remove(h));
    QVERIFY(rec.lines.isEmpty());
    QVERIFY(!d.remove(h));

    QVERIFY(b->remove_from_parent());
    // B stood at index 1, behind A; the hidden H takes up no index.
    QCOMPARE(rec.lines, QStringList({"begin_remove D 1 1", "end_remove"}));
    QCOMPARE(d.count(), 1);
    QCOMPARE(d.child(0), a);
    // Removal does not delete.
    QCOMPARE(b->parent(), &d);
    QVERIFY(!stranger.remove_from_parent());
}

void tst_node_tree::dropped_children_die_with_former_parent()
{
    QPointer<analog_data> a, b, grandchild, removed;
    // The deleting handlers append to this list while the device is being destroyed, so it has to
    // outlive the inner scope.
    QStringList deleted;
    {
        device d;
        d.set_name("D");
        analog_data* top = channel(&d, "T");
        a = channel(top, "A");
        b = channel(top, "B");
        grandchild = channel(a, "G");
        removed = channel(&d, "R");
        for (analog_data* c : {a.data(), b.data(), grandchild.data(), removed.data()})
            connect(c, &data_model_node::deleting, this, [&deleted, c] { deleted << c->name(); });

        test::tree_recorder rec(top);
        top->remove_children();
        // Both children go in a single removal covering 0 to 1, not one signal pair per child.
        QCOMPARE(rec.lines, QStringList({"begin_remove T 0 1", "end_remove"}));
        QCOMPARE(top->data_model_node::count(), 0);
        // Dropping a child from the list leaves its QObject parent in place, and that is what
        // deletes it later.
        QCOMPARE(a->parent(), top);
        QVERIFY(d.remove(removed));
        QVERIFY(!a.isNull() && !b.isNull() && !removed.isNull());
        QVERIFY(deleted.isEmpty());

        // An empty list emits nothing.
        rec.lines.clear();
        top->remove_children();
        QVERIFY(rec.lines.isEmpty());
    }
    // Deleted with their former parent, without calling back into it (ASan
    // reports such a call).
    QVERIFY(a.isNull() && b.isNull() && grandchild.isNull() && removed.isNull());
    QCOMPARE(deleted.size(), 4);
    // G is still listed under A when A dies, so it goes first. The size is checked before this
    // because indexOf gives -1 for an absent name, which would also satisfy the comparison.
    QVERIFY(deleted.indexOf("G") < deleted.indexOf("A"));
}

void tst_node_tree::device_deletion_order()
{
    // Allocated on the heap so that it can be deleted while the recorder and the event lists are
    // still alive.
    auto* d = new device;
    d->set_name("D");
    analog_data* a = channel(d, "A");
    channel(a, "A1");
    channel(a, "A2");
    channel(d, "B");
    channel(a, "AH", true);

    QStringList events;
    test::tree_recorder rec(d);
    QList<analog_data*> all;
    // findChildren searches recursively by QObject parentage, so it also finds the hidden AH: five
    // channels in all.
    for (QObject* o : d->findChildren<analog_data*>())
        all << static_cast<analog_data*>(o);
    for (analog_data* c : all) {
        connect(c, &data_model_node::deleting, this, [&events, &rec, c] {
            // Already out of its parent's lists when it announces itself.
            auto* p = static_cast<data_model_node*>(c->parent());
            events << QStringLiteral("%1 deleting, listed %2, after %3")
                          .arg(c->name())
                          .arg(p->index_of(c) >= 0)
                          .arg(rec.lines.isEmpty() ? QString() : rec.lines.last());
            // Written into the recorder's own list so that deletions and removal signals form one
            // sequence.
            rec.lines << c->name() + " deleting";
        });
    }
    bool stopped_after_channels = false;
    // Holds only if stop arrives when all five channels have announced their deletion.
    connect(d, &device::stop, this, [&] { stopped_after_channels = events.size() == all.size(); });
    delete d;

    // Children go before their parent and ordinary ones before hidden. Each removal is at index 0
    // because the list has shifted: after A1 leaves, A2 is at 0, and after A leaves, B is. AH has
    // no removal pair.
    QCOMPARE(rec.lines,
             QStringList({"begin_remove A 0 0", "end_remove", "A1 deleting", "begin_remove A 0 0",
                          "end_remove", "A2 deleting", "AH deleting", "begin_remove D 0 0", "end_remove",
                          "A deleting", "begin_remove D 0 0", "end_remove", "B deleting"}));
    for (const QString& e : events)
        QVERIFY2(e.contains("listed 0"), qPrintable(e));
    QVERIFY(stopped_after_channels);
}

void tst_node_tree::deletion_happens_under_device_lock()
{
    device d;
    analog_data* a = channel(&d, "A");
    channel(a, "A1");
    // Kept outside the handler so that the probe outlives it and can be joined after the deletion.
    std::unique_ptr<test::lock_probe> probe;
    // Starts as true so that the check below passes only if the handler ran and the probe failed
    // to get the lock.
    bool taken_elsewhere = true;
    connect(a, &data_model_node::deleting, this, [&] {
        probe = std::make_unique<test::lock_probe>(&d);
        taken_elsewhere = probe->acquired_within(100);
    });
    delete a;
    QVERIFY(probe);
    QVERIFY(!taken_elsewhere);
    // Joined only after delete has returned, since the lock was still held while the handler ran.
    probe->join();
    // Released afterwards.
    test::lock_probe after(&d);
    QVERIFY(after.acquired_within(10000));
}

void tst_node_tree::path_and_full_name()
{
    device d;
    d.set_name("D");
    for (int i = 0; i < 3; ++i)
        channel(&d, QString("in%1").arg(i));
    analog_data* fourth = channel(&d, "I");
    analog_data* r = channel(fourth, "R");
    analog_data* h = channel(r, "H", true);
    analog_data* under_hidden = channel(h, "U");

    QCOMPARE(r->path(), QString("D/3/0"));
    QCOMPARE(r->full_name(), QString("D/I/R"));
    // The hidden H contributes -1, while its own ordinary child U is still indexed as usual.
    QCOMPARE(under_hidden->path(), QString("D/3/0/-1/0"));
    QCOMPARE(d.path(), QString("D"));
    QCOMPARE(d.full_name(), QString("D"));
}

void tst_node_tree::root_is_a_device_or_null()
{
    analog_data free_channel(100.0);
    analog_data* derived = new analog_data(&free_channel, false);
    // The topmost node here is a channel and not a device, so root() gives null instead of that
    // node.
    QCOMPARE(free_channel.root(), nullptr);
    QCOMPARE(derived->root(), nullptr);

    device d;
    analog_data* in = channel(&d, "in");
    // An ordinary node inside a hidden one's ancestry: being hidden doesn't stop the climb to the
    // device.
    analog_data* deep = new analog_data(new analog_data(in, false), true);
    QCOMPARE(deep->root(), &d);
    QCOMPARE(d.root(), &d);
    QCOMPARE(deep->property("root").value<data_model_node*>(), &d);
}

void tst_node_tree::load_matches_children_by_position()
{
    QDomDocument doc;
    doc.setContent(QStringLiteral(R"(<device name="D">
        <child name="in0">
          <child name="x0"/><child name="x1" node="kvr::analog_data"/><child name="x2" node="unknown"/>
        </child>
      </device>)"));
    const QDomElement root = doc.documentElement();

    device d;
    analog_data* in = channel(&d, "old");
    channel(in, "first");

    // Nothing answers: the two surplus elements are offered and dropped.
    int offered = 0;
    // Counts the elements for which no child exists at that position. The channel has one child,
    // so x0 is matched and x1 and x2 are offered.
    connect(in, &data_model_node::create_node, this, [&] { ++offered; });
    d.load(root);
    QCOMPARE(d.name(), QString("D"));
    // Matching goes by position and not by name: "old" becomes "in0" and "first" becomes "x0".
    QCOMPARE(in->name(), QString("in0"));
    QCOMPARE(in->data_model_node::count(), 1);
    QCOMPARE(in->child(0)->name(), QString("x0"));
    QCOMPARE(offered, 2);

    // A factory at the root answers for the whole tree; the result travels
    // back through the forwarding chain.
    QList<data_model_node*> parents;
    connect(&d, &data_model_node::create_node, this,
            [&](data_model_node* parent, QDomElement& e) -> data_model_node* {
                parents << parent;
                if (e.attribute("node") != "kvr::analog_data")
                    return nullptr;
                // The constructor lists the new node under parent, so the factory has only to
                // create and return it.
                return new analog_data(parent, false);
            });
    d.load(root);
    // Both x1 and x2 are offered with the channel as parent. The factory declines x2, so the count
    // rises only from 1 to 2.
    QCOMPARE(parents, QList<data_model_node*>({in, in}));
    QCOMPARE(in->data_model_node::count(), 2);
    QCOMPARE(in->child(1)->name(), QString("x1"));

    // A second load finds the created child in place and creates nothing more.
    parents.clear();
    d.load(root);
    // Now x0 and x1 are matched at positions 0 and 1, leaving only x2 to be offered.
    QCOMPARE(parents, QList<data_model_node*>({in}));
    QCOMPARE(in->data_model_node::count(), 2);
}

void tst_node_tree::load_without_name_keeps_name()
{
    QDomDocument doc;
    // Neither element has a name attribute. Reading it would give an empty string, which must not
    // overwrite the existing names.
    doc.setContent(QStringLiteral("<n><child/></n>"));
    analog_data top(10.0);
    top.set_name("kept");
    analog_data* c = channel(&top, "child kept");
    top.load(doc.documentElement());
    QCOMPARE(top.name(), QString("kept"));
    QCOMPARE(c->name(), QString("child kept"));
}

void tst_node_tree::save_writes_ordinary_children_only()
{
    device d;
    d.set_name("Dev");
    analog_data* a = channel(&d, "A");
    channel(a, "A0");
    channel(a, "hidden", true);
    channel(&d, "B");

    QDomDocument doc;
    QDomElement root = doc.createElement("device");
    doc.appendChild(root);
    d.save(root);

    QDomDocument parsed;
    const QDomElement e = test::reparse(doc, parsed);
    QCOMPARE(e.attribute("node"), QString("kvr::device"));
    QCOMPARE(e.attribute("name"), QString("Dev"));
    QStringList names;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        QCOMPARE(c.tagName(), QString("child"));
        QCOMPARE(c.attribute("node"), QString("kvr::analog_data"));
        names << c.attribute("name");
        // Goes one level deeper, so a hidden node written under A would appear in the list as
        // "A/hidden".
        for (QDomElement g = c.firstChildElement("child"); !g.isNull(); g = g.nextSiblingElement("child"))
            names << c.attribute("name") + "/" + g.attribute("name");
    }
    QCOMPARE(names, QStringList({"A", "A/A0", "B"}));

    QJsonObject state;
    d.get_state(state);
    QCOMPARE(state.value("name").toString(), QString("Dev"));
    QCOMPARE(state.value("node").toString(), QString("kvr::device"));
}

void tst_node_tree::settings_and_set_parameter()
{
    plain_node n(data_model_node::channel_node, nullptr);
    n.set_name("N");
    const QJsonObject s = n.settings();
    // A plain_node adds no settings, so this is the single entry that the base class provides.
    QCOMPARE(s.keys(), QStringList({"00_name"}));
    const QJsonObject entry = s.value("00_name").toObject();
    QCOMPARE(entry.value("type").toString(), QString("text"));
    QCOMPARE(entry.value("value").toString(), QString("N"));
    QCOMPARE(entry.value("label").toString(), QString("Name"));

    QSignalSpy changed(&n, &data_model_node::parameter_changed);
    // Settings keys carry a numeric sorting prefix, but set_parameter accepts only the bare
    // identifier. The label, with its capital letter, is refused as well.
    QVERIFY(!n.set_parameter("00_name", "X"));
    QVERIFY(!n.set_parameter("Name", "X"));
    QCOMPARE(n.name(), QString("N"));
    QCOMPARE(changed.count(), 0);

    QVERIFY(n.set_parameter("name", "M"));
    QCOMPARE(n.name(), QString("M"));
    QCOMPARE(changed.count(), 1);
    // The signal carries the bare identifier, the same form that set_parameter accepts.
    QCOMPARE(changed.at(0).at(0).toString(), QString("name"));
}

void tst_node_tree::parameter_name_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("two digits") << "00_name"
                                << "name";
    QTest::newRow("inner underscore") << "03_data_block"
                                      << "data_block";
    QTest::newRow("one digit") << "0_zevaziru_info"
                               << "zevaziru_info";
    QTest::newRow("no prefix") << "z_advanced"
                               << "z_advanced";
    // Digits count as a prefix only when an underscore follows them.
    QTest::newRow("digits without underscore") << "12abc"
                                               << "12abc";
    QTest::newRow("nested, bare identifier") << "08_network/AB12/z_advanced"
                                             << "network/AB12/z_advanced";
    // Each segment between slashes is stripped separately: 08_, 3_ and 01_ all go.
    QTest::newRow("nested, every level") << "08_network/3_unit/01_status"
                                         << "network/unit/status";
    // The trailing slash is kept, so a group key can still be told from a plain one.
    QTest::newRow("group key") << "08_network/"
                               << "network/";
}

void tst_node_tree::parameter_name()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QCOMPARE(data_model_node::parameter_name(key), name);
}

void tst_node_tree::russian_catalogue()
{
    QTranslator translator;
    QVERIFY(translator.load(":/i18n/kvr_core_ru_RU.qm"));
    QCoreApplication::installTranslator(&translator);
    analog_data c(100.0);
    // Labels are translated when settings() is called, not when the node is built, so the
    // translator must be installed by now.
    const QJsonObject s = c.settings();
    // The result is already captured, and the last check needs the translator gone: the same node
    // must then give the untranslated label.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(s.value("00_name").toObject().value("label").toString(), QString::fromUtf8("Наименование"));
    QCOMPARE(s.value("10_color").toObject().value("label").toString(), QString::fromUtf8("Цвет"));
    QCOMPARE(s.value("11_scale").toObject().value("label").toString(), QString::fromUtf8("Масштаб"));
    QCOMPARE(s.value("12_unit").toObject().value("label").toString(), QString::fromUtf8("Ед. изм"));
    // Nothing installs it by default.
    QCOMPARE(c.settings().value("10_color").toObject().value("label").toString(), QString("Color"));
}

// Provides a main with a QCoreApplication and no GUI. The moc output is included below because the
// Q_OBJECT classes are declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_node_tree)
#include "tst_node_tree.moc"
