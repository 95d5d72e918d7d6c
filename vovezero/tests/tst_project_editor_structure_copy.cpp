// ProjectEditor::clone and pasteNode: unique copy labels without regard to
// case, copies of points and devices with all their settings, branches with
// fresh identities and one copy per distinct point, and paste by node key or
// UUID under the containment rules.
#include "project_editor_structure_support.h"

#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>

#include <QDir>
#include <QSet>

using namespace structure_test;
using kvrd::data::mainModel::main_model_item;
using vovezero::editor::renewCopyIdentities;

namespace {

// The map without the entries that a copy may change.
QVariantMap without(QVariantMap map, const QStringList& keys)
{
    // The map is taken by value, so the caller's record keeps its entries. Removing a key that is
    // not there does nothing, which lets one key list serve records of different kinds.
    for (const QString& key : keys)
        map.remove(key);
    return map;
}

// Works on replies that carry a "uuid", such as those for a cloned or pasted point. A refused
// request has none, so the label comes back empty and the comparison in the test fails instead of
// crashing.
QString labelOf(const Fixture& f, const QVariantMap& reply)
{
    const auto* point = f.project()->pointsModel->getPointByUuid(reply.value("uuid").toString());
    return point ? point->label : QString();
}

// The records of the node at `key` and of all nodes below it, in snapshot order.
QVariantList branch(const QVariantMap& snapshot, const QString& key)
{
    QVariantList out;
    const QVariantList nodes = snapshot.value("nodes").toList();
    for (const QVariant& entry : nodes) {
        const QString k = entry.toMap().value("key").toString();
        // The slash in the prefix keeps siblings apart: for the key "0/1" the record "0/1/0"
        // belongs to the branch, while "0/10" does not.
        if (k == key || k.startsWith(key + u'/'))
            out << entry;
    }
    return out;
}

// The UUIDs are random, so a test that uses these points has to find them again by label.
QJsonArray labelledPoints(const QStringList& labels)
{
    QJsonArray points;
    for (const QString& label : labels)
        points.append(QJsonObject{{"label", label}, {"uuid", QUuid::createUuid().toString()}});
    return points;
}

// The pin refers to a node by its key inside the source branch. The copy tests expect this array
// back unchanged, with the same "nodeKey", even when the copy stands under another key.
const QJsonArray schemePins{QJsonObject{
    {"nodeKey", "0/0/0"}, {"label", "Подшипник 1"}, {"sceneX", 1.5}, {"sceneY", -2}, {"sceneZ", 0}}};

//   0      group "G" with a scheme and pins
//   0/0    object "O1" (rolling bearing): "Подшипник 1", "alpha"
//   0/1    object "O2": "Подшипник 1"
//   1      group "Другая"
QJsonArray branchTree()
{
    // Both objects hold the bearing point, so the branch has three point nodes but two distinct
    // points. The extra fields are there so that a copy that drops one of them shows up in the
    // record comparison.
    const QJsonObject o1 = node("O1", 1, motorNode, {node("p", 2, bearingPoint), node("q", 2, alphaPoint)},
                                {{"objectType", 2}, {"scriptName", "own.js"}, {"rbOuterD", 52.0}});
    const QJsonObject o2 = node("O2", 1, pumpNode, {node("p", 2, bearingPoint)});
    // With two top-level nodes at "0" and "1", a copy appended to the root must get the key "2".
    return QJsonArray{
        node("G", 0, factoryNode, {o1, o2},
             {{"groupType", 2}, {"model3DName", "g.glb"}, {"scheme3DPointPlacements", schemePins}}),
        node("Другая", 0, QUuid::createUuid())};
}

} // namespace

// Tests that change the project build a Fixture of their own. The refusal tests share one, which
// works because they check after each request that its snapshot is the same as before; a refusal
// that did change something would also disturb the rows after it.
class TestProjectEditorStructureCopy : public QObject
{
    Q_OBJECT

    // Seen only by refusals.
    SharedFixture untouched;

private slots:
    // QTest calls this once after the last test function, so the shared project lives through all
    // refusal rows.
    void cleanupTestCase() { untouched.reset(); }

    void copyLabels_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("copies");
        QTest::newRow("twice") << QStringList{"A"} << "A" << QStringList{"A – копия", "A – копия (2)"};
        // The suffix goes on the whole source label; an existing suffix is neither stripped nor
        // counted up.
        QTest::newRow("copy of a copy")
            << QStringList{"A", "A – копия"} << "A – копия" << QStringList{"A – копия – копия"};
        // The label taken in lower case blocks the plain suffix, yet the copy keeps the spelling
        // of its source.
        QTest::newRow("other case taken")
            << QStringList{"Pump", "pump – копия"} << "Pump" << QStringList{"Pump – копия (2)"};
        QTest::newRow("Cyrillic case taken")
            << QStringList{"Насос", "НАСОС – КОПИЯ"} << "Насос" << QStringList{"Насос – копия (2)"};
        // The plain suffix is taken, so numbering starts at 2, which is free. The next copy finds
        // 2 taken by the first one and 3 by the label in other case, and gets 4; the last gets 5.
        QTest::newRow("numbers taken in any case")
            << QStringList{"A", "A – копия", "a – КОПИЯ (3)"} << "A"
            << QStringList{"A – копия (2)", "A – копия (4)", "A – копия (5)"};
        // Each of these labels looks like a numbered copy, but none equals "A – копия (2)", so the
        // number 2 is still free. The plain suffix is taken, which is why a number is needed at
        // all.
        QTest::newRow("not the numbering") << QStringList{"A",
                                                          "A – копия",
                                                          "A – копия (02)",
                                                          "A – копия (1)",
                                                          "A – копия(2)",
                                                          "A – копия (2) x",
                                                          "A – копия (+2)"}
                                           << "A" << QStringList{"A – копия (2)"};
        // "%2" is a placeholder of QString::arg. A label used as part of a format string would be
        // altered, so it must come through literally.
        QTest::newRow("placeholder in the label")
            << QStringList{"100%2", "100%2 – копия"} << "100%2" << QStringList{"100%2 – копия (2)"};
        QTest::newRow("a hyphen is no en dash")
            << QStringList{"A", "A - копия"} << "A" << QStringList{"A – копия"};
    }

    // Each clone of the source: its label with the suffix, numbered from 2
    // past every label taken without regard to case, earlier copies included.
    void copyLabels()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, source);
        QFETCH(QStringList, copies);
        Fixture f(fixtureDevices(), labelledPoints(existing), {});
        QString key;
        for (int row = 0; row < f.project()->pointsModel->rowCount(); ++row) {
            const auto* point = f.project()->pointsModel->getPointByRow(row);
            // An exact comparison, so a label that differs from the source in case is not picked.
            // If no point matched, the key would stay empty and the clones below would yield empty
            // labels, failing the final comparison.
            if (point->label == source)
                key = bare(point->uuid);
        }
        QStringList made;
        // The clones run one after another on the same project, so each must take the labels of
        // the earlier ones into account.
        for (qsizetype i = 0; i < copies.size(); ++i)
            made << labelOf(f, f.editor()->clone("point", key));
        QCOMPARE(made, copies);
    }

    // The copy keeps every setting and the device choice; it gets its own
    // recordings folder and no placement.
    void clonePoint()
    {
        Fixture f;
        // Created before the request, as it has to be listening when the change is announced.
        ChangeWatch watch(f.session.get());
        const QVariantMap reply = f.editor()->clone("point", bearingPoint.toString());
        QCOMPARE(errorOf(reply), QString());
        // QVariantMap returns its keys sorted, so the order of this list is alphabetical. A cloned
        // point is reported by "uuid"; there is no "key", because the copy has no place in the
        // tree.
        QCOMPARE(reply.keys(), QStringList({"error", "success", "uuid"}));
        QVERIFY(watch.once());
        const QString uuid = reply.value("uuid").toString();
        QCOMPARE(uuid, uuid.toLower());
        QVERIFY(QUuid::fromString(uuid) != bearingPoint && !QUuid::fromString(uuid).isNull());

        const QVariantMap snapshot = f.editor()->snapshot();
        const QVariantMap copy = entryOf(snapshot, "points", QUuid::fromString(uuid));
        QCOMPARE(copy.value("label").toString(), QStringLiteral("Подшипник 1 – копия"));
        // Comparing the whole records minus the two expected differences also covers fields that
        // the test does not name.
        QCOMPARE(without(copy, {"uuid", "label"}),
                 without(entryOf(snapshot, "points", bearingPoint), {"uuid", "label"}));
        QCOMPARE(copy.value("deviceUuid").toString(), bare(standDevice));
        // The folder name has braces around the UUID, while the reply gives it without them.
        QVERIFY(QDir(f.dir.filePath("records/{" + uuid + "}")).exists());
        // No node may carry the new UUID: cloning a point does not place it on the objects that
        // hold its source.
        for (const QVariant& record : snapshot.value("nodes").toList())
            QVERIFY(record.toMap().value("uuid").toString() != uuid);
        verifySavedReopen(f);
    }

    // Two clones of one device: one alias, two new UUIDs, all channels copied;
    // the points keep their device.
    void cloneDevice()
    {
        Fixture f;
        ChangeWatch watch(f.session.get());
        const QVariantMap first = f.editor()->clone("device", bare(standDevice));
        // The same device is named in the braced form this time; both spellings of a UUID must be
        // accepted.
        const QVariantMap second = f.editor()->clone("device", standDevice.toString());
        QCOMPARE(errorOf(first), QString());
        QCOMPARE(errorOf(second), QString());
        QCOMPARE(watch.changed.size(), 2);

        const QVariantMap snapshot = f.editor()->snapshot();
        const QVariantMap source = entryOf(snapshot, "devices", standDevice);
        const QSet<QString> uuids{bare(standDevice), first.value("uuid").toString(),
                                  second.value("uuid").toString()};
        // Three distinct values mean that neither copy took the source's UUID and that the two
        // copies differ from each other.
        QCOMPARE(uuids.size(), 3);
        for (const QVariantMap& reply : {first, second}) {
            const QVariantMap copy =
                entryOf(snapshot, "devices", QUuid::fromString(reply.value("uuid").toString()));
            // Both copies get the same alias. Unlike point labels, device aliases are not numbered
            // to keep them unique.
            QCOMPARE(copy.value("alias").toString(), QStringLiteral("Стенд – копия"));
            QCOMPARE(without(copy, {"uuid", "alias"}), without(source, {"uuid", "alias"}));
        }
        // Shows that the channel lists compared above were not empty, as two empty lists would
        // also have been equal.
        QCOMPARE(source.value("signalsModel").toList().size(), 3);
        QCOMPARE(snapshot.value("devices").toList().size(), 5);
        QCOMPARE(entryOf(snapshot, "points", bearingPoint).value("deviceUuid").toString(), bare(standDevice));
        verifySavedReopen(f);
    }

    // A branch: fresh UUIDs for groups and objects, one new point per distinct
    // point (shared by all its nodes in the copy), every other field kept,
    // the copy appended to the source's parent.
    void cloneBranch()
    {
        Fixture f(fixtureDevices(), fixturePoints(), branchTree());
        // Taken before the clone, so the source records compared below are those from before the
        // request.
        const QVariantMap before = f.editor()->snapshot();
        ChangeWatch watch(f.session.get());
        const QVariantMap reply = f.editor()->clone("node", "0");
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.keys(), QStringList({"error", "key", "success"}));
        QCOMPARE(reply.value("key").toString(), QStringLiteral("2"));
        QVERIFY(watch.once());

        const QVariantMap after = f.editor()->snapshot();
        // "Gear" has no node in the branch and is not copied. The bearing point has two nodes
        // there and still gets one copy, so three points become five.
        QCOMPARE(pointLabels(f),
                 QStringList({"Gear", "alpha", "alpha – копия", "Подшипник 1", "Подшипник 1 – копия"}));
        const QVariantList source = branch(before, "0");
        const QVariantList copy = branch(after, "2");
        // Six records each: the group, two objects and three point nodes. The loop below pairs
        // them by index, so the sizes have to match first.
        QCOMPARE(copy.size(), source.size());
        // Just the top node of the copied branch gets the suffix; "O1" below it keeps its name,
        // while point nodes show the labels of their new points.
        QCOMPARE(nodeRecord(after, "2").value("name").toString(), QStringLiteral("G – копия"));
        QCOMPARE(nodeRecord(after, "2").value("scheme3DPointPlacements"), schemePins.toVariantList());
        QCOMPARE(nodeRecord(after, "2/0").value("name").toString(), QStringLiteral("O1"));

        const QString p = nodeRecord(after, "2/0/0").value("uuid").toString();
        // The two nodes that shared a point in the source share one new point in the copy too.
        QCOMPARE(nodeRecord(after, "2/1/0").value("uuid").toString(), p);
        QCOMPARE(entryOf(after, "points", QUuid::fromString(p)).value("label").toString(),
                 QStringLiteral("Подшипник 1 – копия"));
        QSet<QString> uuids;
        for (qsizetype i = 0; i < copy.size(); ++i) {
            const QVariantMap from = source.at(i).toMap();
            const QVariantMap to = copy.at(i).toMap();
            uuids << from.value("uuid").toString() << to.value("uuid").toString();
            // The names are left out because the top node and the point nodes are renamed, and the
            // keys because they now start with "2" instead of "0".
            QCOMPARE(without(to, {"key", "parentKey", "uuid", "name"}),
                     without(from, {"key", "parentKey", "uuid", "name"}));
        }
        // Five distinct UUIDs in the source (its two nodes of one point share
        // one) and five new ones in the copy.
        QCOMPARE(uuids.size(), 10);
        QCOMPARE(after.value("nodes").toList().size(), before.value("nodes").toList().size() + source.size());
        verifySavedReopen(f);
    }

    // The copy of a nested object goes last among its siblings.
    void cloneGoesLastInItsParent()
    {
        Fixture f(fixtureDevices(), fixturePoints(), branchTree());
        const QVariantMap reply = f.editor()->clone("node", "0/0");
        // "O2" stands at "0/1", so the copy of "0/0" goes behind it to "0/2" and not next to its
        // source.
        QCOMPARE(reply.value("key").toString(), QStringLiteral("0/2"));
        QCOMPARE(childNames(f.editor()->snapshot(), "0"), QStringList({"O1", "O2", "O1 – копия"}));
    }

    // Directly on a record: a point whose point is gone keeps its UUID, a
    // point named twice (also deeper down) is copied once, a record without
    // a node type counts as a group, a non-object element stays.
    void renewalOfARecord()
    {
        Fixture f;
        const QUuid gone = QUuid::createUuid();
        const QUuid group = QUuid::createUuid();
        QJsonObject record =
            node("O", 1, motorNode,
                 {node("p", 2, bearingPoint), node("g", 2, gone), node("p", 2, bearingPoint),
                  QJsonObject{{"uuid", group.toString()}, {"items", QJsonArray{node("p", 2, bearingPoint)}}},
                  "junk"},
                 {{"objectType", 3}, {"scheme3DPointPlacements", schemePins}});
        // QJsonObject has value semantics, so this stays as it was while the record is rewritten
        // in place.
        const QJsonObject original = record;
        // Filled by the call with the old UUID of a point as key and the UUID of its copy as
        // value. Sharing it through the whole descent is what gives the repeated point one copy.
        QHash<QUuid, QUuid> map;
        renewCopyIdentities(f.project(), record, map);

        // One entry for the bearing point. Neither the point that is gone nor the renewed UUIDs of
        // the object and the group are entered.
        QCOMPARE(map.size(), 1);
        const QString copy = map.value(bearingPoint).toString();
        QVERIFY(QUuid::fromString(copy) != bearingPoint);
        const QJsonArray items = record.value("items").toArray();
        const auto uuidAt = [](const QJsonArray& array, int i) {
            return array.at(i).toObject().value("uuid").toString();
        };
        QCOMPARE(uuidAt(items, 0), copy);
        QCOMPARE(uuidAt(items, 1), gone.toString());
        QCOMPARE(uuidAt(items, 2), copy);
        QVERIFY(QUuid::fromString(uuidAt(items, 3)) != group);
        // The nested node is reached through a record without a node type, so such a record is
        // descended into like a group.
        QCOMPARE(uuidAt(items.at(3).toObject().value("items").toArray(), 0), copy);
        QCOMPARE(items.at(4), QJsonValue("junk"));
        QVERIFY(QUuid::fromString(record.value("uuid").toString()) != motorNode);
        QCOMPARE(record.value("objectType"), original.value("objectType"));
        QCOMPARE(record.value("scheme3DPointPlacements"), original.value("scheme3DPointPlacements"));
        // Renewal leaves the name alone, so the suffix on a cloned top node has to be added
        // outside this function.
        QCOMPARE(record.value("name"), original.value("name"));
        // The call itself adds the copied point to the project; the record alone does not hold it.
        QCOMPARE(pointLabels(f), QStringList({"Gear", "alpha", "Подшипник 1", "Подшипник 1 – копия"}));
    }

    // A point node whose point is not in the point model (the tree not yet
    // caught up) is left out of a copy; as a paste source its point is missing.
    void gonePointLeftOut()
    {
        Fixture f;
        // The node is put into the tree directly, past the editor, and no matching entry goes into
        // the point model. The parent owns it after appendRow.
        auto* ghost =
            new main_model_item(QStringLiteral("ghost"), kvrd::customTypes::point, f.project()->localStorage);
        nodeAtKey(f, "0/0")->appendRow(ghost);

        // The object "0/0" already has two point nodes, so the ghost is at "0/0/2". The target "1"
        // is an object and would accept a point, so the error concerns the source.
        QCOMPARE(errorOf(f.editor()->pasteNode("0/0/2", "1")), QStringLiteral("Исходная точка не найдена."));
        const QVariantMap reply = f.editor()->clone("node", "0/0");
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.value("key").toString(), QStringLiteral("0/3"));
        QCOMPARE(childNames(f.editor()->snapshot(), "0/3"),
                 QStringList({"Подшипник 1 – копия", "alpha – копия"}));
        // The fixture's three points plus copies of the two real ones; the ghost produced no
        // point.
        QCOMPARE(f.project()->pointsModel->rowCount(), 5);
    }

    void cloneRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("error");
        const QString unknown = QStringLiteral("Неизвестный тип клонирования.");
        // The kind is matched with regard to case. The UUID is that of a real point, so it is the
        // kind that gets refused.
        QTest::newRow("kind Point") << "Point" << bare(bearingPoint) << unknown;
        QTest::newRow("kind empty") << "" << bare(bearingPoint) << unknown;
        QTest::newRow("point: no UUID") << "point"
                                        << "0"
                                        << "Точка не найдена.";
        QTest::newRow("point: a device's UUID") << "point" << bare(standDevice) << "Точка не найдена.";
        QTest::newRow("device: a point's UUID") << "device" << bare(bearingPoint) << "Устройство не найдено.";
        QTest::newRow("node: no node") << "node"
                                       << "0/9"
                                       << "Элемент структуры не найден.";
        // A point node cannot be cloned in place, though pasteNode accepts it as a source.
        QTest::newRow("node: a point node")
            << "node"
            << "0/0/0"
            << "Точку структуры можно удалить или добавить повторно из списка точек.";
    }

    void cloneRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QString, error);
        Fixture& f = untouched();
        const QVariantMap before = f.editor()->snapshot();
        ChangeWatch watch(f.session.get());
        const QVariantMap reply = f.editor()->clone(kind, key);
        QCOMPARE(errorOf(reply), error);
        // A refusal carries neither "key" nor "uuid", so a caller cannot take it for a created
        // element.
        QCOMPARE(reply.keys(), QStringList({"error", "success"}));
        QVERIFY(watch.none());
        QCOMPARE(f.editor()->snapshot(), before);
    }

    void pasteBranch_data()
    {
        QTest::addColumn<QString>("sourceKey");
        QTest::addColumn<QString>("parentKey");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("nodesAdded");
        QTest::addColumn<int>("pointsAdded");
        QTest::newRow("by UUID into a group") << bare(pumpNode) << "2"
                                              << "2/0"
                                              << "Насос – копия" << 2 << 1;
        // An empty parent key means the root. It has the nodes "0" to "2", so the copy lands at
        // "3".
        QTest::newRow("by braced UUID to the root") << pumpNode.toString() << ""
                                                    << "3"
                                                    << "Насос – копия" << 2 << 1;
        QTest::newRow("by key to the root") << "0/1"
                                            << ""
                                            << "3"
                                            << "Линия – копия" << 1 << 0;
        // A parent key that leads to no node falls back to the root and is not refused.
        QTest::newRow("parent gone: the root") << "0/1"
                                               << "7/3"
                                               << "3"
                                               << "Линия – копия" << 1 << 0;
        QTest::newRow("object into its own group") << "0/0"
                                                   << "0"
                                                   << "0/3"
                                                   << "Мотор – копия" << 3 << 2;
        // Allowed because a copy is inserted, whereas moveNode refuses the same pair of places.
        // The copy holds the eight nodes the branch had before the paste and does not contain
        // itself. Its three point nodes stand for two distinct points.
        QTest::newRow("into its own descendant") << "0"
                                                 << "0/2"
                                                 << "0/2/1"
                                                 << "Завод – копия" << 8 << 2;
    }

    void pasteBranch()
    {
        QFETCH(QString, sourceKey);
        QFETCH(QString, parentKey);
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(int, nodesAdded);
        QFETCH(int, pointsAdded);
        Fixture f;
        const QVariantMap before = f.editor()->snapshot();
        ChangeWatch watch(f.session.get());
        const QVariantMap reply = f.editor()->pasteNode(sourceKey, parentKey);
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.keys(), QStringList({"error", "key", "success"}));
        QCOMPARE(reply.value("key").toString(), key);
        QVERIFY(watch.once());
        const QVariantMap after = f.editor()->snapshot();
        QCOMPARE(nodeRecord(after, key).value("name").toString(), name);
        QCOMPARE(branch(after, key).size(), nodesAdded);
        // The total grows by exactly the size of the new branch, so nothing was added or lost
        // elsewhere in the tree.
        QCOMPARE(after.value("nodes").toList().size(), before.value("nodes").toList().size() + nodesAdded);
        QCOMPARE(after.value("points").toList().size(), before.value("points").toList().size() + pointsAdded);
    }

    // A point node pasted into the object that holds it: a second, new point
    // with the source node's fields; pasted again, the next free label.
    void pastePointNode()
    {
        Fixture f;
        ChangeWatch watch(f.session.get());
        const QVariantMap reply = f.editor()->pasteNode("0/2/0/0", "0/2/0");
        QCOMPARE(errorOf(reply), QString());
        // A pasted point node reports both its place and its new point, while a pasted branch
        // reports just the key.
        QCOMPARE(reply.keys(), QStringList({"error", "key", "success", "uuid"}));
        QCOMPARE(reply.value("key").toString(), QStringLiteral("0/2/0/1"));
        QVERIFY(watch.once());
        const QString uuid = reply.value("uuid").toString();
        QCOMPARE(uuid, uuid.toLower());
        QCOMPARE(labelOf(f, reply), QStringLiteral("Подшипник 1 – копия"));

        const QVariantMap snapshot = f.editor()->snapshot();
        const QVariantMap source = nodeRecord(snapshot, "0/2/0/0");
        const QVariantMap pasted = nodeRecord(snapshot, "0/2/0/1");
        QCOMPARE(pasted.value("uuid").toString(), uuid);
        QCOMPARE(pasted.value("objectType").toInt(), 7);
        // The parent key is compared as well, since source and copy lie in the same object.
        QCOMPARE(without(pasted, {"key", "uuid", "name"}), without(source, {"key", "uuid", "name"}));
        QCOMPARE(without(entryOf(snapshot, "points", QUuid::fromString(uuid)), {"uuid", "label"}),
                 without(entryOf(snapshot, "points", bearingPoint), {"uuid", "label"}));

        // This time the source is named by the point's UUID, which leads to a node that places it.
        // "Gear" is already at "1/0", hence the key "1/1". The plain suffix was used up by the
        // first paste, hence the number.
        const QVariantMap again = f.editor()->pasteNode(bare(bearingPoint), "1");
        QCOMPARE(again.value("key").toString(), QStringLiteral("1/1"));
        QCOMPARE(labelOf(f, again), QStringLiteral("Подшипник 1 – копия (2)"));
        verifySavedReopen(f);
    }

    void pasteRefusals_data()
    {
        QTest::addColumn<QString>("sourceKey");
        QTest::addColumn<QString>("parentKey");
        QTest::addColumn<QString>("error");
        const QString gone = QStringLiteral("Скопированный элемент больше не найден.");
        const QString pointText = QStringLiteral("Точку можно вставить только в объект.");
        const QString branchText =
            QStringLiteral("Группу или объект можно вставить только в корень или группу.");
        QTest::newRow("no node at the key") << "9"
                                            << "" << gone;
        QTest::newRow("no node with the UUID") << bare(QUuid::createUuid()) << "2" << gone;
        // The UUID exists in the project, but the source is looked up among the nodes of the tree,
        // not among devices.
        QTest::newRow("a device's UUID") << bare(standDevice) << "2" << gone;
        // An empty source key does not stand for the root, although an empty parent key does.
        QTest::newRow("empty source") << ""
                                      << "2" << gone;
        QTest::newRow("point into a group") << "0/0/0"
                                            << "0" << pointText;
        QTest::newRow("point to the root") << "0/0/0"
                                           << "" << pointText;
        // The missing parent is treated as the root, and the root does not accept points.
        QTest::newRow("point under a gone parent") << "0/0/0"
                                                   << "9" << pointText;
        QTest::newRow("point into a point") << "0/0/0"
                                            << "1/0" << pointText;
        QTest::newRow("group into an object") << "0"
                                              << "1" << branchText;
        QTest::newRow("object into a point") << "1"
                                             << "1/0" << branchText;
    }

    void pasteRefusals()
    {
        QFETCH(QString, sourceKey);
        QFETCH(QString, parentKey);
        QFETCH(QString, error);
        Fixture& f = untouched();
        const QVariantMap before = f.editor()->snapshot();
        ChangeWatch watch(f.session.get());
        const QVariantMap reply = f.editor()->pasteNode(sourceKey, parentKey);
        QCOMPARE(errorOf(reply), error);
        QCOMPARE(reply.keys(), QStringList({"error", "success"}));
        QVERIFY(watch.none());
        QCOMPARE(f.editor()->snapshot(), before);
    }
};

QTEST_MAIN(TestProjectEditorStructureCopy)
#include "tst_project_editor_structure_copy.moc"
