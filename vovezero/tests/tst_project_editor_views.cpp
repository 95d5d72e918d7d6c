// The project editor's read-only views: the snapshot (node records, points,
// devices, device models, project properties) and the node appearances.
#include "editor/project_editor_nodes.h"
#include "editor/project_editor_recorder.h"
#include "editor/project_editor_views.h"
#include "project_editor_test_support.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QTest>

#include <algorithm>

using namespace editor_test;
using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;

namespace {

// Adds one entry to the point's recordsModel, which must not be null. That entry raises the
// recordCount reported by both snapshot() and nodeAppearances(). The name is the only other field
// given, and the random UUID keeps entries distinct.
void addRecording(points_item* point, const QString& fileName)
{
    kvrd::data::recordModels::records_item record(
        QJsonObject{{"uuid", QUuid::createUuid().toString()}, {"recordFileName", fileName}});
    point->recordsModel->addItem(&record);
}

QStringList sortedKeys(const QVariantMap& map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

// Removes the point from the point model and destroys it; the tree keeps its
// nodes (the session's refresh on every point model change is cut first).
void dropPoint(kvrd::data::project* project, const QUuid& uuid)
{
    auto* points = project->pointsModel;
    // Nothing connects this again, so later point model changes no longer refresh the tree in that
    // fixture.
    QObject::disconnect(points, &kvrd::data::pointModels::points_model::modelChanged, project->mainModel,
                        &kvrd::data::mainModel::main_model::refreshModel);
    // The pointer is taken before the row goes, because the lookup by UUID runs through the model.
    // The delete comes last, when the model no longer lists the point.
    points_item* point = points->getPointByUuid(uuid);
    points->deletePoint(points->getPointRowByUuid(uuid));
    delete point;
}

// A recorder controller that answers both questions itself.
class AnsweringRecorder : public QObject
{
    Q_OBJECT

public:
    // Q_INVOKABLE puts the method into the meta-object, so it can be found by name on a plain
    // QObject pointer. "own" is a name made up for this class, which shows that the answer came
    // from the controller and not from the editor's own list.
    Q_INVOKABLE QStringList supportedDeviceModels() const { return {"own"}; }
    Q_INVOKABLE QString deviceConfigurationError(const QString& model, const QString& identifier) const
    {
        // Both arguments are returned joined, so the caller can see that they arrived in order and
        // untouched: "m" and " i " give "m| i ".
        return model + u'|' + identifier;
    }
};

// Whether two variants hold the same type and value, lists and maps item by
// item: QVariant's own comparison takes a whole double for an equal qint64.
bool sameVariant(const QVariant& a, const QVariant& b, const QString& where, QString& difference)
{
    // The type is compared before any value. A double 2.0 against a qint64 2 fails here, with the
    // two type names in the message.
    if (a.metaType() != b.metaType()) {
        difference = where + QLatin1String(": ") + QString::fromLatin1(a.metaType().name()) +
                     QLatin1String(" against ") + QString::fromLatin1(b.metaType().name());
        return false;
    }
    if (a.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap left = a.toMap(), right = b.toMap();
        // Equal key lists are required first. Otherwise right.value() below would give an invalid
        // variant for a missing key, and the message would speak of types instead of the key.
        if (left.keys() != right.keys()) {
            difference = where + QLatin1String(": keys ") + left.keys().join(u',') +
                         QLatin1String(" against ") + right.keys().join(u',');
            return false;
        }
        for (auto it = left.cbegin(); it != left.cend(); ++it) {
            // The path grows with each level, so a mismatch deep inside reads like
            // "nodes[3].scheme3DPointPlacements[0].x: ...". The first mismatch ends the walk, and
            // on success the text is left as it was.
            if (!sameVariant(it.value(), right.value(it.key()), where + u'.' + it.key(), difference))
                return false;
        }
        return true;
    }
    if (a.metaType() == QMetaType::fromType<QVariantList>()) {
        const QVariantList left = a.toList(), right = b.toList();
        // Equal sizes are needed before the loop, because right.at(i) must stay within range.
        if (left.size() != right.size()) {
            difference = where + QLatin1String(": list sizes differ");
            return false;
        }
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (!sameVariant(left.at(i), right.at(i), where + u'[' + QString::number(i) + u']', difference))
                return false;
        }
        return true;
    }
    // Only values that are neither a map nor a list reach this point, with their types already
    // known to be equal.
    if (a != b) {
        difference = where + QLatin1String(": ") + a.toString() + QLatin1String(" against ") + b.toString();
        return false;
    }
    return true;
}

// The snapshot's records as they were made before: each item's JSON turned
// into a map, with the editor's keys set over it.
QVariantList jsonRoadNodes(QStandardItem* parent, const QString& prefix, int depth,
                           const kvrd::data::pointModels::points_model* points)
{
    QVariantList list;
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* child = parent->child(row, 0);
        const main_model_item* node = vovezero::editor::treeNode(child);
        // A child that is no tree node is left out together with its branch, but it still uses up
        // its row, so the keys of later siblings keep their real row numbers.
        if (!node)
            continue;
        // A key is the chain of rows from the top: row 1 under "0/0" gives "0/0/1", and a
        // top-level row stands alone without a slash.
        const QString key = prefix.isEmpty() ? QString::number(row) : prefix + u'/' + QString::number(row);
        QVariantMap record = vovezero::editor::nodeRecord(node).toVariantMap();
        record.insert("key", key);
        record.insert("parentKey", prefix);
        // Stored as an int, as depth is passed. sameVariant compares types, so the snapshot must
        // hold an int as well.
        record.insert("depth", depth);
        record.insert("uuid", bare(node->uuid));
        if (node->nodeType == kvrd::customTypes::point) {
            // The point's own label, comment and device replace what the node holds. If the point
            // is no longer in the model, none of these keys is set here and the node's own text
            // stays as the name.
            if (const points_item* point = points->getPointByUuid(node->uuid)) {
                // A device counts only when the flag is set and the device item exists. The flag
                // with a null item gives isDeviceSelected false, the same as no flag.
                const auto* device = point->getIsDeviceSelected() ? point->deviceItem : nullptr;
                record.insert("name", point->label);
                record.insert("comment", point->comment);
                record.insert("isDeviceSelected", device != nullptr);
                // Without a device the key is still present and holds an empty string. Leaving it
                // out would fail the key comparison.
                record.insert("deviceUuid", device ? bare(device->uuid) : QString());
                record.insert("deviceAlias", device ? device->alias : QString());
            }
        }
        list.append(record);
        list.append(jsonRoadNodes(child, key, depth + 1, points));
    }
    return list;
}

// The reference for the snapshot's point list, in the row order of the point model. The editor's
// keys are laid over the item's JSON, so the unbraced UUID replaces the one from the JSON and
// isDeviceSelected depends on a real device item and not on the flag alone.
QVariantList jsonRoadPoints(const kvrd::data::pointModels::points_model* points)
{
    QVariantList list;
    for (int row = 0; row < points->rowCount(); ++row) {
        const points_item* point = points->getPointByRow(row);
        const auto* device = point->getIsDeviceSelected() ? point->deviceItem : nullptr;
        QVariantMap map = point->itemToJson().toVariantMap();
        map.insert("uuid", bare(point->uuid));
        map.insert("isDeviceSelected", device != nullptr);
        map.insert("deviceUuid", device ? bare(device->uuid) : QString());
        map.insert("deviceAlias", device ? device->alias : QString());
        // A point without a records model counts as 0. The value is an int, and the snapshot has
        // to match that type too.
        map.insert("recordCount", point->recordsModel ? point->recordsModel->rowCount() : 0);
        list.append(map);
    }
    return list;
}

} // namespace

// Tests that need a project build their own Fixture, so a dropped point or a changed field does
// not reach the next test. Functions ending in _data supply the rows for the test of the same
// name.
class TestProjectEditorViews : public QObject
{
    Q_OBJECT

private slots:
    // The snapshot lists the tree flat, with parents ahead of their children. The position is
    // carried by three fields that must agree: "0/2/0/0" has parentKey "0/2/0" and depth 3, the
    // number of slashes in its key. Top-level nodes have an empty parentKey and depth 0. Since the
    // nesting is expressed this way, no record may carry "items".
    void nodeRecordsInPreOrder()
    {
        Fixture f;
        const QVariantList nodes = f.editor()->snapshot().value("nodes").toList();
        QStringList keys, parents;
        QList<int> depths;
        for (const QVariant& entry : nodes) {
            const QVariantMap record = entry.toMap();
            keys << record.value("key").toString();
            parents << record.value("parentKey").toString();
            depths << record.value("depth").toInt();
            QVERIFY(!record.contains("items"));
        }
        QCOMPARE(keys, QStringList({"0", "0/0", "0/0/0", "0/0/1", "0/1", "0/2", "0/2/0", "0/2/0/0", "1",
                                    "1/0", "2"}));
        QCOMPARE(parents, QStringList({"", "0", "0/0", "0/0", "0", "0", "0/2", "0/2/0", "", "1", ""}));
        QCOMPARE(depths, QList<int>({0, 1, 2, 2, 1, 1, 2, 3, 0, 1, 0}));
    }

    // Each record is the node's JSON without "items", its UUID unbraced, and
    // for a placed point the point's own texts and device.
    void nodeRecordFields()
    {
        Fixture f;
        QStandardItem* root = f.project()->mainModel->invisibleRootItem();
        const QVariantMap snapshot = f.editor()->snapshot();
        // The expected map has no point fields, so this loop suits only nodes that are not placed
        // points. Placed points are checked one by one further down.
        for (const QString key : {"0", "0/0", "0/2", "1"}) {
            main_model_item* node = vovezero::editor::nodeAt(root, key);
            QVERIFY(node);
            QJsonObject json = node->itemToJson();
            json.remove("items");
            QVariantMap expected = json.toVariantMap();
            expected.insert("uuid", bare(node->uuid));
            QVariantMap actual = nodeRecord(snapshot, key);
            // The position keys come from the walk through the tree and not from the item's JSON,
            // so they are taken out before the maps are compared.
            for (const char* added : {"key", "parentKey", "depth"})
                actual.remove(added);
            // QCOMPARE uses QVariant's own comparison here, which is loose about number types. The
            // strict comparison is made in recordsEqualTheJsonRoad.
            QCOMPARE(actual, expected);
        }
        const QVariantMap factory = nodeRecord(snapshot, "0");
        QCOMPARE(factory.value("uuid").toString(), bare(factoryNode));
        QCOMPARE(factory.value("groupType").toInt(), 1);
        QCOMPARE(factory.value("name").toString(), QStringLiteral("Завод"));

        const QVariantMap bound = nodeRecord(snapshot, "0/0/0");
        QCOMPARE(bound.value("name").toString(), QStringLiteral("Подшипник 1"));
        QCOMPARE(bound.value("comment").toString(), QStringLiteral("первая"));
        QCOMPARE(bound.value("isDeviceSelected").toBool(), true);
        QCOMPARE(bound.value("deviceUuid").toString(), bare(standDevice));
        QCOMPARE(bound.value("deviceAlias").toString(), QStringLiteral("Стенд"));
        QCOMPARE(bound.value("uuid").toString(), bare(bearingPoint));
        // The unbound point shows the empty form of the device fields.
        const QVariantMap unbound = nodeRecord(snapshot, "0/0/1");
        QCOMPARE(unbound.value("isDeviceSelected").toBool(), false);
        QCOMPARE(unbound.value("deviceUuid").toString(), QString());
        QCOMPARE(unbound.value("deviceAlias").toString(), QString());
        // value() also gives an empty string for a key that is missing, so only contains() proves
        // that the key is there.
        QVERIFY(unbound.contains("deviceUuid"));

        // A node whose point is gone keeps its own text and gets no point fields.
        root->child(0)->child(0)->child(1)->setText("kept text");
        // The node's text was changed first to differ from the point's label, so the name checked
        // below can only have come from the node.
        dropPoint(f.project(), alphaPoint);
        // This is the second snapshot from the same editor. A record reused from the first one
        // would still carry the point's name and device fields.
        const QVariantMap gone = nodeRecord(f.editor()->snapshot(), "0/0/1");
        QCOMPARE(gone.value("name").toString(), QStringLiteral("kept text"));
        for (const char* key : {"comment", "isDeviceSelected", "deviceUuid", "deviceAlias"})
            QVERIFY2(!gone.contains(key), key);
    }

    // The records are built straight into their maps, or handed out again
    // from the last snapshot where unchanged; they equal, type for type, the
    // maps made from each item's JSON.
    void recordsEqualTheJsonRoad_data()
    {
        // The number selects the branch in the test that alters the project between two snapshots.
        // Row 0 alters nothing, so its second snapshot covers the case where every record is
        // unchanged.
        QTest::addColumn<int>("change");
        QTest::newRow("as loaded") << 0;
        QTest::newRow("every field set, fractions and whole doubles") << 1;
        QTest::newRow("prompts and placements with a __proto__ key") << 2;
        QTest::newRow("unbound point, gone point, empty texts") << 3;
        QTest::newRow("nested 1 in prompts and placements becomes true") << 4;
        QTest::newRow("whole doubles at 2^53 and beyond") << 5;
        QTest::newRow("tacho options: every member, whole and fractional doubles") << 6;
    }

    // Takes one snapshot, changes the live project, takes another, and compares each with records
    // built afresh from JSON. The first snapshot is needed even though its content is simple:
    // without it there would be nothing to reuse, and a change that the editor failed to notice
    // would not show.
    void recordsEqualTheJsonRoad()
    {
        QFETCH(int, change);
        Fixture f;
        QStandardItem* root = f.project()->mainModel->invisibleRootItem();
        auto* points = f.project()->pointsModel;
        // "0/0" and "0" carry the object and group changes below. If the fixture tree is
        // rearranged so that these keys no longer exist, the check that follows stops the test
        // before a null pointer is used.
        main_model_item* object = vovezero::editor::nodeAt(root, "0/0");
        main_model_item* group = vovezero::editor::nodeAt(root, "0");
        QVERIFY(object && group);
        points_item* bearing = points->getPointByUuid(bearingPoint);
        // The 1 has to be in place before the first snapshot, because this row tests the step from
        // 1 to true between the two.
        if (change == 4) {
            object->setProperty("customOptionsPrompts", QVariant::fromValue(QJsonObject{{"flag", 1}}));
            object->scheme3DPointPlacements = {QVariantMap{{"x", 1}}, QVariantList{1}};
        }
        // The records of this snapshot are kept; the next one must see every change.
        QString difference;
        // Only the nodes are compared for this snapshot; the points are compared after the change.
        const QVariantMap before = f.editor()->snapshot();
        QVERIFY2(sameVariant(before.value("nodes"), jsonRoadNodes(root, QString(), 0, points), "nodes",
                             difference),
                 qPrintable(difference));
        // Mixes whole doubles (2.0), fractions (52.5, 0.1), negative zero and 1e300, which is
        // whole but far beyond any 64-bit integer. The type that JSON gives each of these must be
        // matched. The added recording changes recordCount without touching a field of the point
        // itself.
        if (change == 1) {
            object->tachoRatio = 2.0;
            object->rbOuterD = 52.5;
            object->rbRollerCount = 9;
            object->bsAngle = -0.0;
            object->U_freq = 1e300;
            object->dpt_freq = 0.1;
            object->elType = -3;
            object->scheme3DActive = true;
            object->model3DName = QStringLiteral("насос.glb");
            object->customOptionsString = QStringLiteral("{\"a\":1}");
            group->groupType = 4;
            bearing->RRDSize = 7;
            bearing->isRRDEnabled = true;
            bearing->daemonDebugEnabled = true;
            bearing->migratorUrl = QStringLiteral("http://example.invalid/m");
            addRecording(bearing, "a.wav");
        } else if (change == 2) {
            // In JavaScript "__proto__" names an object's prototype and not ordinary data. Here it
            // has to survive as a plain key, both in the prompts and inside a placement. The lists
            // also mix whole numbers, fractions, text and a bool, so each nested value's type is
            // compared.
            object->setProperty("customOptionsPrompts", QVariant::fromValue(QJsonObject{
                                                            {"__proto__", "x"}, {"speed", 1.5}, {"n", 2}}));
            object->scheme3DPointPlacements = {QVariantMap{{"__proto__", 1}, {"x", 0.25}, {"y", 3}},
                                               QVariantList{1, 2.5, "t", true}};
            group->scheme3DPointPlacements = {QVariantMap{{"uuid", bare(bearingPoint)}, {"x", 10}}};
        } else if (change == 3) {
            // Three kinds of loss at once: a point without its device, null strings in a point and
            // in an object, and a point that the tree still refers to. A null string must come out
            // with the same key and the same string type as it does by way of JSON.
            points->getPointByUuid(gearPoint)->setDeviceItem(nullptr);
            bearing->comment = QString();
            object->rbVendor = QString();
            dropPoint(f.project(), alphaPoint);
        } else if (change == 4) {
            // 1 and true are equal by value but not by type. A comparison that ignores the type
            // would take the record as unchanged and hand out the old one with 1 in it.
            object->setProperty("customOptionsPrompts", QVariant::fromValue(QJsonObject{{"flag", true}}));
            object->scheme3DPointPlacements = {QVariantMap{{"x", true}}, QVariantList{true}};
        } else if (change == 5) {
            // From 2^53 on, a double can no longer represent every whole number; the next one
            // after 2^53 is 2^53 + 2. The values lie at that edge and past it, on both sides of
            // zero, to pin down which number type a whole double gets there. 1e17 is also tried
            // inside a placement.
            object->U_freq = 1e17;
            object->dpt_freq = 9007199254740992.0;   // 2^53
            object->bdL = -9007199254740992.0;       // -2^53
            object->tachoRatio = 9007199254740994.0; // 2^53 + 2
            object->rbOuterD = -9007199254740994.0;
            object->scheme3DPointPlacements = {QVariantMap{{"x", 1e17}, {"y", 9007199254740992.0}}};
        } else if (change == 6) {
            // These fields belong to the options object that the point refers to, so a change must
            // be noticed one level below the point itself.
            auto* tacho = bearing->tachoOptions;
            tacho->recalcTacho = true;
            tacho->isTachoEnabled = true;
            tacho->minTacho = -0.0;
            tacho->maxTacho = 9007199254740994.0; // 2^53 + 2
            tacho->tachoValue = 1480.5;
            tacho->tachoFromInfo = 25.0;
            tacho->tachoChannel = 3;
            tacho->tachoState = kvrd::customTypes::manual;
            tacho->tachoChannelName = QStringLiteral("Тахо");
            // For this point a single nested value is the only change, so nothing else in its
            // record can give the change away.
            points->getPointByUuid(gearPoint)->tachoOptions->maxTacho = 1e300;
        }
        // The reference lists are built after the change from the live models, so any outdated
        // record in this snapshot shows up as a difference, with its path in the message.
        const QVariantMap snapshot = f.editor()->snapshot();
        QVERIFY2(sameVariant(snapshot.value("nodes"), jsonRoadNodes(root, QString(), 0, points), "nodes",
                             difference),
                 qPrintable(difference));
        QVERIFY2(sameVariant(snapshot.value("points"), jsonRoadPoints(points), "points", difference),
                 qPrintable(difference));
    }

    // The points are ordered by label with regard to case: "Gear" precedes "alpha" because
    // upper-case Latin letters come before lower-case ones, and Cyrillic follows both. Ignoring
    // case would put "alpha" first, which is how deviceModels is sorted.
    void pointsInLabelOrderWithRecordCount()
    {
        Fixture f;
        points_item* bearing = f.project()->pointsModel->getPointByUuid(bearingPoint);
        addRecording(bearing, "a.wav");
        addRecording(bearing, "b.wav");
        const QVariantMap snapshot = f.editor()->snapshot();
        QStringList labels;
        for (const QVariant& entry : snapshot.value("points").toList())
            labels << entry.toMap().value("label").toString();
        QCOMPARE(labels, QStringList({"Gear", "alpha", "Подшипник 1"}));

        const QVariantMap map = entryOf(snapshot, "points", bearingPoint);
        QCOMPARE(map.value("recordCount").toInt(), 2);
        QCOMPARE(map.value("uuid").toString(), bare(bearingPoint));
        QCOMPARE(map.value("deviceUuid").toString(), bare(standDevice));
        QCOMPARE(map.value("deviceAlias").toString(), QStringLiteral("Стенд"));
        // The channel choice is passed on as stored, in its own order and with the 7, although the
        // device has only three channels. Filtering happens only for previewChannels in the node
        // appearances.
        QCOMPARE(map.value("channelsToWrite").toList(), QVariantList({1, 7, 0}));
        QCOMPARE(map.value("comment").toString(), QStringLiteral("первая"));
        // The point's own record keeps the braces.
        QCOMPARE(bearing->itemToJson().value("uuid").toString(), bearingPoint.toString());
        QCOMPARE(entryOf(snapshot, "points", alphaPoint).value("recordCount").toInt(), 0);
        QCOMPARE(entryOf(snapshot, "points", alphaPoint).value("deviceAlias").toString(), QString());
    }

    // The flag alone does not make a point bound.
    void deviceFlagWithoutDevice()
    {
        Fixture f;
        points_item* gear = f.project()->pointsModel->getPointByUuid(gearPoint);
        gear->setDeviceItem(nullptr);
        // Set after setDeviceItem(), so that the flag is true whatever that call does to it.
        gear->isDeviceSelected = true;
        const QVariantMap snapshot = f.editor()->snapshot();
        const QVariantMap map = entryOf(snapshot, "points", gearPoint);
        QCOMPARE(map.value("isDeviceSelected").toBool(), false);
        QCOMPARE(map.value("deviceUuid").toString(), QString());
        QCOMPARE(map.value("deviceAlias").toString(), QString());
        QCOMPARE(nodeRecord(snapshot, "1/0").value("isDeviceSelected").toBool(), false);
        // The two views differ for an unbound point: the snapshot keeps deviceUuid as an empty
        // string, while the appearance leaves the key out.
        const QVariantMap look = f.editor()->nodeAppearances().value(bare(gearPoint)).toMap();
        QCOMPARE(look.value("deviceSelected").toBool(), false);
        QVERIFY(!look.contains("deviceUuid"));
        QCOMPARE(look.value("deviceMobile").toBool(), false);
    }

    void devicesAndProject()
    {
        Fixture f;
        const QVariantMap snapshot = f.editor()->snapshot();
        const QVariantList devices = snapshot.value("devices").toList();
        QCOMPARE(devices.size(), 3);
        const QVariantMap stand = devices.at(0).toMap();
        QCOMPARE(stand.value("uuid").toString(), bare(standDevice));
        QCOMPARE(stand.value("alias").toString(), QStringLiteral("Стенд"));
        QCOMPARE(stand.value("signalsModel").toList().size(), 3);
        // The second channel has port number 3, so position and port differ on this device. The
        // previewChannels check in appearances() relies on that.
        QCOMPARE(stand.value("signalsModel").toList().at(1).toMap().value("portNumber").toInt(), 3);
        QCOMPARE(devices.at(1).toMap().value("isMobile").toBool(), true);
        QCOMPARE(devices.at(2).toMap().value("uuid").toString(), bare(thirdDevice));

        // The whole map is compared, so a property added to the project section, or one missing
        // from it, fails here until this list is brought into line.
        QCOMPARE(snapshot.value("project").toMap(), QVariantMap({{"title", "Завод"},
                                                                 {"filePath", f.session->filePath()},
                                                                 {"expandTreeOnStart", true},
                                                                 {"vacuumOnStart", false},
                                                                 {"useSync", false},
                                                                 {"syncUrl", f.project()->syncURL}}));
        // Fixes the complete set of top-level sections. A new section must be added here as well.
        QCOMPARE(sortedKeys(snapshot),
                 QStringList({"deviceModels", "devices", "nodes", "points", "project"}));
    }

    void deviceModelNames_data()
    {
        QTest::addColumn<QStringList>("supported");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        // An order with regard to case would give C, D, a, b. The row also shows that the
        // supported names and the devices' names are merged before sorting, since they alternate
        // in the result.
        QTest::newRow("sorted without regard to case")
            << QStringList{"b", "C"} << QStringList{"a", "D"} << QStringList{"a", "b", "C", "D"};
        // "w410" and "W410" are one name when case is ignored, and the one that comes first among
        // the devices gives the spelling.
        QTest::newRow("first spelling among the devices kept")
            << QStringList{} << QStringList{"w410", "W410", "Zeta"} << QStringList{"w410", "Zeta"};
        // Supported names go ahead of the devices' names, so the device's "rivulet" adds no second
        // entry.
        QTest::newRow("supported spelling wins")
            << QStringList{"Rivulet"} << QStringList{"rivulet"} << QStringList{"Rivulet"};
        // Spaces are removed before names are compared or kept, and a name with nothing left is
        // dropped.
        QTest::newRow("trimmed, blank skipped")
            << QStringList{} << QStringList{"  Zeta  ", "   ", ""} << QStringList{"Zeta"};
    }

    void deviceModelNames()
    {
        QFETCH(QStringList, supported);
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        // The vector owns the devices, and the list beside it holds bare pointers to them. Growth
        // of the vector moves the unique_ptrs but not the devices, so the pointers stay valid
        // until the test ends.
        std::vector<std::unique_ptr<kvrd::data::signalModels::devices_item>> owned;
        QList<kvrd::data::signalModels::devices_item*> devices;
        for (const QString& name : std::as_const(names)) {
            owned.push_back(std::make_unique<kvrd::data::signalModels::devices_item>());
            owned.back()->deviceName = name;
            devices << owned.back().get();
        }
        QCOMPARE(vovezero::editor::deviceModelNames(supported, devices), expected);
    }

    void driverListLines()
    {
        // One name per line, trimmed of the carriage return and spaces, with blank lines dropped.
        // The repeated "w410" goes, but "W410" stays: unlike deviceModelNames, duplicates are
        // matched here with regard to case, and the order is that of first appearance.
        QCOMPARE(vovezero::editor::parseDriverList("w410\r\n\n  Rivulet \nw410\nW410\n   \n"),
                 QStringList({"w410", "Rivulet", "W410"}));
        QCOMPARE(vovezero::editor::parseDriverList(QByteArray()), QStringList());
    }

    // A controller that offers the questions is asked; one that does not gets the same rules here.
    void recorderQuestions()
    {
        AnsweringRecorder answering;
        QCOMPARE(vovezero::editor::supportedDeviceModels(&answering), QStringList({"own"}));
        // The spaces around " i " come back, so the arguments reach the controller untrimmed.
        QCOMPARE(vovezero::editor::deviceConfigurationError(&answering, "m", " i "), QStringLiteral("m| i "));
        // A plain QObject has neither method, so the editor's own rules answer from here on.
        QObject silent;
        // A model name of spaces only counts as no choice, and it is refused before the identifier
        // matters. Only the start of the message is fixed.
        QVERIFY(
            vovezero::editor::deviceConfigurationError(&silent, "  ", "0").startsWith("Выберите драйвер"));
        // An empty string means that the configuration is accepted. Spaces around the identifier
        // are allowed, and so is 65535, the highest port number.
        QCOMPARE(vovezero::editor::deviceConfigurationError(&silent, "Rivulet", " host-1.local:65535::12 "),
                 QString());
        // Port 0 is refused, and in the next line a single colon where "::" is required is refused
        // too.
        QVERIFY(!vovezero::editor::deviceConfigurationError(&silent, "Rivulet", "host:0::1").isEmpty());
        QVERIFY(!vovezero::editor::deviceConfigurationError(&silent, "Rivulet", "host:7000:1").isEmpty());
        // The identifier's form is checked only for the exact spelling "Rivulet"; in lower case
        // any text passes.
        QCOMPARE(vovezero::editor::deviceConfigurationError(&silent, "rivulet", "anything"), QString());
    }

    // The devices' model names join the driver list once, whatever the list holds.
    void snapshotDeviceModels()
    {
        QJsonArray devices = fixtureDevices();
        // The two added devices differ only in case and in surrounding spaces, so together they
        // may add one name, in the spelling of the first.
        devices.append(QJsonObject{{"alias", "x"}, {"deviceName", "zz-Probe"}});
        devices.append(QJsonObject{{"alias", "y"}, {"deviceName", " ZZ-PROBE "}});
        Fixture f(devices);
        const QStringList models = f.editor()->snapshot().value("deviceModels").toStringList();
        QCOMPARE(models.filter("zz-probe", Qt::CaseInsensitive), QStringList({"zz-Probe"}));
        QCOMPARE(models.filter("Zeta"), QStringList({"Zeta"}));
        // Sorting a copy must change nothing. The sort is stable, so names that are equal apart
        // from case would keep their order and not cause a false failure.
        QStringList sorted = models;
        std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        QCOMPARE(models, sorted);
    }

    // The appearances are keyed by unbraced UUID and not by tree position, so several placements
    // of one point share a single entry. The fields depend on the node: a plain node has three
    // type fields, a point adds its device and record data, and a bound point also has deviceUuid
    // and previewChannels.
    void appearances()
    {
        Fixture f;
        addRecording(f.project()->pointsModel->getPointByUuid(bearingPoint), "a.wav");
        const QVariantMap map = f.editor()->nodeAppearances();
        // Eleven nodes, one point placed twice.
        QCOMPARE(map.size(), 10);

        const QVariantMap bearing = map.value(bare(bearingPoint)).toMap();
        QCOMPARE(bearing.value("nodeType").toInt(), 2);
        QCOMPARE(bearing.value("objectType").toInt(), 7); // the later placement's node
        QCOMPARE(bearing.value("deviceSelected").toBool(), true);
        QCOMPARE(bearing.value("recordCount").toInt(), 1);
        QCOMPARE(bearing.value("deviceUuid").toString(), bare(standDevice));
        QCOMPARE(bearing.value("deviceAlias").toString(), QStringLiteral("Стенд"));
        QCOMPARE(bearing.value("deviceName").toString(), QStringLiteral("w410"));
        QCOMPARE(bearing.value("deviceId").toString(), QStringLiteral("0"));
        QCOMPARE(bearing.value("deviceMobile").toBool(), false);
        // Indexes 1, 7 and 0 on three channels: 7 is skipped; port 3 has no name.
        QCOMPARE(bearing.value("previewChannels").toList(),
                 QVariantList({QVariantMap{{"index", 1}, {"port", 3}, {"unit", "mm/s"}, {"name", "Канал 4"}},
                               QVariantMap{{"index", 0}, {"port", 0}, {"unit", "g"}, {"name", "X"}}}));

        // Without a device the texts are present but empty, and neither deviceUuid nor
        // previewChannels appears. The comparison of whole maps checks their absence.
        QCOMPARE(map.value(bare(alphaPoint)).toMap(), QVariantMap({{"nodeType", 2},
                                                                   {"groupType", 0},
                                                                   {"objectType", 0},
                                                                   {"deviceSelected", false},
                                                                   {"recordCount", 0},
                                                                   {"deviceAlias", QString()},
                                                                   {"deviceName", QString()},
                                                                   {"deviceId", QString()},
                                                                   {"deviceMobile", false}}));
        const QVariantMap gear = map.value(bare(gearPoint)).toMap();
        QCOMPARE(gear.value("deviceMobile").toBool(), true);
        QCOMPARE(gear.value("deviceId").toString(), QStringLiteral("7"));
        QCOMPARE(gear.value("previewChannels").toList(), QVariantList());
        // A node that is no point carries its types and nothing about devices or recordings.
        QCOMPARE(map.value(bare(factoryNode)).toMap(),
                 QVariantMap({{"nodeType", 0}, {"groupType", 1}, {"objectType", 0}}));
        QCOMPARE(map.value(bare(motorNode)).toMap().value("objectType").toInt(), 2);
        // Each key must equal its own parsed and rewritten form. A key with braces or one that is
        // no UUID would fail.
        for (const QString& key : map.keys())
            QCOMPARE(key, QUuid::fromString(key).toString(QUuid::WithoutBraces));

        // The node is still in the tree, so its entry remains, but without the point there is
        // nothing to read a record count or device texts from. Only deviceSelected is kept, as
        // false.
        dropPoint(f.project(), alphaPoint);
        QCOMPARE(
            f.editor()->nodeAppearances().value(bare(alphaPoint)).toMap(),
            QVariantMap({{"nodeType", 2}, {"groupType", 0}, {"objectType", 0}, {"deviceSelected", false}}));

        // With no project open both views are empty maps, without even the section names.
        f.session->closeProject();
        QVERIFY(f.editor()->nodeAppearances().isEmpty());
        QVERIFY(f.editor()->snapshot().isEmpty());
    }

    // An open project without content differs from no project at all: the lists are empty, but the
    // project section is still there.
    void emptyTree()
    {
        Fixture f(QJsonArray{}, QJsonArray{}, QJsonArray{});
        QVERIFY(f.editor()->nodeAppearances().isEmpty());
        const QVariantMap snapshot = f.editor()->snapshot();
        QCOMPARE(snapshot.value("nodes").toList(), QVariantList());
        QCOMPARE(snapshot.value("points").toList(), QVariantList());
        QVERIFY(snapshot.contains("project"));
    }
};

// Supplies main(), which runs the private slots. The .moc file has to be included below because
// the Q_OBJECT classes are declared in this source file and not in a header.
QTEST_MAIN(TestProjectEditorViews)
#include "tst_project_editor_views.moc"
