// The recorder controller's routes: the choices of a crafted object tree, the
// refusals of configureRoute in their order, the entries and their point
// maps, stepping, the route remembered and restored across a reopening, and
// what refresh keeps.

#include "recorder_controller_test_support.h"

#include "vovezero/diagnostics/diagnostic_runner.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_model.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace recorder_test;
using kvrd::data::mainModel::main_model_item;

namespace {

// Turns either spelling of a UUID into the braced one used in the project files. A text that is
// not a UUID would become the null UUID.
QString braced(const QString& uuid)
{
    return QUuid::fromString(uuid).toString();
}

// Gives the form without braces in which the controller returns keys and UUIDs, so the results can
// be compared with these strings directly.
QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The record time of 7 is what entries() later expects as the duration. Unless a list is given,
// the point records channel 0 only.
QJsonObject point(const QString& uuid, const QString& label, const QString& deviceUuid,
                  const QJsonArray& channels = {0})
{
    return {{"uuid", braced(uuid)},        {"label", label},
            {"isDeviceSelected", true},    {"deviceUuid", braced(deviceUuid)},
            {"channelsToWrite", channels}, {"defaultRecordTime", 7}};
}

// nodeType: 0 group, 1 object, 2 point; a point node carries its point's UUID.
QJsonObject node(const QString& name, int type, const QString& uuid, const QJsonArray& items = {},
                 bool starter = false)
{
    return {{"name", name},
            {"nodeType", type},
            {"uuid", braced(uuid)},
            {"isRouteStarter", starter},
            {"items", items}};
}

// Devices A (2 channels) and B of the test-double driver, M mobile. Points
// of A: a1..a4 (labels in reverse of that order), a4 is not in the tree; b1
// of B, m1 of M. Point nodes show their point's label. The tree:
//   G (group)
//     S1 (group, starter): O1 (object): a1, b1;  S2 (group, starter): O4: a2
//     S3 (group, starter): O5: b1
//   PS (point a3, starter)
//   R (group, starter): O2 (object): a1, a1;  O3 (object): a1
//   E (group, starter): O6: m1
struct RouteProject
{
    // Two channels, so 0 and 1 are the valid channel indexes for the points of this device. The
    // differing units let a test see which channel an entry came from.
    QJsonObject a = device("w420", "2,ok", {channel(0, "x", "g"), channel(1, "y", "mm/s")}, "Стенд A");
    QJsonObject b = device("w420", "2,ok", {channel(0, "z")}, "Стенд B");
    QJsonObject m = [] {
        // The shared helper builds an ordinary device; the mobile flag is added afterwards, inside
        // the initializer, so the member is complete before the constructor body reads it.
        QJsonObject d = device("w420", "1", {channel(0, "m")}, "Мобильный");
        d.insert("isMobile", true);
        return d;
    }();
    // The UUIDs are made anew for each object, so tests must compare with these members and never
    // with fixed texts.
    QString a1 = newUuid(), a2 = newUuid(), a3 = newUuid(), a4 = newUuid(), b1 = newUuid(), m1 = newUuid();
    QString g = newUuid(), s1 = newUuid(), s2 = newUuid(), s3 = newUuid(), r = newUuid(), o2 = newUuid(),
            o3 = newUuid(), e = newUuid(), o1 = newUuid(), o4 = newUuid(), o5 = newUuid(), o6 = newUuid();
    // Created in the constructor body, because the device list it takes is built from the members
    // above.
    std::unique_ptr<Fixture> f;

    // Passing false leaves the project closed, so that a test can still write or replace files,
    // such as the stored route, before the first loading.
    explicit RouteProject(bool open = true)
    {
        // The fixture must not open the project yet: the points and the tree are written below and
        // have to be on disk before it loads.
        f = std::make_unique<Fixture>(QJsonArray{a, b, m}, false);
        const QString A = uuidOf(a);
        // The channel list of a1 holds two indexes that device A does not have, 5 and -1, and the
        // valid ones in the order 1, 0. The other points use the default list.
        const QJsonArray points{point(a1, "d-one", A, {5, -1, 1, 0}),
                                point(a2, "c-two", A),
                                point(a3, "b-three", A),
                                point(a4, "a-four", A),
                                point(b1, "b1", uuidOf(b)),
                                point(m1, "m1", uuidOf(m))};
        // A point node has the same UUID as its point, so a1 appears under four nodes with one
        // UUID. Tests that count nodes, points or entries rely on this repetition.
        const QJsonArray tree{node("G", 0, g,
                                   {node("S1", 0, s1,
                                         {node("O1", 1, o1, {node("P1", 2, a1), node("PB", 2, b1)}),
                                          node("S2", 0, s2, {node("O4", 1, o4, {node("P2", 2, a2)})}, true)},
                                         true),
                                    node("S3", 0, s3, {node("O5", 1, o5, {node("PB", 2, b1)})}, true)}),
                              node("PS", 2, a3, {}, true),
                              node("R", 0, r,
                                   {node("O2", 1, o2, {node("Q1", 2, a1), node("Q2", 2, a1)}),
                                    node("O3", 1, o3, {node("Q3", 2, a1)})},
                                   true),
                              node("E", 0, e, {node("O6", 1, o6, {node("M", 2, m1)})}, true)};
        QVERIFY(session_test::writeFile(f->folder.filePath("p_points_model.json"),
                                        QJsonDocument(points).toJson()));
        QVERIFY(session_test::writeFile(f->folder.filePath("p_model.json"), QJsonDocument(tree).toJson()));
        if (open)
            QVERIFY(f->openProject());
    }

    RecorderController* recorder() const { return f->recorder(); }
    QString A() const { return uuidOf(a); }
    kvrd::data::project* project() const { return f->session->project(); }
    // The first node in pre-order that shows this text.
    main_model_item* nodeNamed(const QString& name, QStandardItem* from = nullptr) const
    {
        // A null start means the whole tree. The recursion always passes a child, so this applies
        // to the outermost call only.
        if (!from)
            from = project()->mainModel->invisibleRootItem();
        for (int row = 0; row < from->rowCount(); ++row) {
            auto* child = dynamic_cast<main_model_item*>(from->child(row));
            if (child && child->text() == name)
                return child;
            if (main_model_item* found = child ? nodeNamed(name, child) : nullptr)
                return found;
        }
        return nullptr;
    }
};

// Gives one string for each map, and an empty one where the key is missing, so the result has the
// length of the input and a lacking entry shows up in the comparison.
QStringList field(const QVariantList& maps, const QString& key)
{
    QStringList out;
    for (const QVariant& m : maps)
        out.append(m.toMap().value(key).toString());
    return out;
}

} // namespace

class RecorderControllerRouteTest : public QObject
{
    Q_OBJECT

private slots:
    // Checks which starters are offered for a device, in which order and with what count. A
    // starter is offered only if some point of that device lies below it.
    void treeChoices()
    {
        RouteProject p;
        const QVariantList choices = p.recorder()->routeChoices("tree", p.A());
        // Inner starter first; S3 (only B's point) and E (mobile) left out; R
        // counts its three nodes.
        QCOMPARE(field(choices, "key"), (QStringList{p.s2, p.s1, p.a3, p.r}));
        // S1 counts a1 and, through the nested S2, a2, but not b1, which belongs to the other
        // device: 2. R counts 3 nodes although they all show the same point; the route built from
        // it is shorter, as entries() shows.
        QCOMPARE(field(choices, "text"), (QStringList{"G / S1 / S2 · 1 точек", "G / S1 · 2 точек",
                                                      "b-three · 1 точек", "R · 3 точек"}));
        QCOMPARE(choices.at(3).toMap().value("count"), QVariant(qint64(3)));
        // The type is checked on its own, because comparing QVariants may convert between integer
        // types and would let an int pass as well.
        QCOMPARE(choices.at(3).toMap().value("count").typeId(), QMetaType::LongLong);

        // For device B the same tree gives other starters: S1 and S3 hold b1, while S2 is left out
        // because it holds only a2.
        QCOMPARE(field(p.recorder()->routeChoices("tree", uuidOf(p.b)), "key"), (QStringList{p.s1, p.s3}));
    }

    void otherChoices()
    {
        RouteProject p;
        RecorderController* recorder = p.recorder();
        // The count of 4 includes a4, which has no node in the tree: this mode goes by the
        // device's points and not by the tree.
        const QVariantList device = recorder->routeChoices("device", p.A());
        QCOMPARE(device.size(), 1);
        QCOMPARE(device.first().toMap(),
                 (QVariantMap{{"key", p.A()}, {"text", "Все точки устройства · 4"}, {"count", 4}}));
        // The order follows the labels, so the points come out as a4, a3, a2, a1, the reverse of
        // the order in which they are stored.
        QCOMPARE(field(recorder->routeChoices("point", p.A()), "text"),
                 (QStringList{"a-four", "b-three", "c-two", "d-one"}));
        QCOMPARE(field(recorder->routeChoices("point", p.A()), "key").first(), p.a4);

        // The device is found although the UUID is in upper case and braced, but the key of the
        // choice repeats the text as it was passed in.
        const QString upper = braced(p.A()).toUpper();
        const QVariantList empty = recorder->routeChoices("empty", upper);
        QCOMPARE(empty.size(), 1);
        QCOMPARE(empty.first().toMap(),
                 (QVariantMap{{"key", upper}, {"text", "Без маршрута – просмотр сигналов"}, {"count", 0}}));
        // An unknown device gives no choice even in the "empty" mode, and the mode name is
        // case-sensitive: "Tree" gives an empty list rather than an error.
        QCOMPARE(recorder->routeChoices("empty", newUuid()), QVariantList());
        QCOMPARE(recorder->routeChoices("Tree", p.A()), QVariantList());
    }

    // Several rows are wrong in more than one way, and the expected text tells which check comes
    // first. Reordering the checks in configureRoute would therefore fail here, even if each of
    // them still worked alone.
    void configureRefusals_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("deviceKey"); // A, B, M, unknown
        QTest::addColumn<QString>("choice");    // a field of RouteProject or a text
        QTest::addColumn<QString>("error");
        const QString wait = "Дождитесь завершения подключения, записи или диагностики.";
        const QString noPoints = "В выбранном маршруте нет точек этого устройства.";
        QTest::newRow("no project") << "noProject"
                                    << "tree"
                                    << "A"
                                    << "s1"
                                    << "Нет открытого проекта.";
        // The device is unknown as well, but the expected text is about waiting: the busy check
        // comes before the device is looked up.
        QTest::newRow("recording") << "recording"
                                   << "tree"
                                   << "unknown"
                                   << "s1" << wait;
        QTest::newRow("connecting") << "connecting"
                                    << "tree"
                                    << "A"
                                    << "s1" << wait;
        QTest::newRow("live diagnostic") << "diagnostic"
                                         << "tree"
                                         << "A"
                                         << "s1" << wait;
        // Uses the session's runner instead of a state flag; both ways of running a diagnostic
        // have to block the route.
        QTest::newRow("runner") << "runner"
                                << "tree"
                                << "A"
                                << "s1" << wait;
        // "Tree" is not a valid mode, yet the error is about the device. The mobile row and the
        // row with another device open use the same trick to place their checks before the one of
        // the mode.
        QTest::newRow("unknown device") << ""
                                        << "Tree"
                                        << "unknown"
                                        << "s1"
                                        << "Выберите устройство.";
        QTest::newRow("mobile") << ""
                                << "Tree"
                                << "M"
                                << "e"
                                << "Мобильное устройство используется через обмен записями. Для "
                                   "онлайн-измерений выберите АЦП или Rivulet.";
        // Device A is selected by the route set up beforehand and is held open, so asking for B
        // means changing the device.
        QTest::newRow("other device open") << "deviceOpen"
                                           << "Tree"
                                           << "B"
                                           << "s1"
                                           << "Перед сменой устройства отключите текущее устройство.";
        QTest::newRow("mode case") << ""
                                   << "Tree"
                                   << "A"
                                   << "s1"
                                   << "Неизвестный режим маршрута.";
        // O2 lies inside the starter R but does not carry the starter flag itself, so it cannot
        // begin a route.
        QTest::newRow("not a starter") << ""
                                       << "tree"
                                       << "A"
                                       << "o2"
                                       << "Выберите начало маршрута.";
        // a4 is an existing point without a node, so in the "tree" mode its UUID leads nowhere.
        QTest::newRow("unknown node") << ""
                                      << "tree"
                                      << "A"
                                      << "a4"
                                      << "Выберите начало маршрута.";
        // S3 is a proper starter, but only b1 lies below it. The refusal is about the missing
        // points and not about the choice of the start.
        QTest::newRow("starter without A") << ""
                                           << "tree"
                                           << "A"
                                           << "s3" << noPoints;
        QTest::newRow("point of B") << ""
                                    << "point"
                                    << "A"
                                    << "b1" << noPoints;
        QTest::newRow("unknown point") << ""
                                       << "point"
                                       << "A"
                                       << "unknown" << noPoints;
    }

    // Each refusal is tried against a working route, to show that a failed call reports its error
    // and leaves the route, the position and the device as they were.
    void configureRefusals()
    {
        QFETCH(QString, condition);
        QFETCH(QString, mode);
        QFETCH(QString, deviceKey);
        QFETCH(QString, choice);
        QFETCH(QString, error);
        RouteProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("tree", p.A(), p.s1));
        const QVariantList before = recorder->routePoints();
        const QVariantMap storedRoute = recorder->measurementPreferences().value("route").toMap();
        QCOMPARE(before.size(), 2);
        // Moves to the second entry. At index 0 a route that had been wrongly rebuilt would look
        // the same as one left alone.
        QVERIFY(recorder->nextPoint());

        // The data rows are written before the UUIDs exist, so they name members by text and this
        // table translates them. "unknown" is a fresh UUID that nothing in the project has.
        const QHash<QString, QString> keys{
            {"A", p.A()}, {"B", uuidOf(p.b)}, {"M", uuidOf(p.m)}, {"unknown", newUuid()}, {"s1", p.s1},
            {"s3", p.s3}, {"o2", p.o2},       {"a4", p.a4},       {"b1", p.b1},           {"e", p.e}};
        // The condition is set only after the good route is in place, because most of these states
        // would have refused that route too. Rows with an empty condition match no branch.
        if (condition == "recording")
            recorder->setTestState({.recording = true});
        else if (condition == "connecting")
            recorder->setTestState({.connecting = true});
        else if (condition == "diagnostic")
            recorder->setTestState({.diagnosticRunning = true});
        else if (condition == "deviceOpen")
            recorder->setTestState({.deviceOpen = true});
        else if (condition == "runner")
            p.f->session->diagnosticRunner()->setTestRunning(true);
        else if (condition == "noProject")
            p.f->session->closeProject();

        // A choice that is not in the table is passed on as the text itself.
        QVERIFY(!recorder->configureRoute(mode, keys.value(deviceKey), keys.value(choice, choice)));
        QCOMPARE(recorder->errorMessage(), error);
        QCOMPARE(recorder->status(), error);
        // Closing the project has already dropped the route, so there is nothing left to compare
        // with the earlier one.
        if (condition == "noProject")
            return;
        QCOMPARE(recorder->routePoints(), before);
        QCOMPARE(recorder->currentIndex(), 1);
        // In the rows that ask for B, M or an unknown device this shows that the selection is not
        // moved before the checks have passed.
        QCOMPARE(recorder->selectedDeviceUuid(), p.A());
        // Only the choice key is compared, because storedRoute was taken before the step to the
        // second entry.
        QCOMPARE(recorder->measurementPreferences().value("route").toMap().value("choiceKey"),
                 storedRoute.value("choiceKey"));
    }

    // The same point twice under one object gives one entry, under another
    // object a second one; "device" follows label order, with a point outside
    // the tree under its own UUID and label.
    void entries()
    {
        RouteProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("tree", p.A(), p.r));
        // R has three nodes for a1: two under O2, which merge into one entry, and one under O3.
        // The message gives the 2 entries and not the 3 nodes counted in the choice.
        QCOMPARE(recorder->status(), QStringLiteral("Маршрут подготовлен: 2 точек."));
        QCOMPARE(recorder->errorMessage(), QString());
        QCOMPARE(recorder->currentIndex(), 0);
        QCOMPARE(field(recorder->routePoints(), "uuid"), (QStringList{p.a1, p.a1}));
        QCOMPARE(field(recorder->routePoints(), "path"), (QStringList{"R / O2 / d-one", "R / O3 / d-one"}));

        // In the "device" mode the choice key does not matter, so any text is accepted for it.
        QVERIFY(recorder->configureRoute("device", p.A(), "ignored"));
        const QVariantList points = recorder->routePoints();
        QCOMPARE(field(points, "uuid"), (QStringList{p.a4, p.a3, p.a2, p.a1}));
        QCOMPARE(field(points, "name"), (QStringList{"a-four", "b-three", "c-two", "d-one"}));
        // A point with several nodes gets the path of its first node in the tree, so d-one is
        // placed under G / S1 / O1 and not under R. b-three sits at the top level, and a-four has
        // no node, so for both the path is just the label.
        QCOMPARE(field(points, "path"),
                 (QStringList{"a-four", "b-three", "G / S1 / S2 / O4 / c-two", "G / S1 / O1 / d-one"}));
        QCOMPARE(field(points, "nodeUuid").first(), p.a4);

        const QVariantMap a1 = points.at(3).toMap();
        // Fixes the number of keys in a point map, so a key that is added or lost fails here and
        // has to be reflected in this test.
        QCOMPARE(a1.size(), 17);
        QCOMPARE(a1.value("index"), QVariant(3));
        QCOMPARE(a1.value("deviceUuid"), QVariant(p.A()));
        QCOMPARE(a1.value("device"), QVariant("Стенд A"));
        QCOMPARE(a1.value("duration"), QVariant(7));
        QCOMPARE(a1.value("recordCount"), QVariant(0));
        QCOMPARE(a1.value("recorded"), QVariant(false));
        // Stored 5, -1, 1, 0 on a device of two channels.
        const QVariantList channels = a1.value("channels").toList();
        // 5 is past the last channel and -1 is below the first, so both are dropped. The remaining
        // 1 and 0 keep their stored order and are not sorted.
        QCOMPARE(channels.size(), 2);
        QCOMPARE(channels.at(0).toMap(),
                 (QVariantMap{{"index", 1}, {"port", 1}, {"name", "y"}, {"unit", "mm/s"}}));
        QCOMPARE(channels.at(1).toMap().value("index"), QVariant(0));
        QCOMPARE(a1.value("channelCount"), QVariant(qint64(2)));
        QCOMPARE(a1.value("tacho").toMap().value("tachoState"), QVariant(0));

        // An empty route is a success with no entries: the index is -1 and the current point is an
        // empty map, but the device is selected, which is enough to connect and watch signals.
        QVERIFY(recorder->configureRoute("empty", p.A(), p.A()));
        QCOMPARE(recorder->currentIndex(), -1);
        QCOMPARE(recorder->routePoints(), QVariantList());
        QCOMPARE(recorder->currentPoint(), QVariantMap());
        QCOMPARE(recorder->selectedDeviceUuid(), p.A());
        QCOMPARE(recorder->status(),
                 QStringLiteral("Устройство выбрано. Можно подключиться для просмотра сигналов."));
    }

    // A rename in the tree shows at once, in the name and in the path, in
    // the route list as in the current point; an entry built from a node
    // without text takes the node's text now, then the text captured with
    // the entry or the point's label once the node is gone; a deleted point
    // gives an empty map.
    void pointMapFallbacks()
    {
        RouteProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("tree", p.A(), p.s1));
        // Found by the label, since the node does not show the name "P1" from the file. It is the
        // node under O1, the one the first entry of this route was built from.
        main_model_item* p1 = p.nodeNamed("d-one");
        QVERIFY(p1);
        p1->setText("renamed");
        // Renaming the object above the point has to change the middle of the path, so the path
        // cannot be a text stored when the route was built.
        p.nodeNamed("O1")->setText("Насос 2");
        recorder->refresh();
        QCOMPARE(recorder->currentPoint().value("name"), QVariant("renamed"));
        QCOMPARE(recorder->currentPoint().value("path"), QVariant("G / S1 / Насос 2 / renamed"));
        QCOMPARE(recorder->routePoints().value(0).toMap().value("path"),
                 QVariant("G / S1 / Насос 2 / renamed"));

        main_model_item* ps = p.nodeNamed("b-three");
        // With the text removed before the route is built, the entry captures an empty name. The
        // label "b-three" is then the only name it has.
        ps->setText(QString());
        QVERIFY(recorder->configureRoute("point", p.A(), p.a3));
        QCOMPARE(recorder->currentPoint().value("name"), QVariant("b-three"));
        // No refresh follows: the map is put together when it is read, so the node's new text
        // appears at once and takes precedence over the label.
        ps->setText("Новое имя");
        QCOMPARE(recorder->currentPoint().value("name"), QVariant("Новое имя"));
        QCOMPARE(recorder->currentPoint().value("path"), QVariant("Новое имя"));
        // The node is at the top level, so its row number is valid for the model without a parent.
        // The model destroys the node, and ps must not be used after this line. The text set last
        // was not captured with the entry, so the name returns to the label.
        p.project()->mainModel->removeRow(ps->row());
        QCOMPARE(recorder->currentPoint().value("name"), QVariant("b-three"));
        QCOMPARE(recorder->currentPoint().value("path"), QVariant("b-three"));

        auto* points = p.project()->pointsModel;
        QModelIndex row = points->getPointRowByUuid(QUuid::fromString(p.a3));
        // The pointer is taken while the index is still valid. The item is deleted only after the
        // point has left the model, so the model never holds a dangling pointer.
        kvrd::data::pointModels::points_item* gone = points->itemFromIndex(row);
        points->deletePoint(row);
        delete gone;
        recorder->refresh();
        QCOMPARE(recorder->currentPoint(), QVariantMap());
        // The entry itself stays in the route and gives an empty map, so the length and the
        // indexes do not shift when a point disappears.
        QCOMPARE(recorder->routePoints(), QVariantList{QVariantMap()});
    }

    void stepping()
    {
        RouteProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(!recorder->nextPoint()); // no route
        // The four entries are a4, a3, a2, a1 with the indexes 0 to 3, and the route starts at 0.
        QVERIFY(recorder->configureRoute("device", p.A(), p.A()));
        // Stepping does not wrap around: before the first and after the last entry the call
        // returns false and the index stays.
        QVERIFY(!recorder->previousPoint());
        QVERIFY(!recorder->setCurrentIndex(4));
        QVERIFY(recorder->setCurrentIndex(3));
        QVERIFY(!recorder->nextPoint());
        QCOMPARE(recorder->currentIndex(), 3);
        QVERIFY(recorder->previousPoint());
        QCOMPARE(recorder->currentPoint().value("uuid"), QVariant(p.a2));

        // The file is read before the repeated selection, so that writing the same position again
        // would be noticed if it changed the content.
        const QByteArray stored = session_test::readFile(p.f->folder.filePath("p.vovezero.json"));
        QSignalSpy routeChanged(recorder, &RecorderController::routeChanged);
        QVERIFY(recorder->setCurrentIndex(2)); // the current one: no effect
        QCOMPARE(routeChanged.count(), 0);
        QCOMPARE(session_test::readFile(p.f->folder.filePath("p.vovezero.json")), stored);

        // Each call replaces the whole state, so only one flag is raised at a time and each has to
        // block stepping by itself.
        recorder->setTestState({.recording = true});
        QVERIFY(!recorder->setCurrentIndex(0));
        recorder->setTestState({.connecting = true});
        QVERIFY(!recorder->setCurrentIndex(0));
        recorder->setTestState({.diagnosticRunning = true});
        QVERIFY(!recorder->setCurrentIndex(0));
        recorder->setTestState({});
        p.f->session->diagnosticRunner()->setTestRunning(true);
        QVERIFY(!recorder->setCurrentIndex(0));
        p.f->session->diagnosticRunner()->setTestRunning(false);
        // The same call succeeds once nothing is running, which proves that the refusals above
        // came from the busy states and not from the index.
        QVERIFY(recorder->setCurrentIndex(0));
    }

    // The route and the current point come back when the project is opened
    // again, matched by point and node.
    void rememberAndRestore()
    {
        RouteProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("tree", p.A(), p.r));
        QVERIFY(recorder->nextPoint());
        const QVariantMap route = recorder->measurementPreferences().value("route").toMap();
        // The position is remembered by point and node, not by number, so a restored route can
        // find its place even if the order has changed. In the tree both are a1, since a point
        // node carries its point's UUID.
        QCOMPARE(route, (QVariantMap{{"mode", "tree"},
                                     {"deviceUuid", p.A()},
                                     {"choiceKey", p.r},
                                     {"pointUuid", p.a1},
                                     {"nodeUuid", p.a1}}));
        p.f->session->closeProject();
        QCOMPARE(recorder->currentIndex(), -1);

        QVERIFY(p.f->openProject());
        QCOMPARE(recorder->routePoints().size(), 2);
        // Both entries share point and node UUID: the first match wins.
        QCOMPARE(recorder->currentIndex(), 0);
        QCOMPARE(recorder->selectedDeviceUuid(), p.A());

        // Here every entry has its own point, so the position is unambiguous and index 2, the
        // point a2, must come back exactly.
        QVERIFY(recorder->configureRoute("device", p.A(), p.A()));
        QVERIFY(recorder->setCurrentIndex(2));
        p.f->session->closeProject();
        QVERIFY(p.f->openProject());
        QCOMPARE(recorder->currentIndex(), 2);
        QCOMPARE(recorder->currentPoint().value("uuid"), QVariant(p.a2));
        QCOMPARE(recorder->errorMessage(), QString());
    }

    void restoreUnavailable_data()
    {
        QTest::addColumn<QString>("gone"); // "device" or "point"
        QTest::newRow("device deleted") << "device";
        QTest::newRow("point deleted") << "point";
    }

    // Writes a stored route that no longer fits the project and opens it. A missing device makes
    // the route unavailable; a missing point costs only the position, and the route starts at its
    // first entry.
    void restoreUnavailable()
    {
        QFETCH(QString, gone);
        // Left closed, because the stored route has to be in the file before the project is opened
        // for the first time.
        RouteProject p(false);
        // In the "point" row the node UUID still names a2 and only the point UUID is unknown. The
        // expected index 0 shows that a matching node alone does not restore the position.
        const QJsonObject route{{"mode", "device"},
                                {"deviceUuid", p.A()},
                                {"choiceKey", p.A()},
                                {"pointUuid", gone == "point" ? newUuid() : p.a2},
                                {"nodeUuid", p.a2}};
        QVERIFY(session_test::writeFile(
            p.f->folder.filePath("p.vovezero.json"),
            QJsonDocument(QJsonObject{{"measurements", QJsonObject{{"route", route}}}}).toJson()));
        // Only B is left in the device file, while the points of A still refer to the device that
        // is gone.
        if (gone == "device")
            QVERIFY(session_test::writeFile(p.f->folder.filePath("p_devices_model.json"),
                                            QJsonDocument(QJsonArray{p.b}).toJson()));
        // Taken after all preparations and before the opening, so any difference found later was
        // written by the restoring itself.
        const QByteArray before = session_test::readFile(p.f->folder.filePath("p.vovezero.json"));
        QVERIFY(p.f->openProject());
        RecorderController* recorder = p.recorder();
        if (gone == "device") {
            QCOMPARE(recorder->routePoints(), QVariantList());
            QCOMPARE(recorder->selectedDeviceUuid(), QString());
            // The error gives the reason configureRoute would give, while the status says what it
            // means for the user: the saved route cannot be used and has to be chosen again.
            QCOMPARE(recorder->errorMessage(), QStringLiteral("Выберите устройство."));
            QCOMPARE(recorder->status(),
                     QStringLiteral("Сохранённый маршрут недоступен. Выберите источник и маршрут заново."));
        } else {
            QCOMPARE(recorder->routePoints().size(), 4);
            QCOMPARE(recorder->currentIndex(), 0);
        }
        // Nothing was written while restoring; a restored route is remembered
        // with its first entry in memory only.
        QCOMPARE(session_test::readFile(p.f->folder.filePath("p.vovezero.json")), before);
        QVariantMap expected = route.toVariantMap();
        // The first entry in label order is a4, which has no node, so its own UUID serves as the
        // node UUID too. The insert overwrites these two entries of the stored route and leaves
        // the other three.
        if (gone == "point")
            expected.insert({{"pointUuid", p.a4}, {"nodeUuid", p.a4}});
        QCOMPARE(recorder->measurementPreferences().value("route").toMap(), expected);
    }

    // refresh rebuilds a route, announces an empty one, and clears the route
    // whose device left the project.
    void refreshKeepsOrClears()
    {
        RouteProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("point", p.A(), p.a2));
        // Changes the point behind the controller's back, from the record time 7 to 99, so that
        // the refresh has something to pick up.
        p.project()->pointsModel->getPointByUuid(p.a2)->defaultRecordTime = 99;
        QSignalSpy routeChanged(recorder, &RecorderController::routeChanged);
        recorder->refresh();
        // At least one signal is required and not an exact number, so the test does not depend on
        // how many steps announce the route.
        QVERIFY(routeChanged.count() >= 1);
        QCOMPARE(recorder->routePoints().first().toMap().value("duration"), QVariant(99));

        QVERIFY(recorder->configureRoute("empty", p.A(), p.A()));
        routeChanged.clear();
        // An empty route has no entries that could differ, but its listeners still have to be
        // told, and the selected device must not be lost.
        recorder->refresh();
        QVERIFY(routeChanged.count() >= 1);
        QCOMPARE(recorder->selectedDeviceUuid(), p.A());

        QVERIFY(recorder->configureRoute("device", p.A(), p.A()));
        auto* devices = p.project()->devicesModel;
        // Taken out and kept alive: the points still point at it.
        devices->removeAt(int(devices->items().indexOf(devices->getItemByUuid(QUuid::fromString(p.A())))));
        // The device can no longer be found in the project, so the route, the index and the
        // selected device are all cleared, although the points of A are still there.
        recorder->refresh();
        QCOMPARE(recorder->routePoints(), QVariantList());
        QCOMPARE(recorder->currentIndex(), -1);
        QCOMPARE(recorder->selectedDeviceUuid(), QString());
        // The stored route is left alone.
        QCOMPARE(recorder->measurementPreferences().value("route").toMap().value("mode"), QVariant("device"));
    }
};

// Each of the two test classes has its own main(), so they are separate programs. The .moc include
// has to follow the class, as the generated code needs its full definition.
QTEST_MAIN(RecorderControllerRouteTest)
#include "tst_recorder_controller_route.moc"
