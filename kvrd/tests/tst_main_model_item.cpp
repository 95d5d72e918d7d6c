// Nodes of the object tree: JSON defaults and round trip, the options keys,
// the custom option prompts, loading with a points model, the tree walks, the
// properties QML reads, and the release of replaced debug spectra.
#include "points_test_support.h"

#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>

#include <kvr_script/spec.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using kvrd::data::signalModels::devices_item;
using namespace points_test;
namespace types = kvrd::customTypes;

namespace {

// Text that does not parse gives an empty object and no error, so a typo in a literal would show
// up as default values.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// Here the uuid comes before the items. The starter flag is always written, false unless asked
// for.
QJsonObject node(const QString& name, int type, const QUuid& uuid = QUuid::createUuid(),
                 const QJsonArray& items = {}, bool starter = false)
{
    return QJsonObject{{"name", name},
                       {"nodeType", type},
                       {"uuid", uuid.toString()},
                       {"items", items},
                       {"isRouteStarter", starter}};
}

// Keeps the order of the list, so comparing the result also checks the order in which a walk
// visits nodes.
QStringList names(const QList<main_model_item*>& nodes)
{
    QStringList found;
    for (const main_model_item* n : nodes)
        found << n->getName();
    return found;
}

// A project with points a and b on one device, c without one.
struct fixture
{
    // The points model keeps addresses inside the project, so p has to be declared before points.
    fixture() : points(p.path(), &p.devices, p.storage())
    {
        device = addDevice(p.devices, {0, 1});
        for (const char* label : {"a", "b", "c"}) {
            // Only "c" goes without a device; the walks use it to show that such points are passed
            // over.
            const bool withDevice = label[0] != 'c';
            auto* point = new points_item(p.path(),
                                          pointJson(QString::fromLatin1(label), QUuid::createUuid(),
                                                    withDevice ? device : nullptr, {0}),
                                          &p.devices, p.storage());
            points.addPoint(point);
            // Point uuids are random, so they are kept by label for building tree JSON that refers
            // to them.
            uuids.insert(QString::fromLatin1(label), point->uuid);
        }
    }

    // Looks the point up in the model on every call. Once a point has been deleted there, it can
    // no longer be reached this way.
    points_item* point(const char* label) const { return points.getPointByUuid(uuids.value(label)); }

    project p;
    points_model points;
    devices_item* device = nullptr;
    QHash<QString, QUuid> uuids;
};

} // namespace

class tst_main_model_item : public QObject
{
    Q_OBJECT

private slots:
    // Slots ending in "_data" fill the table for the slot of the same name. Each test makes its
    // own nodes, so the order of the tests does not matter.
    void readDefaults_data();
    void readDefaults();
    void newNode();
    void roundTrip();
    void optionKeys();
    void prompts_data();
    void prompts();
    void loadWithPointsModel();
    void walks();
    void refreshAndReplace();
    void properties();
    void scriptByObjectType();
    void debugInfoReleased();
};

// The type of the node decides the QML name: points get their own default and the rest share the
// other.
void tst_main_model_item::readDefaults_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("nodeType");
    QTest::addColumn<QString>("qmlScriptName");
    QTest::newRow("empty object") << QByteArray("{}") << 0 << "default_object.qml";
    QTest::newRow("point") << QByteArray(R"({"nodeType":2})") << 2 << "default_point.qml";
    QTest::newRow("object") << QByteArray(R"({"nodeType":1})") << 1 << "default_object.qml";
    // A value of the wrong JSON type counts as missing. The string "2" is not converted, so the
    // node becomes type 0 and not a point.
    QTest::newRow("wrong types") << QByteArray(R"({"nodeType":"2","name":3,"uuid":4,"tachoRatio":"x",)"
                                               R"("scriptName":[],"items":{}})")
                                 << 0 << "default_object.qml";
}

void tst_main_model_item::readDefaults()
{
    QFETCH(QByteArray, json);
    QFETCH(int, nodeType);
    QFETCH(QString, qmlScriptName);
    // No storage is needed to read a node or to ask for its fields.
    const main_model_item n(QJsonDocument::fromJson(json).object(), nullptr);
    QCOMPARE(n.getName(), QString());
    QCOMPARE(int(n.nodeType), nodeType);
    // A missing uuid stays null and is not replaced by a fresh one, unlike in newNode().
    QVERIFY(n.uuid.isNull());
    QCOMPARE(n.scriptName, QStringLiteral("debug.js"));
    QCOMPARE(n.masterScriptName, QStringLiteral("master_script.js"));
    QCOMPARE(n.qmlScriptName, qmlScriptName);
    QCOMPARE(n.tachoRatio, 1.0);
    QCOMPARE(n.U_freq, 50.0);
    QCOMPARE(n.dpt_freq, 50.0);
    QCOMPARE(n.customOptionsString, QStringLiteral("{}"));
    QCOMPARE(n.rowCount(), 0);
}

// A node made from a name and a type differs from one read from JSON: it gets a uuid of its own,
// but its three script names stay empty where reading fills in defaults.
void tst_main_model_item::newNode()
{
    const main_model_item n(QStringLiteral("Pump"), types::object, nullptr);
    QCOMPARE(n.getName(), QStringLiteral("Pump"));
    QVERIFY(n.scriptName.isEmpty() && n.masterScriptName.isEmpty() && n.qmlScriptName.isEmpty());
    QVERIFY(!n.uuid.isNull());
    QVERIFY(main_model_item(QStringLiteral("x"), types::object, nullptr).uuid != n.uuid);
    QCOMPARE(n.customOptionsString, QStringLiteral("{}"));
}

// Checks twice: the first pass compares each listed key with what was put in, the second compares
// the whole JSON after another reading, which also covers keys not in the list.
void tst_main_model_item::roundTrip()
{
    QJsonObject json = node("Motor", 1, QUuid::createUuid(), {node("child", 1)});
    // Where readDefaults() fixes a default, the value here differs from it, such as tachoRatio 2.5
    // against 1.0 and U_freq 60 against 50. A key that was never read would otherwise pass
    // unnoticed.
    const QJsonObject values{
        {"groupType", 3},
        {"pointComment", "side"},
        {"isQMLViewActive", true},
        {"isRouteStarter", true},
        {"model3DName", "motor.glb"},
        {"is3DSchemeActive", true},
        {"scheme3DPointPlacements", QJsonArray{QJsonObject{{"nodeKey", "k"}, {"sceneX", 1.5}}}},
        {"scriptName", "x.js"},
        {"masterScriptName", "m.js"},
        {"qmlScriptName", "v.qml"},
        {"tachoRatio", 2.5},
        {"objectType", 10},
        {"rbModelName", "6205"},
        {"rbOuterD", 52.0},
        {"rbRollerCount", 9},
        {"bsVendor", "V"},
        {"bsAngle", 45.0},
        {"gtZ2", 31},
        {"bdL", 1200.5},
        {"cbdZ3", 4},
        {"pmBlades", 6},
        {"pgN", 3},
        {"trBlades", 12},
        {"elType", 2},
        {"U_freq", 60.0},
        {"sync_M_stator", 36},
        {"dpt_K", 7},
        {"dpt_freq", 25.0},
        {"customOptionsString", R"({"gain":2})"}};
    // Inserting replaces a key already present, so isRouteStarter becomes true although node()
    // wrote false.
    for (auto it = values.begin(); it != values.end(); ++it)
        json.insert(it.key(), it.value());

    const main_model_item first(json, nullptr);
    const QJsonObject written = first.itemToJson();
    for (auto it = values.begin(); it != values.end(); ++it)
        QCOMPARE(written.value(it.key()), it.value());
    const main_model_item second(written, nullptr);
    QCOMPARE(second.itemToJson(), written);
    QCOMPARE(second.rowCount(), 1);

    // A null UUID stays null.
    const main_model_item null(parse("{}"), nullptr);
    QCOMPARE(null.itemToJson().value("uuid").toString(), QUuid().toString());
    QVERIFY(main_model_item(null.itemToJson(), nullptr).uuid.isNull());
}

// Pins the set of option keys. These are the options that get stored with results, so a renamed or
// dropped key changes stored data.
void tst_main_model_item::optionKeys()
{
    const main_model_item n(QStringLiteral("O"), types::object, nullptr);
    const QJsonObject options = n.getOptions();
    QCOMPARE(options.size(), 47);
    for (const char* key : {"tachoRatio", "objectType", "name", "rbAngle", "bsRollerCount", "pgN",
                            "scheme3DPointPlacements", "is3DSchemeActive", "dpt_freq", "customOptionsString"})
        QVERIFY2(options.contains(QLatin1String(key)), key);
    // Identity and node type belong to the node and not to its options.
    QVERIFY(!options.contains("uuid"));
    QVERIFY(!options.contains("nodeType"));
    // The node JSON: the options plus seven keys and "items".
    QCOMPARE(n.itemToJson().size(), 47 + 7);
}

// "written" is the value expected under the prompts key after writing. Undefined is what
// QJsonObject gives for a key that is absent, so it stands for "not written".
void tst_main_model_item::prompts_data()
{
    QTest::addColumn<int>("nodeType");
    QTest::addColumn<QJsonValue>("prompts");
    QTest::addColumn<QJsonValue>("written");
    QTest::newRow("object with prompts")
        << 1 << QJsonValue(QJsonObject{{"gain", "Gain"}}) << QJsonValue(QJsonObject{{"gain", "Gain"}});
    // A value that is no object is kept, wrapped under "invalid": 5 is written as {"invalid": 5}.
    QTest::newRow("object, not an object") << 1 << QJsonValue(5) << QJsonValue(QJsonObject{{"invalid", 5}});
    QTest::newRow("object, empty prompts")
        << 1 << QJsonValue(QJsonObject()) << QJsonValue(QJsonValue::Undefined);
    // Prompts survive only on an object; the same input on a group is dropped.
    QTest::newRow("group drops them")
        << 0 << QJsonValue(QJsonObject{{"gain", "Gain"}}) << QJsonValue(QJsonValue::Undefined);
}

void tst_main_model_item::prompts()
{
    QFETCH(int, nodeType);
    QFETCH(QJsonValue, prompts);
    QFETCH(QJsonValue, written);
    QJsonObject json = node("n", nodeType);
    json.insert("customOptionsPrompts", prompts);
    main_model_item n(json, nullptr);
    QCOMPARE(n.itemToJson().value("customOptionsPrompts"), written);

    // Reading again without the key clears them.
    n._parse(node("n", nodeType));
    QVERIFY(!n.itemToJson().contains("customOptionsPrompts"));
}

void tst_main_model_item::loadWithPointsModel()
{
    fixture f;
    // No point with this uuid is ever added to the points model.
    const QUuid deleted = QUuid::createUuid();
    const QJsonObject json =
        node("G", 0, QUuid::createUuid(),
             {node("O", 1, QUuid::createUuid(),
                   {node("a", 2, f.uuids["a"]), node("gone", 2, deleted), node("b", 2, f.uuids["b"])})});
    // The points model is handed down to the nested nodes: "gone" sits two levels below G and is
    // still left out, so "b" moves up from row 2 to row 1.
    const main_model_item filtered(json, f.p.storage(), &f.points);
    const main_model_item* object = filtered.childNode(0);
    QCOMPARE(object->rowCount(), 2);
    QCOMPARE(object->childNode(0)->uuid, f.uuids["a"]);
    QCOMPARE(object->childNode(1)->uuid, f.uuids["b"]);
    // Children get the storage pointer of the node they are read into.
    QCOMPARE(object->storage, f.p.storage());

    // Without a points model every child is kept.
    const main_model_item all(json, f.p.storage());
    QCOMPARE(all.childNode(0)->rowCount(), 3);
}

void tst_main_model_item::walks()
{
    fixture f;
    // G (starter) > O (starter) > a, b > (a below b) ; G > O2 > a ; G > c
    QJsonObject pointB = node("b", 2, f.uuids["b"], {node("a", 2, f.uuids["a"])});
    // Eight nodes in all: G; O with "a" and "b", the latter with its own "a"; O2 with "a" and "c".
    const QJsonObject json =
        node("G", 0, QUuid::createUuid(),
             {node("O", 1, QUuid::createUuid(), {node("a", 2, f.uuids["a"]), pointB}, true),
              node("O2", 1, QUuid::createUuid(), {node("a", 2, f.uuids["a"]), node("c", 2, f.uuids["c"])})},
             true);
    main_model_item tree(json, f.p.storage());

    QSet<points_item*> all;
    tree.getAllPoints(&all, &f.points);
    QCOMPARE(all, (QSet<points_item*>{f.point("a"), f.point("b"), f.point("c")}));
    // A walk adds to the container it is given and does not clear it. The set stays at three
    // because the same points are found again.
    tree.getAllPoints(&all, &f.points);
    QCOMPARE(all.size(), 3);

    // A point node below a point node is not collected.
    QSet<points_item*> underO;
    tree.childNode(0)->getAllPoints(&underO, &f.points);
    QCOMPARE(underO, (QSet<points_item*>{f.point("a"), f.point("b")}));
    QSet<points_item*> fromB;
    // "b" is a point node, so here the walk starts at a point instead of meeting one on its way
    // down.
    tree.childNode(0)->childNode(1)->getAllPoints(&fromB, &f.points);
    // Asked of a point node itself, its own point and its point children.
    QCOMPARE(fromB, (QSet<points_item*>{f.point("a"), f.point("b")}));

    QSet<points_item*> route;
    tree.getRoutePoints(&route, &f.points, f.device);
    // "c" is missing because it has no device.
    QCOMPARE(route, (QSet<points_item*>{f.point("a"), f.point("b")}));
    devices_item unused;
    QSet<points_item*> none;
    tree.getRoutePoints(&none, &f.points, &unused);
    QVERIFY(none.isEmpty());
    // A null device matches nothing. It must not be taken to mean "points without a device", or
    // "c" would turn up here.
    tree.getRoutePoints(&none, &f.points, nullptr);
    QVERIFY(none.isEmpty());

    // Route items: pre-order, each node once, only points with the device.
    QList<main_model_item*> items;
    // Unlike the point walks, this one goes on below a point node. The four names are "a" and "b"
    // under O, the "a" below "b", and the "a" under O2.
    tree.getRouteItems(&items, &f.points, f.device);
    QCOMPARE(names(items), (QStringList{"a", "b", "a", "a"}));
    tree.getRouteItems(&items, &f.points, f.device);
    // The second call finds the same four nodes and adds none, so the walk checks the list before
    // appending.
    QCOMPARE(items.size(), 4);
    QList<main_model_item*> noItems;
    tree.getRouteItems(&noItems, &f.points, &unused);
    QVERIFY(noItems.isEmpty());

    QList<main_model_item*> starters;
    tree.getAllRouteStarters(&starters);
    // Children come before their parent here, the reverse of the route items: O is listed ahead of
    // G.
    QCOMPARE(names(starters), (QStringList{"O", "G"}));

    QList<main_model_item*> pointNodes;
    tree.getAllPoints(&pointNodes);
    // This form collects nodes and not points, so "a" appears once for each object. The "a" below
    // "b" is skipped, which leaves four names and not five.
    QCOMPARE(names(pointNodes), (QStringList{"a", "b", "a", "c"}));

    QSet<devices_item*> devices;
    tree.getAllDevices(&f.points, &devices);
    QCOMPARE(devices, QSet<devices_item*>{f.device});
    // Mobile devices are left out of the device set, so turning the flag on empties the next
    // result. The set is cleared first because the walk only adds.
    f.device->isMobile = true;
    devices.clear();
    tree.getAllDevices(&f.points, &devices);
    QVERIFY(devices.isEmpty());

    QList<QUuid> ids;
    tree.getChildrenUUIDs(&ids);
    // All eight nodes count, with the node that was asked at the front, despite the method's name.
    QCOMPARE(ids.size(), 8);
    QCOMPARE(ids.first(), tree.uuid);

    main_model_item* found = nullptr;
    tree.getObjectByUUID(tree.childNode(1)->uuid, &found);
    QCOMPARE(found, tree.childNode(1));
    main_model_item* pointNode = nullptr;
    // The search is limited to the object passed in. "c" stands under O2, so asking for it under O
    // leaves the result pointer null.
    tree.getPointByUUID(f.uuids["c"], tree.childNode(0), &pointNode);
    QVERIFY(!pointNode);
    tree.getPointByUUID(f.uuids["c"], tree.childNode(1), &pointNode);
    QCOMPARE(pointNode, tree.childNode(1)->childNode(1));

    QVERIFY(tree.hasValidObjects());
    // A group whose only object has no points does not count as having valid objects.
    QVERIFY(!main_model_item(node("G", 0, QUuid::createUuid(), {node("O", 1)}), nullptr).hasValidObjects());
    const QUuid before = tree.uuid;
    // Point nodes get new uuids too and so no longer lead to their points. This has to stay the
    // last step of the test.
    tree.reCreateUuids();
    QVERIFY(tree.uuid != before && tree.childNode(0)->childNode(0)->uuid != f.uuids["a"]);
}

// Shows the two ways a tree follows its points: refreshItem() looks every point up again by uuid,
// while replacePoints() swaps one given point for another.
void tst_main_model_item::refreshAndReplace()
{
    fixture f;
    // "old a" differs from the label of the point on purpose: reading keeps the stored name, and
    // only a refresh brings in the label.
    main_model_item tree(node("G", 0, QUuid::createUuid(),
                              {node("O", 1, QUuid::createUuid(),
                                    {node("old a", 2, f.uuids["a"]), node("b", 2, f.uuids["b"]),
                                     node("c", 2, f.uuids["c"])})}),
                         f.p.storage(), &f.points);
    // Fetched before the deletion, since the lookup by uuid fails afterwards. The unique_ptr frees
    // the point when the test ends.
    points_item* b = f.point("b");
    std::unique_ptr<points_item> owned(b);
    f.points.deletePoint(f.points.getPointRowByUuid(b->uuid));
    f.point("a")->label = QStringLiteral("new a");
    tree.refreshItem(&f.points);
    const main_model_item* object = tree.childNode(0);
    // "b" is removed and "c" moves up to row 1. "a" keeps its node and only its name changes.
    QCOMPARE(object->rowCount(), 2);
    QCOMPARE(object->childNode(0)->getName(), QStringLiteral("new a"));
    QCOMPARE(object->childNode(1)->getName(), QStringLiteral("c"));

    main_model_item* cNode = object->childNode(1);
    QSignalSpy renamed(cNode, &main_model_item::nameChanged);
    points_item* c = f.point("c");
    // Never added to the points model: the replacement works from the two pointers it is given.
    points_item successor(f.p.path(), pointJson("c2"), &f.p.devices, f.p.storage());
    successor.comment = QStringLiteral("moved");
    tree.replacePoints(c, &successor);
    // The change of name is announced once. The uuid moves over as well, so the node belongs to
    // the successor from now on.
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(cNode->getName(), QStringLiteral("c2"));
    QCOMPARE(cNode->uuid, successor.uuid);
    QCOMPARE(cNode->pointComment, QStringLiteral("moved"));
}

void tst_main_model_item::properties()
{
    // An ordinary item model is enough here. It owns the nodes once they are appended, so the
    // plain new calls below need no delete.
    QStandardItemModel model;
    auto* group = new main_model_item(QStringLiteral("G"), types::group, nullptr);
    auto* object = new main_model_item(QStringLiteral("O"), types::object, nullptr);
    model.appendRow(group);
    group->appendRow(object);

    // A top-level node reports no parent; the hidden root item of the model is not shown to QML.
    QCOMPARE(group->property("parent").value<QObject*>(), nullptr);
    // This is the parent in the tree, which appendRow() sets, and not one given to a QObject
    // constructor.
    QCOMPARE(object->property("parent").value<QObject*>(), group);
    QCOMPARE(group->property("children").value<QObjectList>(), QObjectList{object});
    QVERIFY(object->property("children").value<QObjectList>().isEmpty());
    // A leaf group or object is no point node; only a point node says so.
    auto* leafGroup = new main_model_item(QStringLiteral("L"), types::group, nullptr);
    model.appendRow(leafGroup);
    auto* point = new main_model_item(QStringLiteral("P"), types::point, nullptr);
    object->appendRow(point);
    QCOMPARE(group->property("isPoint").toBool(), false);
    QCOMPARE(leafGroup->property("isPoint").toBool(), false);
    QCOMPARE(point->property("isPoint").toBool(), true);
    // Removing the row deletes the point node, so "point" must not be used after this. The object
    // is a leaf again and still says it is no point.
    object->removeRow(0);
    QCOMPARE(object->property("isPoint").toBool(), false);
    QCOMPARE(object->property("name").toString(), QStringLiteral("O"));
    QCOMPARE(object->property("uuid").value<QUuid>(), object->uuid);
    QCOMPARE(object->property("options").toJsonObject().value("name").toString(), QStringLiteral("O"));
    // The node has two base classes, so the QStandardItem part may lie at another address than the
    // node itself. The cast by name has to return that adjusted address.
    QVERIFY(object->qt_metacast("QStandardItem") == static_cast<QStandardItem*>(object));

    QSignalSpy placements(object, &main_model_item::scheme3DPointPlacementsChanged);
    const QVariantList list{QVariantMap{{"nodeKey", "k"}, {"sceneX", 1.0}}};
    QVERIFY(object->setProperty("scheme3DPointPlacements", list));
    QCOMPARE(placements.size(), 1);
    // Setting an equal list sends no signal, so the count stays at 1. A setter that always
    // signalled would make bindings run again for nothing.
    object->set3DSchemePointPlacements(list);
    QCOMPARE(placements.size(), 1);
    QCOMPARE(object->scheme3DPointPlacements, list);
}

// A type with a known script replaces whatever was there, "mine.js" included; an unknown type such
// as 42 leaves the name alone.
void tst_main_model_item::scriptByObjectType()
{
    main_model_item n(QStringLiteral("O"), types::object, nullptr);
    n.scriptName = QStringLiteral("mine.js");
    n.setScriptNameByObjectType(types::objectType(42));
    QCOMPARE(n.scriptName, QStringLiteral("mine.js"));
    n.setScriptNameByObjectType(types::rollingBearing);
    QCOMPARE(n.scriptName, QStringLiteral("rolling_bearing.js"));
    n.setScriptNameByObjectType(types::electricalEngine);
    QCOMPARE(n.scriptName, QStringLiteral("electrical_engine.js"));
    // setObjectType() stores the number as given, even one that has no script.
    n.setObjectType(types::objectType(42));
    QCOMPARE(int(n.objectType), 42);
}

// Spectra are kept per record uuid and hang on a QObject parent that has to go with them. The
// QPointers turn null when the objects die, so they can be checked without touching freed memory.
void tst_main_model_item::debugInfoReleased()
{
    main_model_item n(QStringLiteral("P"), types::point, nullptr);
    const QUuid record = QUuid::createUuid();
    const QJsonObject info{{"playerRate", 25600}};
    // One spectrum is made for each entry of "specs", even an empty one, so two entries give a
    // list of two.
    const QJsonObject debug{{"specs", QJsonArray{QJsonObject(), QJsonObject()}}};
    n.setDebugInfo(record, info, debug);
    QCOMPARE(n.getDebugInfo().value(record).size(), 2);
    QPointer<QObject> channel = n.getDebugInfo().value(record).first()->parent();
    QPointer<kvr::scr::spec> spectrum = n.getDebugInfo().value(record).first();
    QVERIFY(channel);

    // The same record uuid replaces the earlier list and does not add to it: the size goes from 2
    // to 1.
    n.setDebugInfo(record, info, QJsonObject{{"specs", QJsonArray{QJsonObject()}}});
    QCOMPARE(n.getDebugInfo().value(record).size(), 1);
    // Replaced objects may live on until deferred deletions have run, so the checks have to wait
    // for this call.
    flushDeferred();
    QVERIFY(channel.isNull());
    QVERIFY(spectrum.isNull());

    // The node releases what it still lists when it dies.
    QPointer<QObject> last = n.getDebugInfo().value(record).first()->parent();
    {
        main_model_item other(QStringLiteral("Q"), types::point, nullptr);
        other.setDebugInfo(record, info, debug);
        // Overwrites the pointer taken from n, so the check after the block concerns the second
        // node's objects.
        last = other.getDebugInfo().value(record).first()->parent();
    }
    // No flushDeferred() comes before this: the destructor has to release the objects at once.
    QVERIFY(last.isNull());
}

// Supplies main(). The moc output has to follow because the test class is defined in this source
// file.
QTEST_MAIN(tst_main_model_item)
#include "tst_main_model_item.moc"
