// The object tree model over a real project database: where nodes may stand,
// moving nodes and dropping points by in-process drag, how point nodes are
// shown, the `_model.json` document, refreshing after a point is deleted, and
// result rows read back through the database's select operations.
#include "points_test_support.h"

#include <kvrd/data/mainModel/local_tree_mime_data.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/recordModels/records_item.h>

#include <QBrush>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using kvrd::data::mainModel::local_tree_mime_data;
using kvrd::data::mainModel::main_model;
using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using kvrd::data::recordModels::records_item;
using kvrd::data::signalModels::devices_item;
using namespace points_test;
namespace types = kvrd::customTypes;

namespace {

// The default uuid is evaluated on each call, so two nodes built without one never share an id. A
// point node has to pass its point's own uuid, since that is what ties the node to the point.
QJsonObject node(const QString& name, int type, const QJsonArray& items = {},
                 const QUuid& uuid = QUuid::createUuid())
{
    // In nodeType 0 is a group, 1 an object and 2 a point. "items" is written even when empty.
    return QJsonObject{{"name", name}, {"nodeType", type}, {"uuid", uuid.toString()}, {"items", items}};
}

// Points "a" (device Stand), "b" (mobile device), "c" (no device), and a
// tree: G1 > (G2 > O2 > a), O1 (rolling bearing) > a ; G3 ; P (a point at the top).
struct fixture
{
    // The points model takes the address of the project's devices and the tree the address of the
    // points model, so this relies on p, points and tree being declared in that order.
    fixture() : points(p.path(), &p.devices, p.storage()), tree(&points, p.storage())
    {
        // Devices, then points, then the tree: a point node whose uuid is not yet in the points
        // model would be left out when the JSON is read.
        stand = addDevice(p.devices, {0, 1}, "Stand");
        walker = addDevice(p.devices, {0}, "Walker", true);
        a = addPoint("a", stand);
        b = addPoint("b", walker);
        c = addPoint("c", nullptr);
        // Point "a" stands under O1 and again under O2 with the same uuid, because one point may
        // belong to several objects. O2 gets no objectType and so stays at type 0.
        QJsonObject o1 = node("O1", 1, {node("a", 2, {}, a->uuid)});
        o1.insert("objectType", 2);
        // Paths used by the tests: G1 is {0}, G2 {0,0}, O2 {0,0,0}, its "a" {0,0,0,0}, O1 {0,1},
        // its "a" {0,1,0}, G3 {1} and P {2}.
        QJsonDocument doc(
            QJsonArray{node("G1", 0, {node("G2", 0, {node("O2", 1, {node("a", 2, {}, a->uuid)})}), o1}),
                       node("G3", 0), node("P", 2, {}, c->uuid)});
        tree.jsonToModel(&doc);
    }

    // A null device gives a point that has none. The fixture itself never deletes the point; tests
    // that take one out of the model put it in a unique_ptr.
    points_item* addPoint(const QString& label, const devices_item* device)
    {
        auto* point = new points_item(p.path(), pointJson(label, QUuid::createUuid(), device, {0}),
                                      &p.devices, p.storage());
        // Set by hand so that pointDrops() can see the comment copied into the dropped node, as in
        // "b side".
        point->comment = label + QStringLiteral(" side");
        points.addPoint(point);
        return point;
    }

    // The index of a node by its path of rows.
    QModelIndex at(std::initializer_list<int> rows) const
    {
        // The walk starts from the invalid index, which stands for the root, so an empty path
        // names the top level. {0, 1, 0} goes to top row 0, its child 1, then that node's child 0.
        // A step that finds no row falls back to the root, so a wrong path may end on an unrelated
        // node.
        QModelIndex index;
        for (int row : rows)
            index = tree.index(row, 0, index);
        return index;
    }
    // Gives null when the path names no tree node. The tests use the result unchecked, so the path
    // has to exist at that moment; moves and refreshes change the rows.
    main_model_item* nodeAt(std::initializer_list<int> rows) const
    {
        return dynamic_cast<main_model_item*>(tree.itemFromIndex(at(rows)));
    }

    // mimeData() allocates the object for its caller, and the unique_ptr takes it over. It can be
    // kept across several drop attempts, as movesAcross() does.
    std::unique_ptr<QMimeData> dragNode(std::initializer_list<int> rows) const
    {
        return std::unique_ptr<QMimeData>(tree.mimeData({at(rows)}));
    }
    // Looks each point up by uuid in the points model, so the drag comes from that model and not
    // from the tree.
    std::unique_ptr<QMimeData> dragPoints(const QList<points_item*>& list) const
    {
        QModelIndexList indexes;
        for (const points_item* point : list)
            indexes << points.getPointRowByUuid(point->uuid);
        return std::unique_ptr<QMimeData>(points.mimeData(indexes));
    }

    // Reads the displayed text, not the stored name: a point node comes back with its device
    // suffix, as in "P [ No device selected ]".
    QStringList childNames(const QModelIndex& parent) const
    {
        QStringList names;
        for (int row = 0; row < tree.rowCount(parent); ++row)
            names << tree.data(tree.index(row, 0, parent)).toString();
        return names;
    }

    // Members are destroyed in reverse order, so the tree goes before the points model and both go
    // before the project they point into. Reordering them would leave dangling pointers.
    project p;
    points_model points;
    main_model tree;
    devices_item* stand = nullptr;
    devices_item* walker = nullptr;
    points_item* a = nullptr;
    points_item* b = nullptr;
    points_item* c = nullptr;
};

// The kind of parent a row of the placement table asks for. placement() turns it into an index of
// the fixture: the root, G1, O1, or the "a" below O1.
enum class place
{
    top,
    group,
    object,
    point
};

} // namespace

// Lets addColumn<place>() and QFETCH carry the enum. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(place)

class tst_main_model : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for each row that its "_data" namesake adds. Every test builds its
    // own objects, so none depends on what another has changed.
    void placement_data();
    void placement();
    void movesWithinParent_data();
    void movesWithinParent();
    void movesAcross();
    void pointDrops();
    void display();
    void documentRoundTrip();
    void refreshAfterDelete();
    void results();
    void objectNames();
};

// The rules in the table: groups and objects may stand at the top or under a group; a point may
// stand only under an object, must be known to the points model and may appear there once.
void tst_main_model::placement_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<place>("where");
    QTest::addColumn<QString>("point");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("group at top") << 0 << place::top << "" << true;
    QTest::newRow("object at top") << 1 << place::top << "" << true;
    QTest::newRow("group under group") << 0 << place::group << "" << true;
    QTest::newRow("object under group") << 1 << place::group << "" << true;
    QTest::newRow("group under object") << 0 << place::object << "" << false;
    QTest::newRow("object under object") << 1 << place::object << "" << false;
    QTest::newRow("object under point") << 1 << place::point << "" << false;
    // This limits insertion only. Reading a document does not apply it, which is how the fixture
    // gets P at the top level.
    QTest::newRow("point at top") << 2 << place::top << "b" << false;
    QTest::newRow("point under group") << 2 << place::group << "b" << false;
    QTest::newRow("point under object") << 2 << place::object << "b" << true;
    // "a" already stands under O1, the object that place::object selects.
    QTest::newRow("point already there") << 2 << place::object << "a" << false;
    QTest::newRow("point unknown") << 2 << place::object << "unknown" << false;
    QTest::newRow("point null uuid") << 2 << place::object << "null" << false;
    QTest::newRow("other node type") << 7 << place::top << "" << false;
}

void tst_main_model::placement()
{
    QFETCH(int, type);
    QFETCH(place, where);
    QFETCH(QString, point);
    QFETCH(bool, accepted);
    fixture f;
    // Indexes are taken from the fresh fixture of this row, so the paths match the tree as built.
    const QModelIndex parent = where == place::top      ? QModelIndex()
                               : where == place::group  ? f.at({0})
                               : where == place::object ? f.at({0, 1})
                                                        : f.at({0, 1, 0});
    // Any other text, such as "" or "null", matches no branch below and leaves the uuid null. For
    // "unknown" a fresh uuid is made that no point has.
    QUuid uuid;
    if (point == "a")
        uuid = f.a->uuid;
    else if (point == "b")
        uuid = f.b->uuid;
    else if (point == "unknown")
        uuid = QUuid::createUuid();
    QCOMPARE(f.tree.canInsertNode(types::nodeType(type), parent, uuid, nullptr), accepted);
}

// "row" is the drop position counted before the node is taken out, with -1 for the end. Positions
// that would leave the order as it is are refused, and so is a row beyond the end.
void tst_main_model::movesWithinParent_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("order");
    const QStringList unchanged{"A", "B", "C"};
    QTest::newRow("A onto row 0") << 0 << 0 << false << unchanged;
    // Row 1 is the gap just below A, so the node would come back to where it was.
    QTest::newRow("A onto row 1") << 0 << 1 << false << unchanged;
    QTest::newRow("A to row 3") << 0 << 3 << true << QStringList{"B", "C", "A"};
    QTest::newRow("A to the end") << 0 << -1 << true << QStringList{"B", "C", "A"};
    // Taking A out shifts B and C up by one, so drop row 2 becomes row 1 and gives B, A, C.
    // Without that correction A would land last.
    QTest::newRow("A to row 2") << 0 << 2 << true << QStringList{"B", "A", "C"};
    // Moving up needs no correction, since the rows before the source keep their numbers.
    QTest::newRow("C to row 0") << 2 << 0 << true << QStringList{"C", "A", "B"};
    QTest::newRow("C to the end") << 2 << -1 << false << unchanged;
    QTest::newRow("beyond the rows") << 0 << 4 << false << unchanged;
}

// Runs each move on a tree of three siblings, where only A has a child, and checks that the
// question and the drop itself agree.
void tst_main_model::movesWithinParent()
{
    QFETCH(int, source);
    QFETCH(int, row);
    QFETCH(bool, accepted);
    QFETCH(QStringList, order);
    project p;
    points_model points(p.path(), &p.devices, p.storage());
    main_model tree(&points, p.storage());
    QJsonDocument doc(QJsonArray{node("A", 0, {node("inner", 1)}), node("B", 1), node("C", 0)});
    tree.jsonToModel(&doc);
    // Taken before the drop, as the row no longer names the same node afterwards.
    const QUuid moved = dynamic_cast<main_model_item*>(tree.item(source))->uuid;

    std::unique_ptr<QMimeData> mime(tree.mimeData({tree.index(source, 0)}));
    // The bytes are the same whichever row is dragged, so they do not say which node it is.
    QCOMPARE(mime->data("configurator/index"), QByteArray("kvrd-local-v1"));
    QCOMPARE(tree.canDropMimeData(mime.get(), Qt::MoveAction, row, 0, QModelIndex()), accepted);
    QSignalSpy modified(&tree, &main_model::modified);
    // The column is 0 in the question above and -1 here; both have to give the same answer.
    QCOMPARE(tree.dropMimeData(mime.get(), Qt::MoveAction, row, -1, QModelIndex()), accepted);
    QStringList names;
    for (int r = 0; r < tree.rowCount(); ++r)
        names << tree.item(r)->text();
    QCOMPARE(names, order);
    // Taking the node out and putting it back counts as one change, and a refused drop reports
    // none.
    QCOMPARE(modified.size(), accepted ? 1 : 0);
    // The node keeps its identity and subtree.
    const auto* node = dynamic_cast<main_model_item*>(tree.item(int(order.indexOf(QStringLiteral("A")))));
    QCOMPARE(node->rowCount(), 1);
    // When C is dragged, "moved" holds C's uuid, so comparing it with A's would be wrong.
    if (source == 0)
        QCOMPARE(node->uuid, moved);
}

// The steps share one tree and their order matters: the refusals come first and leave it
// untouched, then two accepted moves change the rows that later paths use.
void tst_main_model::movesAcross()
{
    fixture f;
    // A group into its own descendant: refused.
    auto g1 = f.dragNode({0});
    QVERIFY(!f.tree.canDropMimeData(g1.get(), Qt::MoveAction, -1, 0, f.at({0, 0})));
    QVERIFY(!f.tree.dropMimeData(g1.get(), Qt::MoveAction, -1, 0, f.at({0, 0})));
    // Copy is not a move; a column other than 0 is refused.
    auto g3 = f.dragNode({1});
    QVERIFY(!f.tree.canDropMimeData(g3.get(), Qt::CopyAction, -1, 0, f.at({0})));
    QVERIFY(!f.tree.canDropMimeData(g3.get(), Qt::MoveAction, -1, 1, f.at({0})));
    // An object under an object: refused.
    auto o1 = f.dragNode({0, 1});
    QVERIFY(!f.tree.canDropMimeData(o1.get(), Qt::MoveAction, -1, 0, f.at({0, 0, 0})));

    // The top-level group G3 (row 1) into G1 (row 0), then G1 into G3.
    QSignalSpy expand(&f.tree, &main_model::expendMe);
    const QUuid g3Uuid = f.nodeAt({1})->uuid;
    // The drag object made before the refusals still works, because nothing has moved since. G3
    // stood below G1, so taking it out leaves G1 at row 0.
    QVERIFY(f.tree.dropMimeData(g3.get(), Qt::MoveAction, 0, 0, f.at({0})));
    QCOMPARE(f.childNames(f.at({0})), (QStringList{"G3", "G2", "O1"}));
    QCOMPARE(f.nodeAt({0, 0})->uuid, g3Uuid);
    QCOMPARE(expand.size(), 1);
    // The signal carries the node that received the drop, not the one that was moved.
    QCOMPARE(expand.first().first().value<QModelIndex>(), f.at({0}));

    // G1 (row 0) into G4 (row 2): taking G1 out shifts G4 to row 1, and the
    // signal names G4 where it now stands.
    QJsonDocument extra(QJsonArray{node("G4", 0)});
    // jsonToModel() appends to what is there, which puts G4 behind G1 and P.
    f.tree.jsonToModel(&extra); // rows: G1, P, G4
    auto first = f.dragNode({0});
    // {2} is G4's place before the move. The drop has to keep track of G4 itself, since that row
    // is gone once G1 has left the top level.
    QVERIFY(f.tree.dropMimeData(first.get(), Qt::MoveAction, -1, 0, f.at({2})));
    QCOMPARE(f.childNames(QModelIndex()), (QStringList{"P [ No device selected ]", "G4"}));
    QCOMPARE(f.childNames(f.at({1})), QStringList{"G1"});
    QCOMPARE(f.childNames(f.at({1, 0})), (QStringList{"G3", "G2", "O1"}));
    QCOMPARE(expand.last().first().value<QModelIndex>(), f.at({1}));

    // A drag object whose source model is gone is refused.
    std::unique_ptr<QMimeData> orphan;
    {
        // The second model lives only to the end of this block, while the mime object outlives it.
        main_model other(&f.points, f.p.storage());
        QJsonDocument one(QJsonArray{node("X", 0)});
        other.jsonToModel(&one);
        orphan.reset(other.mimeData({other.index(0, 0)}));
    }
    QVERIFY(!f.tree.canDropMimeData(orphan.get(), Qt::MoveAction, -1, 0, QModelIndex()));
    // With Qt::IgnoreAction the drop reports success even for this data, so true from
    // dropMimeData() does not prove that a node was placed.
    QVERIFY(f.tree.dropMimeData(orphan.get(), Qt::IgnoreAction, -1, 0, QModelIndex()));
}

// Points dragged from the points model are copied into the tree, whereas tree nodes are moved. The
// same drag object serves for the refusals and for the drop.
void tst_main_model::pointDrops()
{
    fixture f;
    const QModelIndex o1 = f.at({0, 1});
    auto drag = f.dragPoints({f.b});
    QVERIFY(!f.tree.canDropMimeData(drag.get(), Qt::CopyAction, -1, 0, f.at({0})));
    QVERIFY(!f.tree.canDropMimeData(drag.get(), Qt::CopyAction, -1, 0, QModelIndex()));
    // A point drag offered as a move is refused even where a copy is allowed.
    QVERIFY(!f.tree.canDropMimeData(drag.get(), Qt::MoveAction, -1, 0, o1));

    QSignalSpy modified(&f.tree, &main_model::modified);
    QVERIFY(f.tree.dropMimeData(drag.get(), Qt::CopyAction, -1, 0, o1));
    QCOMPARE(modified.size(), 1);
    QCOMPARE(f.tree.rowCount(o1), 2);
    // Row -1 appends, so the new node is row 1 behind "a". Name, uuid and comment come from the
    // point, while the script name follows the object type of the parent, O1.
    const main_model_item* dropped = f.nodeAt({0, 1, 1});
    QCOMPARE(dropped->getName(), QStringLiteral("b"));
    QCOMPARE(dropped->nodeType, types::point);
    QCOMPARE(dropped->uuid, f.b->uuid);
    QCOMPARE(dropped->pointComment, QStringLiteral("b side"));
    QCOMPARE(dropped->qmlScriptName, QStringLiteral("default_point.qml"));
    QCOMPARE(dropped->scriptName, QStringLiteral("rolling_bearing.js"));
    QCOMPARE(dropped->storage, f.p.storage());

    // The same point again under the same object: refused.
    QVERIFY(!f.tree.canDropMimeData(drag.get(), Qt::CopyAction, -1, 0, o1));
    // Several at once: the one already there is skipped, the others placed;
    // under another object (type 0) the script is "default.js".
    auto several = f.dragPoints({f.a, f.b, f.c});
    const QModelIndex o2 = f.at({0, 0, 0});
    // "a" stays at row 0 and "b" and "c" follow it. One duplicate does not make the whole drop
    // fail.
    QVERIFY(f.tree.dropMimeData(several.get(), Qt::CopyAction, -1, 0, o2));
    QCOMPARE(f.childNames(o2),
             (QStringList{"a [ Stand : Rivulet : 42 ]", "b [ Mobile ]", "c [ No device selected ]"}));
    QCOMPARE(f.nodeAt({0, 0, 0, 1})->scriptName, QStringLiteral("default.js"));

    // A carried index that no longer names its point: refused.
    auto stale = f.dragPoints({f.c});
    auto* local = qobject_cast<local_tree_mime_data*>(stale.get());
    // The index carried still leads to "c" while the uuid beside it now says "a".
    local->uuids.first() = f.a->uuid;
    QVERIFY(!f.tree.canDropMimeData(stale.get(), Qt::CopyAction, -1, 0, o1));
}

void tst_main_model::display()
{
    fixture f;
    const auto shown = [&](std::initializer_list<int> rows) {
        return f.tree.data(f.at(rows)).toString();
    };
    // A missing foreground also reads as black here, since a default QBrush has that colour.
    const auto colour = [&](std::initializer_list<int> rows) {
        return f.tree.data(f.at(rows), Qt::ForegroundRole).value<QBrush>().color();
    };
    QCOMPARE(shown({0, 1, 0}), QStringLiteral("a [ Stand : Rivulet : 42 ]"));
    QCOMPARE(colour({0, 1, 0}), QColor(Qt::black));
    QCOMPARE(shown({2}), QStringLiteral("P [ No device selected ]"));
    // A point without a device is shown in red, with the reason in its text.
    QCOMPARE(colour({2}), QColor(Qt::red));
    QCOMPARE(shown({0}), QStringLiteral("G1"));

    // Two sibling objects of one name: the second is red.
    f.nodeAt({0, 1})->setText(QStringLiteral("G2"));
    QCOMPARE(colour({0, 0}), QColor(Qt::black));
    QCOMPARE(colour({0, 1}), QColor(Qt::red));

    // A route starter is bold.
    f.nodeAt({0})->isRouteStarter = true;
    QCOMPARE(f.tree.data(f.at({0}), Qt::FontRole).value<QFont>().weight(), QFont::Bold);
    // A plain node may give no font at all or one that is not bold; both are accepted.
    QVERIFY(!f.tree.data(f.at({1}), Qt::FontRole).isValid() ||
            f.tree.data(f.at({1}), Qt::FontRole).value<QFont>().weight() != QFont::Bold);

    // 45 is 1 + 4 + 8 + 32: selectable, drag enabled, drop enabled, enabled. The root needs the
    // drop flag too, or nothing could be dropped at the top level.
    QCOMPARE(int(f.tree.flags(QModelIndex())), 45);
    QCOMPARE(int(f.tree.flags(f.at({0}))), 45);
    QCOMPARE(int(f.tree.flags(f.at({0, 1}))), 45);
    // 37 is 45 without the 8 for drops: a point node takes no children by drag.
    QCOMPARE(int(f.tree.flags(f.at({0, 1, 0}))), 37);
    // An index of another model gets no flags and no data instead of being read as one of the
    // tree's own.
    QCOMPARE(int(f.tree.flags(f.points.index(0, 0))), 0);
    QVERIFY(!f.tree.data(f.points.index(0, 0)).isValid());
    QCOMPARE(f.tree.mimeTypes(), (QStringList{"configurator/index", "point/index"}));
    QCOMPARE(f.tree.supportedDropActions(), Qt::CopyAction | Qt::MoveAction);
}

void tst_main_model::documentRoundTrip()
{
    fixture f;
    const QJsonDocument written = f.tree.modelToJson();
    QCOMPARE(written.array().size(), 3);

    main_model again(&f.points, f.p.storage());
    QJsonDocument copy = written;
    again.jsonToModel(&copy);
    // Equality covers uuids, order and options, so a node that gained a new uuid on reading would
    // fail here.
    QCOMPARE(again.modelToJson(), written);

    // A point node whose point is gone is left out when the file is read.
    std::unique_ptr<points_item> owned(f.a);
    f.points.deletePoint(f.points.getPointRowByUuid(f.a->uuid));
    main_model reread(&f.points, f.p.storage());
    reread.jsonToModel(&copy);
    // O1 is still there but empty: only the point node is dropped, not its parent.
    QCOMPARE(reread.rowCount(reread.index(1, 0, reread.index(0, 0))), 0);

    QJsonDocument notArray(QJsonObject{{"name", "x"}});
    reread.jsonToModel(&notArray);
    // A document whose root is not an array adds nothing and leaves the three rows already read.
    QCOMPARE(reread.rowCount(), 3);
}

void tst_main_model::refreshAfterDelete()
{
    fixture f;
    // The fixture does not make this connection. With it the tree refreshes inside deletePoint(),
    // so the checks can follow at once.
    connect(&f.points, &points_model::modelChanged, &f.tree, &main_model::refreshModel);
    std::unique_ptr<points_item> owned(f.a);
    f.points.deletePoint(f.points.getPointRowByUuid(f.a->uuid));
    // Both nodes of the point go, one under each object.
    QCOMPARE(f.tree.rowCount(f.at({0, 1})), 0);
    QCOMPARE(f.tree.rowCount(f.at({0, 0, 0})), 0);

    // Writing the field directly goes through no method of the points model, so the refresh is
    // asked for by hand. It replaces the node's stored name "P" with the point's label.
    f.c->label = QStringLiteral("renamed");
    f.tree.refreshModel();
    QCOMPARE(f.nodeAt({2})->getName(), QStringLiteral("renamed"));
    QCOMPARE(f.tree.getAllRouteStarters().size(), 0);
    // Only "c" is left in the tree and it has no device, so the set is empty.
    QCOMPARE(f.tree.getAllDevices(), QSet<devices_item*>{});
    main_model_item* found = nullptr;
    f.tree.getObjectByUUID(f.nodeAt({0, 1})->uuid, &found);
    QCOMPARE(found, f.nodeAt({0, 1}));
}

// Writes results through the tree and reads them back through storage. The object a point result
// belongs to is the parent of the point node, which is why O1's uuid is used in the select.
void tst_main_model::results()
{
    fixture f;
    main_model_item* object = f.nodeAt({0, 1});
    main_model_item* pointNode = f.nodeAt({0, 1, 0});
    records_item record(
        QJsonObject{{"recordFileName", "r.wav"}, {"timestamp", 1700000000}, {"recordType", 1}});
    const QJsonObject result{{"rms", 1.25}};
    const QJsonObject debug{{"specs", QJsonArray()}};
    // The window is a minute either side of now, while the record has a fixed timestamp, so rows
    // are found by the time of writing and not by the record's time.
    const QDateTime from = QDateTime::currentDateTime().addSecs(-60);
    const QDateTime to = QDateTime::currentDateTime().addSecs(60);

    f.tree.insertPointResult(pointNode, f.a, &record, "T", result, debug);
    const QJsonArray rows =
        f.p.storage()->selectPointResults("T", f.a->uuid.toString(), object->uuid.toString(), from, to);
    QCOMPARE(rows.size(), 1);
    const QJsonObject row = rows.first().toObject();
    QCOMPARE(row.value("recordUUID").toString(), record.uuid.toString());
    QCOMPARE(row.value("resultJSON").toObject(), result);
    // The options are stored with the row, as they were at the time of writing.
    QCOMPARE(row.value("objectOptions").toObject(), object->getOptions());
    QCOMPARE(row.value("pointOptions").toObject(), f.a->getOptions());
    QCOMPARE(row.value("recordOptions").toObject(), record.getOptions());

    // Options of the caller's choosing.
    f.tree.insertPointResultWithObjectOptions(pointNode, f.a, &record, "U", result, debug,
                                              {{"custom", true}});
    const QJsonArray custom =
        f.p.storage()->selectPointResults("U", f.a->uuid.toString(), object->uuid.toString(), from, to);
    QCOMPARE(custom.first().toObject().value("objectOptions").toObject(), (QJsonObject{{"custom", true}}));

    // A point node without a parent node writes nothing (and does not fail).
    main_model_item loose(QStringLiteral("loose"), types::point, f.p.storage());
    loose.uuid = f.a->uuid;
    f.tree.insertPointResult(&loose, f.a, &record, "V", result, debug);
    f.tree.insertPointResultWithObjectOptions(&loose, f.a, &record, "V", result, debug, {});
    storage_test::raw_connection raw(storage_test::databasePath(f.p.dir.path()));
    // Counts in the table itself, so a row written without an object could not hide from a select
    // by uuid. The two rows are "T" and "U"; nothing came from "V".
    QCOMPARE(raw.scalar("SELECT COUNT(*) FROM pointResults").toInt(), 2);

    f.tree.insertObjectResult(object, "T", result);
    const QJsonArray objects = f.p.storage()->selectObjectResults("T", object->uuid.toString(), from, to);
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects.first().toObject().value("objectOptions").toObject(), object->getOptions());

    // This result hangs on the point alone: no tree node is passed, and the select asks for no
    // object.
    f.tree.insertPointAnalizerResult(f.a, &record, result, debug);
    const QJsonArray analyser = f.p.storage()->selectAnalizerPointResults(f.a->uuid.toString(), from, to);
    QCOMPARE(analyser.size(), 1);
    QCOMPARE(analyser.first().toObject().value("pointOptions").toObject(), f.a->getOptions());
}

void tst_main_model::objectNames()
{
    fixture f;
    // Eleven names cover the types 0 to 10, so 11 and -1 below are the first values outside on
    // either side.
    QCOMPARE(f.tree.getObjectNames().size(), 11);
    QCOMPARE(f.tree.getObjectType(types::rollingBearing), QStringLiteral("rolling bearing"));
    QCOMPARE(f.tree.getObjectType(types::electricalEngine), QStringLiteral("electrical engine"));
    QCOMPARE(f.tree.getObjectType(types::objectType(11)), QStringLiteral("unknown object type"));
    QCOMPARE(f.tree.getObjectType(types::objectType(-1)), QStringLiteral("unknown object type"));
    // The first index is the possible ancestor. G1 is two levels above the point, so the check
    // climbs further than the direct parent.
    QVERIFY(f.tree.checkParent(f.at({0}), f.at({0, 1, 0})));
    QVERIFY(!f.tree.checkParent(f.at({1}), f.at({0, 1, 0})));
    QVERIFY(!f.tree.checkParent(f.at({0}), QModelIndex()));
}

// Supplies main(). The moc output is included below it because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_MAIN(tst_main_model)
#include "tst_main_model.moc"
