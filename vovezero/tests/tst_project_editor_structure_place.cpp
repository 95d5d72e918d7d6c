// ProjectEditor::moveNode under the containment rules, attachPoints and
// attachPoint (points placed on an object with its type's script), and
// assignDevice (one device bound to many points, channel choices kept).
#include "project_editor_structure_support.h"

using namespace structure_test;
using kvrd::data::mainModel::main_model_item;

namespace {

// Objects of the types 2, 10, 0 and 11 at the keys 0 to 3, with no points.
QJsonArray typedObjects()
{
    // The order of the types fixes the keys: type 2 is at "0", 10 at "1", 0 at "2" and 11 at "3".
    // The rows of scriptByObjectType rely on it, so a new type belongs at the end.
    QJsonArray objects;
    for (int type : {2, 10, 0, 11})
        objects.append(
            node(QStringLiteral("Тип %1").arg(type), 1, QUuid::createUuid(), {}, {{"objectType", type}}));
    return objects;
}

} // namespace

// Successful requests run on a Fixture built for the test. Requests that must fail go through
// refused(), which shares one project among them and so depends on each of them leaving it as it
// was.
class TestProjectEditorStructurePlace : public QObject
{
    Q_OBJECT

    // Seen only by refusals.
    SharedFixture untouched;

    // Runs a refused request on the shared project: the error, no extras, nothing changed.
    template <typename Request>
    void refused(Request request, const QString& error)
    {
        // The request is a callable that takes the editor and returns its reply; it runs once,
        // right here. A failed check returns just from this helper, so the calling test goes on
        // after it.
        Fixture& f = untouched();
        const QVariantMap before = f.editor()->snapshot();
        ChangeWatch watch(f.session.get());
        const QVariantMap reply = request(f.editor());
        QCOMPARE(errorOf(reply), error);
        QCOMPARE(reply.keys(), QStringList({"error", "success"}));
        QVERIFY(watch.none());
        // The session is shared, so this also demands that no earlier refused request has marked
        // it as changed.
        QVERIFY(!f.session->dirty());
        QCOMPARE(f.editor()->snapshot(), before);
    }

private slots:
    void cleanupTestCase() { untouched.reset(); }

    void moveNode_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("parentKey");
        // The wanted row among the new siblings. The rows below show that a negative value or one
        // past the end means the last place.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("newKey");
        QTest::addColumn<QString>("parentOfMoved");
        QTest::addColumn<QStringList>("siblings");
        // The root holds three nodes, "0" to "2", so the moved group is appended as "3".
        QTest::newRow("group to the root") << "0/1"
                                           << "" << -1 << "3"
                                           << "" << QStringList{"Завод", "Вентилятор", "Пусто", "Линия"};
        QTest::newRow("gone parent: the root") << "0/1"
                                               << "4/4" << -1 << "3"
                                               << "" << QStringList{"Завод", "Вентилятор", "Пусто", "Линия"};
        // Taking out row 1 shifts the target group from "2" to "1". The key in the reply is
        // therefore the one after the move, "1/0", and not "2/0".
        QTest::newRow("object into a later group") << "1"
                                                   << "2" << -1 << "1/0"
                                                   << "1" << QStringList{"Вентилятор"};
        QTest::newRow("group into a group") << "2"
                                            << "0/1" << 0 << "0/1/0"
                                            << "0/1" << QStringList{"Пусто"};
        // The target row counts in the list as it will be: "Цех" goes first and the other two move
        // down by one.
        QTest::newRow("own parent, row 0") << "0/2"
                                           << "0" << 0 << "0/0"
                                           << "0" << QStringList{"Цех", "Мотор", "Линия"};
        // With the node taken out two siblings remain, so the last possible row is 2 and 99 is
        // clamped to it.
        QTest::newRow("own parent, row past the end") << "0/0"
                                                      << "0" << 99 << "0/2"
                                                      << "0" << QStringList{"Линия", "Цех", "Мотор"};
        QTest::newRow("own parent, row -1") << "0/0"
                                            << "0" << -1 << "0/2"
                                            << "0" << QStringList{"Линия", "Цех", "Мотор"};
        QTest::newRow("own parent, row -7") << "0/0"
                                            << "0" << -7 << "0/2"
                                            << "0" << QStringList{"Линия", "Цех", "Мотор"};
        QTest::newRow("root, row 1") << "2"
                                     << "" << 1 << "1"
                                     << "" << QStringList{"Завод", "Пусто", "Вентилятор"};
        // Reordering inside the same object is allowed. The rule against a second node of one
        // point in an object must not count the node being moved.
        QTest::newRow("point reordered in its object") << "0/0/1"
                                                       << "0/0" << 0 << "0/0/0"
                                                       << "0/0" << QStringList{"alpha", "Подшипник 1"};
        QTest::newRow("point onto its own object") << "0/0/0"
                                                   << "0/0" << -1 << "0/0/1"
                                                   << "0/0" << QStringList{"alpha", "Подшипник 1"};
        QTest::newRow("point to another object") << "0/0/1"
                                                 << "0/2/0" << -1 << "0/2/0/1"
                                                 << "0/2/0" << QStringList{"Подшипник 1", "alpha"};
    }

    // The node moves whole: the same object with its UUID, fields and
    // children, at the clamped row of its new parent.
    void moveNode()
    {
        QFETCH(QString, key);
        QFETCH(QString, parentKey);
        QFETCH(int, row);
        QFETCH(QString, newKey);
        QFETCH(QString, parentOfMoved);
        QFETCH(QStringList, siblings);
        Fixture f;
        const QVariantMap before = f.editor()->snapshot();
        // Fetched before the move, because afterwards the old key may lead to another node or to
        // none.
        main_model_item* node = nodeAtKey(f, key);
        const int children = node->rowCount();
        ChangeWatch watch(f.session.get());

        const QVariantMap reply = f.editor()->moveNode(key, parentKey, row);
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.keys(), QStringList({"error", "key", "success"}));
        QCOMPARE(reply.value("key").toString(), newKey);
        QVERIFY(watch.once());
        // Compares pointers: the item itself is moved, not deleted and built anew, so pointers
        // held elsewhere stay valid.
        QCOMPARE(nodeAtKey(f, newKey), node);
        QCOMPARE(node->rowCount(), children);

        const QVariantMap after = f.editor()->snapshot();
        const QVariantMap moved = nodeRecord(after, newKey);
        const QVariantMap original = nodeRecord(before, key);
        // The fields that describe the node and not its place; the key and the parent key may
        // differ after a move.
        for (const char* field : {"uuid", "name", "nodeType", "objectType", "groupType", "scriptName"})
            QCOMPARE(moved.value(field), original.value(field));
        QCOMPARE(childNames(after, parentOfMoved), siblings);
        // Together with the sibling list this excludes a node that was left behind or inserted
        // twice.
        QCOMPARE(after.value("nodes").toList().size(), before.value("nodes").toList().size());
        // Moving nodes rearranges the tree and must not touch the points they stand for.
        QCOMPARE(after.value("points"), before.value("points"));
    }

    void moveRefusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("parentKey");
        QTest::addColumn<QString>("error");
        const QString missing = QStringLiteral("Перемещаемый элемент не найден.");
        const QString itself = QStringLiteral("Нельзя переместить элемент внутрь самого себя.");
        const QString point = QStringLiteral("Точку можно поместить только в объект.");
        const QString object = QStringLiteral("Объект можно поместить только в корень или группу.");
        const QString group = QStringLiteral("Группу можно поместить только в корень или другую группу.");
        QTest::newRow("no node") << "3"
                                 << "0" << missing;
        QTest::newRow("no node, to the root") << "0/9"
                                              << "" << missing;
        // An empty key means the root as a parent, but as the node to move it means nothing.
        QTest::newRow("empty key") << ""
                                   << "" << missing;
        QTest::newRow("group onto itself") << "0"
                                           << "0" << itself;
        QTest::newRow("group into its child") << "0"
                                              << "0/1" << itself;
        QTest::newRow("group into a deeper object") << "0"
                                                    << "0/2/0" << itself;
        // A group may not go into a point anyway. The expected text shows that the check for the
        // node's own branch comes before the check of the kinds.
        QTest::newRow("group into its own point node") << "0"
                                                       << "0/0/0" << itself;
        QTest::newRow("object onto itself") << "0/0"
                                            << "0/0" << itself;
        QTest::newRow("point onto itself") << "0/0/0"
                                           << "0/0/0" << itself;
        QTest::newRow("point to the root") << "0/0/0"
                                           << "" << point;
        // The missing parent falls back to the root, as in the successful moves, and the root does
        // not take points.
        QTest::newRow("point under a gone parent") << "0/0/0"
                                                   << "9" << point;
        QTest::newRow("point into a group") << "0/0/0"
                                            << "0/1" << point;
        QTest::newRow("point into a point") << "0/0/0"
                                            << "1/0" << point;
        // "Подшипник 1" has a node in both objects. Moving one to the other would leave two nodes
        // of the same point in one object.
        QTest::newRow("point where it already is")
            << "0/0/0"
            << "0/2/0" << QStringLiteral("Эта точка уже есть в целевом объекте.");
        QTest::newRow("object into an object") << "0/0"
                                               << "1" << object;
        QTest::newRow("object into a point") << "1"
                                             << "0/0/0" << object;
        QTest::newRow("group into an object") << "2"
                                              << "1" << group;
        QTest::newRow("group into a point") << "2"
                                            << "1/0" << group;
    }

    void moveRefusals()
    {
        QFETCH(QString, key);
        QFETCH(QString, parentKey);
        QFETCH(QString, error);
        refused([&](ProjectEditor* editor) { return editor->moveNode(key, parentKey, 0); }, error);
    }

    // [P, P, Q] on an object that holds Q: one node for P, one skip; the same
    // point on a second object gets a node of its own there.
    void attachPoints()
    {
        Fixture f;
        ChangeWatch watch(f.session.get());
        // The bearing point is named twice, once bare and once in braces, and must be recognised
        // as the same point.
        const QVariantMap reply =
            f.editor()->attachPoints("1", {bare(bearingPoint), bearingPoint.toString(), bare(gearPoint)});
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.keys(), QStringList({"count", "error", "keys", "pointUuids", "skipped", "success"}));
        QCOMPARE(reply.value("count").toInt(), 1);
        // Counts the gear point, which the object already held. The repetition inside the request
        // is dropped without being counted.
        QCOMPARE(reply.value("skipped").toInt(), 1);
        QCOMPARE(reply.value("keys").toList(), QVariantList({"1/1"}));
        // Lists the points that were really added, in step with "keys"; skipped ones appear in
        // neither list.
        QCOMPARE(reply.value("pointUuids").toList(), QVariantList({bare(bearingPoint)}));
        QVERIFY(watch.once());

        // A point may stand on several objects: the gear point already has a node on "1". The new
        // nodes follow the existing one in the order of the request, hence rows 1 and 2.
        const QVariantMap added = f.editor()->attachPoints("0/2/0", {bare(alphaPoint), bare(gearPoint)});
        QCOMPARE(added.value("keys").toList(), QVariantList({"0/2/0/1", "0/2/0/2"}));
        QCOMPARE(added.value("pointUuids").toList(), QVariantList({bare(alphaPoint), bare(gearPoint)}));

        const QVariantMap snapshot = f.editor()->snapshot();
        QCOMPARE(childNames(snapshot, "1"), QStringList({"Gear", "Подшипник 1"}));
        QCOMPARE(childNames(snapshot, "0/2/0"), QStringList({"Подшипник 1", "alpha", "Gear"}));
        const QVariantMap placed = nodeRecord(snapshot, "1/1");
        // Placing a point creates a node with the point's own UUID and no copy of the point,
        // unlike a paste.
        QCOMPARE(placed.value("uuid").toString(), bare(bearingPoint));
        QCOMPARE(placed.value("nodeType").toInt(), 2);
        QCOMPARE(placed.value("qmlScriptName").toString(), QStringLiteral("default_point.qml"));
        QCOMPARE(placed.value("scriptName").toString(), QStringLiteral("default.js"));
        QCOMPARE(placed.value("deviceUuid").toString(), bare(standDevice));
        verifySavedReopen(f);
    }

    void scriptByObjectType_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("script");
        QTest::newRow("rolling bearing") << "0"
                                         << "rolling_bearing.js";
        QTest::newRow("electrical engine") << "1"
                                           << "electrical_engine.js";
        QTest::newRow("no type") << "2"
                                 << "default.js";
        // A type without a known script leaves the name empty, while type 0 gets the default
        // script.
        QTest::newRow("unknown type") << "3"
                                      << "";
    }

    void scriptByObjectType()
    {
        QFETCH(QString, key);
        QFETCH(QString, script);
        Fixture f(fixtureDevices(), fixturePoints(), typedObjects());
        const QVariantMap reply = f.editor()->attachPoint(key, bare(alphaPoint));
        QCOMPARE(errorOf(reply), QString());
        // The objects start without points, so the new node is at row 0.
        QCOMPARE(reply.value("key").toString(), key + QStringLiteral("/0"));
        QCOMPARE(reply.value("count").toInt(), 1);
        const main_model_item* node = nodeAtKey(f, key + QStringLiteral("/0"));
        QCOMPARE(node->scriptName, script);
        // The QML script is the same for the four types; just the other script depends on the
        // type.
        QCOMPARE(node->qmlScriptName, QStringLiteral("default_point.qml"));
        QCOMPARE(node->text(), QStringLiteral("alpha"));
    }

    // Only points that are there already: a success that changes nothing.
    void attachOnlyPresent()
    {
        Fixture f;
        ChangeWatch watch(f.session.get());
        const QVariantMap reply =
            f.editor()->attachPoints("0/0", {bare(alphaPoint), bare(bearingPoint), bare(alphaPoint)});
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.value("count").toInt(), 0);
        // Two and not three: the alpha point is listed twice but counts once.
        QCOMPARE(reply.value("skipped").toInt(), 2);
        QCOMPARE(reply.value("keys").toList(), QVariantList());
        QCOMPARE(reply.value("pointUuids").toList(), QVariantList());
        QVERIFY(watch.none());
        QVERIFY(!f.session->dirty());
    }

    void attachRefusals_data()
    {
        QTest::addColumn<QString>("parentKey");
        QTest::addColumn<QVariantList>("points");
        QTest::addColumn<QString>("error");
        const QString object = QStringLiteral("Выберите объект оборудования.");
        const QString unknown = QStringLiteral("Одна из выбранных точек не найдена.");
        const QString p = bare(alphaPoint);
        QTest::newRow("no points") << "1" << QVariantList{} << "Выберите точки для добавления.";
        // Both arguments are wrong here. The expected text shows that the empty list is reported
        // before the object is looked at.
        QTest::newRow("no points, no object") << "9" << QVariantList{} << "Выберите точки для добавления.";
        QTest::newRow("a group") << "0" << QVariantList{p} << object;
        QTest::newRow("a point node") << "1/0" << QVariantList{p} << object;
        QTest::newRow("no node") << "7" << QVariantList{p} << object;
        QTest::newRow("empty key") << "" << QVariantList{p} << object;
        // One unknown point refuses the whole request. The valid point before it must not be
        // attached either, which refused() checks by comparing snapshots.
        QTest::newRow("unknown last") << "1" << QVariantList{p, bare(QUuid::createUuid())} << unknown;
        QTest::newRow("unknown first") << "1" << QVariantList{bare(QUuid::createUuid()), p} << unknown;
        QTest::newRow("a device's UUID") << "1" << QVariantList{p, bare(standDevice)} << unknown;
        // The text is the label of an existing point, but points are looked up by UUID.
        QTest::newRow("not a UUID") << "1" << QVariantList{p, "alpha"} << unknown;
        QTest::newRow("not a UUID after a present point")
            << "1" << QVariantList{bare(gearPoint), 7} << unknown;
    }

    void attachRefusals()
    {
        QFETCH(QString, parentKey);
        QFETCH(QVariantList, points);
        QFETCH(QString, error);
        refused([&](ProjectEditor* editor) { return editor->attachPoints(parentKey, points); }, error);
        // With a single point, attachPoint has to refuse with the same text as the list form. Rows
        // with an empty list or with two entries have no such counterpart.
        if (points.size() == 1)
            refused(
                [&](ProjectEditor* editor) {
                    return editor->attachPoint(parentKey, points.first().toString());
                },
                error);
    }

    void attachPointAlreadyThere()
    {
        // For a single point its presence is an error, whereas attachPoints counts it as skipped
        // and reports success.
        refused([](ProjectEditor* editor) { return editor->attachPoint("1", bare(gearPoint)); },
                QStringLiteral("Эта точка уже добавлена в выбранный объект."));
    }

    // [P, unknown, P] binds P and counts 2; a device with fewer channels
    // leaves the chosen channel indexes as they were.
    void assignDevice()
    {
        Fixture f;
        ChangeWatch watch(f.session.get());
        // Unknown points are passed over as long as one is found, while attachPoints would refuse
        // the whole list. The count goes by entries and not by distinct points, so alpha in two
        // spellings gives 2.
        const QVariantMap reply = f.editor()->assignDevice(
            {bare(alphaPoint), bare(QUuid::createUuid()), alphaPoint.toString()}, bare(standDevice));
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.keys(), QStringList({"count", "error", "success"}));
        QCOMPARE(reply.value("count").toInt(), 2);
        // One notice for the whole list, not one per point.
        QVERIFY(watch.once());

        QCOMPARE(f.editor()
                     ->assignDevice({bare(bearingPoint), bare(gearPoint)}, bare(thirdDevice))
                     .value("count")
                     .toInt(),
                 2);
        const QVariantMap snapshot = f.editor()->snapshot();
        const QVariantMap alpha = entryOf(snapshot, "points", alphaPoint);
        QCOMPARE(alpha.value("isDeviceSelected").toBool(), true);
        QCOMPARE(alpha.value("deviceUuid").toString(), bare(standDevice));
        // The point's node in the tree must show the new device too, not just the entry in the
        // point list.
        QCOMPARE(nodeRecord(snapshot, "0/0/1").value("deviceAlias").toString(), QStringLiteral("Стенд"));
        const QVariantMap bearing = entryOf(snapshot, "points", bearingPoint);
        QCOMPARE(bearing.value("deviceUuid").toString(), bare(thirdDevice));
        // The indexes stay although the new device has fewer channels; they are neither clamped
        // nor reset.
        QCOMPARE(bearing.value("channelsToWrite").toList(), QVariantList({1, 7, 0}));
        QCOMPARE(entryOf(snapshot, "points", gearPoint).value("deviceAlias").toString(),
                 QStringLiteral("Третий"));
        verifySavedReopen(f);
    }

    void assignRefusals_data()
    {
        QTest::addColumn<QVariantList>("points");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("error");
        const QString none = QStringLiteral("Выбранные точки не найдены.");
        QTest::newRow("no points") << QVariantList{} << bare(standDevice) << "Не выбраны точки.";
        // The device is missing as well, but the empty point list is reported first.
        QTest::newRow("no points, no device") << QVariantList{} << ""
                                              << "Не выбраны точки.";
        QTest::newRow("no device") << QVariantList{bare(alphaPoint)} << bare(QUuid::createUuid())
                                   << "Устройство не найдено.";
        QTest::newRow("a point's UUID as device")
            << QVariantList{bare(alphaPoint)} << bare(alphaPoint) << "Устройство не найдено.";
        // An unknown UUID, a text that is no UUID and a device's UUID: when no entry leads to a
        // point the request fails and does not succeed with a count of 0.
        QTest::newRow("no known point")
            << QVariantList{bare(QUuid::createUuid()), "x", bare(standDevice)} << bare(standDevice) << none;
    }

    void assignRefusals()
    {
        QFETCH(QVariantList, points);
        QFETCH(QString, device);
        QFETCH(QString, error);
        refused([&](ProjectEditor* editor) { return editor->assignDevice(points, device); }, error);
    }
};

QTEST_MAIN(TestProjectEditorStructurePlace)
#include "tst_project_editor_structure_place.moc"
