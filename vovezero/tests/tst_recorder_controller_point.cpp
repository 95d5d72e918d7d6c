// The recorder controller's channel choice (a watched device's ports kept in
// the preferences, a route point's channelsToWrite), the recording point made
// from the watched device, the current point's settings and its recordings.

#include "recorder_controller_test_support.h"

#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/editor/project_editor.h"

#include <kvr_hw/adc.h>
#include <kvrd/data/customTypes.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace recorder_test;
using kvrd::data::pointModels::points_item;

namespace {

// Ids are made without braces because the controller reports them that way: currentPoint()'s
// "uuid" and a record's "pointUuid" are compared directly with strings from here. The project's
// JSON helpers convert them to the braced form.
QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Takes ids with or without braces, since QUuid::fromString() reads both, and writes them braced.
// defaultRecordTime is left out on purpose of the JSON, so the 10 that later tests compare with is
// what a loaded point holds when the file gives no time.
QJsonObject point(const QString& uuid, const QString& label, const QString& deviceUuid,
                  const QJsonArray& channels = {})
{
    return {{"uuid", QUuid::fromString(uuid).toString()},
            {"label", label},
            {"isDeviceSelected", true},
            {"deviceUuid", QUuid::fromString(deviceUuid).toString()},
            {"channelsToWrite", channels}};
}

// A project of these devices and points, the points placed under one object.
struct PointProject
{
    // Null until the constructor body fills it; the accessors below dereference it without a
    // check.
    std::unique_ptr<Fixture> f;
    // The order matters: the fixture supplies the folder, then the points and the tree are written
    // beside the project file, and only then is the project opened, so that it loads them. Points
    // or nodes written after openProject() would not be in the models the tests look at.
    explicit PointProject(const QJsonArray& devices, const QJsonArray& points = {},
                          const QJsonArray& tree = {})
    {
        f = std::make_unique<Fixture>(devices, false);
        QVERIFY(session_test::writeFile(f->folder.filePath("p_points_model.json"),
                                        QJsonDocument(points).toJson()));
        QVERIFY(session_test::writeFile(f->folder.filePath("p_model.json"), QJsonDocument(tree).toJson()));
        QVERIFY(f->openProject());
    }
    RecorderController* recorder() const { return f->recorder(); }
    kvrd::data::project* project() const { return f->session->project(); }
    // Looks the point up afresh in the open project on each call, so a test sees the state after
    // the controller's latest change. written() accepts a null result.
    points_item* pointOf(const QString& uuid) const { return project()->pointsModel->getPointByUuid(uuid); }
};

// A tree node with its children nested in items. Of the types used here, 1 is an object
// (createPointPlacement compares it with customTypes::object), 2 is a point's node and 0 is a
// group.
QJsonObject node(const QString& name, int type, const QString& uuid, const QJsonArray& items = {})
{
    return {
        {"name", name}, {"nodeType", type}, {"uuid", QUuid::fromString(uuid).toString()}, {"items", items}};
}

// The channels a point records, copied out for comparison. A missing point and a point without a
// list both give an empty list, so a failed lookup shows up as a failed comparison wherever
// channels are expected, not as a crash.
QList<int> written(const points_item* point)
{
    return point && point->channelsToWrite ? *point->channelsToWrite : QList<int>();
}

} // namespace

// Every test builds its own PointProject, so no route, choice or dirty flag passes from one test
// to the next. What they share is the driver installed once in initTestCase().
class RecorderControllerPointTest : public QObject
{
    Q_OBJECT

private slots:
    // The driver folder is emptied first so that w420 is the one driver found there. If the
    // installation fails, QVERIFY marks initTestCase() as failed and Qt Test runs none of the
    // tests that need the driver.
    void initTestCase()
    {
        emptyHwFolder();
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_W420), "w420"));
    }

    // Index 1 of ports 3, 5, 7 stores port 5; reordered channels keep it.
    void previewChoiceByPort()
    {
        // The ports differ from the positions on purpose: with ports 0, 1, 2 a mix-up of index and
        // port would go unnoticed.
        QJsonObject a = device("w420", "2", {channel(3, "a"), channel(5, "b"), channel(7, "c")});
        QString uuid = uuidOf(a);
        {
            PointProject p({a});
            RecorderController* recorder = p.recorder();
            // With the "empty" route there is no current point, so ticks go to the device's
            // preview ports in the preferences instead of a point's channelsToWrite.
            QVERIFY(recorder->configureRoute("empty", uuid, uuid));
            QVERIFY(recorder->setChannelSelected(1, true));
            QVERIFY(!recorder->setChannelSelected(3, true)); // the channel count
            QVERIFY(!recorder->setChannelSelected(-1, true));
            QCOMPARE(recorder->selectedChannelCount(), 1);
            const QJsonObject stored =
                QJsonDocument::fromJson(session_test::readFile(p.f->folder.filePath("p.vovezero.json")))
                    .object();
            // The argument was index 1, the stored value is port 5, kept under the device's UUID
            // without braces.
            QCOMPARE(stored.value("measurements").toObject().value("previewPorts").toObject(),
                     (QJsonObject{{uuid, QJsonArray{5}}}));
            // A preview choice is written to the preferences file at once, so it leaves nothing
            // for a project save and must not raise the dirty flag.
            QVERIFY(!p.f->session->dirty());
            // The project is closed before its device file is replaced, so the next openProject()
            // has to read the new channel order from disk.
            p.f->session->closeProject();
            // The same folder, with the device's channels reordered.
            a.insert("signalsModel", QJsonArray{channel(7, "c"), channel(3, "a"), channel(5, "b")});
            QVERIFY(session_test::writeFile(p.f->folder.filePath("p_devices_model.json"),
                                            QJsonDocument(QJsonArray{a}).toJson()));
            QVERIFY(p.f->openProject());
            // No configureRoute() call follows the reopening: the watched device itself has to
            // come back from what was stored.
            QCOMPARE(recorder->selectedDeviceUuid(), uuid);
            QVariantList selected;
            for (const QVariant& c : recorder->availableChannels())
                if (c.toMap().value("selected").toBool())
                    selected.append(c.toMap().value("index"));
            // Port 5 is now third in the order 7, 3, 5, so the stored port must come back as index
            // 2. A choice kept by index would have selected index 1, port 3.
            QCOMPARE(selected, QVariantList{2});
        }
    }

    // The point starts with no channels. Ticking 3 and then 1 must give {1, 3}: the list is kept
    // in port order, not in the order of the clicks.
    void routePointChoiceAscending()
    {
        const QJsonObject a =
            device("w420", "4", {channel(0, "a"), channel(1, "b"), channel(2, "c"), channel(3, "d")});
        const QString pa = newUuid();
        PointProject p({a}, {point(pa, "P", uuidOf(a))});
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("point", uuidOf(a), pa));
        QVERIFY(recorder->setChannelSelected(3, true));
        QVERIFY(recorder->setChannelSelected(1, true));
        QCOMPARE(written(p.pointOf(pa)), (QList<int>{1, 3}));
        // Unlike a preview choice, a route point's channels belong to the project, so the change
        // waits for a save and marks the project dirty.
        QVERIFY(p.f->session->dirty());
        QCOMPARE(recorder->currentPoint().value("channelCount"), QVariant(qint64(2)));
        QVERIFY(recorder->setChannelSelected(3, false));
        QCOMPARE(written(p.pointOf(pa)), QList<int>{1});
        // Preview ports are not touched while a route point is current.
        const QJsonObject stored =
            QJsonDocument::fromJson(session_test::readFile(p.f->folder.filePath("p.vovezero.json"))).object();
        QCOMPARE(stored.value("measurements").toObject().value("previewPorts").toObject(), QJsonObject());

        // selectAllChannels() returns nothing, so its effect is read from the point: clearing
        // gives an empty list, and selecting takes all four ports in ascending order.
        recorder->selectAllChannels(false);
        QCOMPARE(written(p.pointOf(pa)), QList<int>());
        recorder->selectAllChannels(true);
        QCOMPARE(written(p.pointOf(pa)), (QList<int>{0, 1, 2, 3}));
    }

    // Unavailable channels (a negative port) are left out of "all".
    void selectAllTakesAvailable()
    {
        // The channel at index 1 has port -1. "All" therefore stores ports 0 and 2 and counts two
        // channels, although the device lists three.
        const QJsonObject a = device("w420", "2", {channel(0, "a"), channel(-1, "b"), channel(2, "c")});
        PointProject p({a});
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("empty", uuidOf(a), uuidOf(a)));
        recorder->selectAllChannels(true);
        QCOMPARE(recorder->selectedChannelCount(), 2);
        const QJsonObject stored =
            QJsonDocument::fromJson(session_test::readFile(p.f->folder.filePath("p.vovezero.json"))).object();
        QCOMPARE(stored.value("measurements").toObject().value("previewPorts").toObject(),
                 (QJsonObject{{uuidOf(a), QJsonArray{0, 2}}}));
        recorder->selectAllChannels(false);
        QCOMPARE(recorder->selectedChannelCount(), 0);
    }

    // Connected to a 4-channel driver: port 4 cannot be chosen, but can be let go.
    void portLimitWhileConnected()
    {
        // The project's device has five channels while the driver settings ask for four, so port 4
        // exists in the project but not on the connected driver.
        const QJsonObject a =
            device("w420", "4,ok",
                   {channel(0, "a"), channel(1, "b"), channel(2, "c"), channel(3, "d"), channel(4, "e")});
        PointProject p({a});
        RecorderController* recorder = p.recorder();
        // Port 4 is put into the preview choice before connecting, because setChannelSelected()
        // refuses to add it once the driver's limit of four applies.
        recorder->setTestPreviewPorts(uuidOf(a), {4});
        QVERIFY(recorder->connectPointDevice(uuidOf(a)));
        QTRY_VERIFY(recorder->connected());
        QCOMPARE(recorder->testDriver()->channel_count(), 4);
        // Port 3 is the last one below the channel count of 4 and is accepted; port 4 is refused.
        // Removing port 4 must still work, or a choice made before the connection could not be
        // cleared. Port 3 alone remains, hence the count of 1.
        QVERIFY(recorder->setChannelSelected(3, true));
        QVERIFY(!recorder->setChannelSelected(4, true));
        QVERIFY(recorder->setChannelSelected(4, false));
        QCOMPARE(recorder->selectedChannelCount(), 1);
        recorder->releasePointDevice();
    }

    // A connection adds the driver's inputs 2 and 3 to the device; its notice
    // names those of them that the current point does not record, and goes
    // when the point records both, ticked here or in the project editor.
    void addedChannelsNoticeFollowsThePoint()
    {
        const QJsonObject a = device("w420", "4,ok", {channel(0, "a"), channel(1, "b")});
        const QString p1 = newUuid();
        const QString p2 = newUuid();
        // P1 records both of the device's original ports and P2 only port 0. Neither records the
        // two inputs that the connection adds, so the same notice applies to both until their
        // channels are ticked.
        PointProject p({a}, {point(p1, "P1", uuidOf(a), {0, 1}), point(p2, "P2", uuidOf(a), {0})});
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("device", uuidOf(a), uuidOf(a)));
        QVERIFY(recorder->connectDevice(uuidOf(a)));
        QTRY_VERIFY(recorder->connected());
        // Builds the whole expected text around the list of channel names, so each comparison
        // checks the wording as well as which channels are still named.
        const auto notice = [](const QString& names) {
            return QStringLiteral(
                       "При подключении в устройство «Прибор» проекта добавлены каналы драйвера: %1. "
                       "Точки их не записывают, пока каналы не отмечены в редакторе проекта: "
                       "«Точки измерения» → «Каналы записи».")
                .arg(names);
        };
        QCOMPARE(recorder->deviceChangeNotice(), notice("intput 2, intput 3"));

        // The spy is created after the connection, so signals sent while connecting do not count.
        // The checks on it make sure that a changed notice is also announced through stateChanged,
        // without which a bound view would keep the old text.
        QSignalSpy state(recorder, &RecorderController::stateChanged);
        QVERIFY(recorder->setChannelSelected(2, true));
        QCOMPARE(recorder->deviceChangeNotice(), notice("intput 3"));
        QVERIFY(state.count() > 0);
        QVERIFY(recorder->setChannelSelected(3, true));
        QCOMPARE(recorder->deviceChangeNotice(), QString());

        // The next point records only port 0: the notice holds for it.
        state.clear();
        QVERIFY(recorder->nextPoint());
        QCOMPARE(recorder->currentPoint().value("uuid").toString(), p2);
        QCOMPARE(recorder->deviceChangeNotice(), notice("intput 2, intput 3"));
        QVERIFY(state.count() > 0);

        // Ticked in the project editor's point form, which takes no change
        // while the device is held: the notice stays after the release.
        QVERIFY(recorder->disconnectDevice());
        QCOMPARE(recorder->deviceChangeNotice(), notice("intput 2, intput 3"));
        state.clear();
        // This change bypasses the controller and goes through the session's editor. The
        // controller must still notice it, drop the notice and send stateChanged, as both added
        // ports 2 and 3 are now in P2's list.
        const QVariantMap reply = p.f->session->editor()->apply(
            "point", p2, {{"label", "P2"}, {"channelsToWrite", QVariantList{0, 2, 3}}}, QString());
        QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
        QCOMPARE(written(p.pointOf(p2)), (QList<int>{0, 2, 3}));
        QCOMPARE(recorder->deviceChangeNotice(), QString());
        QVERIFY(state.count() > 0);
    }

    void busyRefusals_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::newRow("recording") << "recording";
        QTest::newRow("live diagnostic") << "diagnostic";
    }

    // Each row sets one busy flag and then tries every change to the point. The point starts with
    // port 0, so selecting all would show as {0, 1} and clearing as an empty list; an unchanged
    // {0} proves that both calls were refused.
    void busyRefusals()
    {
        QFETCH(QString, condition);
        const QJsonObject a = device("w420", "2", {channel(0, "a"), channel(1, "b")});
        const QString pa = newUuid();
        PointProject p({a}, {point(pa, "P", uuidOf(a), {0})});
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("point", uuidOf(a), pa));
        recorder->setTestState(condition == "recording"
                                   ? RecorderController::State{.recording = true}
                                   : RecorderController::State{.diagnosticRunning = true});
        QVERIFY(!recorder->setChannelSelected(1, true));
        recorder->selectAllChannels(true);
        recorder->selectAllChannels(false);
        QCOMPARE(written(p.pointOf(pa)), QList<int>{0});
        QVERIFY(!recorder->createRecordingPoint("N"));
        QVERIFY(!recorder->savePointSettings(5, {}));
        QCOMPARE(recorder->errorMessage(), QStringLiteral("Дождитесь завершения текущей операции."));
        // The refused call asked for 5 seconds; the point must still hold the 10 it was loaded
        // with.
        QCOMPARE(p.pointOf(pa)->defaultRecordTime, 10);
    }

    void createPointRefusals()
    {
        const QJsonObject a = device("w420", "2,ok", {channel(0, "a"), channel(1, "b")}, "Стенд");
        const QJsonObject b = device("w420", "2", {channel(0, "a")}, "Другой");
        // The taken name belongs to a point of the other device: names are compared across the
        // whole project, not only among the points of the watched device.
        PointProject p({a, b}, {point(newUuid(), "Занято", uuidOf(b))});
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("empty", uuidOf(a), uuidOf(a)));
        QVERIFY(recorder->setChannelSelected(0, true));
        QVERIFY(!recorder->createRecordingPoint("Новая")); // not connected: silent
        QCOMPARE(recorder->errorMessage(), QString());

        // The refusals below come with a message and are reached only once the device is
        // connected; before that createRecordingPoint() returns false and leaves the error empty.
        QVERIFY(recorder->connectPointDevice(uuidOf(a)));
        QTRY_VERIFY(recorder->connected());
        // The name is trimmed before it is checked: blanks alone count as no name, and " Занято "
        // collides with "Занято".
        QVERIFY(!recorder->createRecordingPoint("   "));
        QCOMPARE(recorder->errorMessage(),
                 QStringLiteral("Введите название точки и выберите хотя бы один канал."));
        QVERIFY(!recorder->createRecordingPoint(" Занято "));
        QCOMPARE(recorder->errorMessage(), QStringLiteral("Точка с таким названием уже существует."));
        // With a free name but no channel selected the refusal is the same one as for an empty
        // name, since one message covers both conditions.
        QVERIFY(recorder->setChannelSelected(0, false));
        QVERIFY(!recorder->createRecordingPoint("Новая"));
        QCOMPARE(recorder->errorMessage(),
                 QStringLiteral("Введите название точки и выберите хотя бы один канал."));
        // The session's runner blocks the creation of a point but not the preview choice: ticking
        // channel 0 still succeeds here, so the refusal that follows cannot come from an empty
        // selection.
        p.f->session->diagnosticRunner()->setTestRunning(true);
        QVERIFY(recorder->setChannelSelected(0, true));
        QVERIFY(!recorder->createRecordingPoint("Новая"));
        p.f->session->diagnosticRunner()->setTestRunning(false);
        // The one point is the one the project was opened with; none of the refused attempts left
        // a partly created point in the model.
        QCOMPARE(p.project()->pointsModel->rowCount(), 1);
        recorder->releasePointDevice();
    }

    void createPointPlacement_data()
    {
        QTest::addColumn<bool>("objectExists");
        QTest::newRow("existing object") << true;
        QTest::newRow("new object") << false;
    }

    // The point goes under the first top-level object named with the alias,
    // or under a new one; it is then the route's one current point, and a
    // save puts point and node on disk.
    void createPointPlacement()
    {
        QFETCH(bool, objectExists);
        const QJsonObject a = device("w420", "2,ok", {channel(0, "a"), channel(1, "b")}, "Стенд");
        const QString other = newUuid(), object = newUuid();
        const QJsonArray tree = objectExists ? QJsonArray{node("Стенд", 0, newUuid()),
                                                          node("Стенд", 1, object, {node("Old", 2, other)})}
                                             : QJsonArray{node("Цех", 1, object, {node("Old", 2, other)})};
        PointProject p({a}, {point(other, "Old", uuidOf(a), {0})}, tree);
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->connectPointDevice(uuidOf(a)));
        QTRY_VERIFY(recorder->connected());
        // Ticked in the order 1, 0 to show that the new point receives the preview selection in
        // port order, {0, 1}.
        QVERIFY(recorder->setChannelSelected(1, true));
        QVERIFY(recorder->setChannelSelected(0, true));
        QVERIFY(recorder->createRecordingPoint("  Новая точка "));
        QVERIFY(p.f->session->dirty());

        // The route is replaced, not extended: the new point is its single entry at index 0, with
        // the trimmed name and a path that starts with the object's name.
        const QVariantMap current = recorder->currentPoint();
        QCOMPARE(recorder->routePoints().size(), 1);
        QCOMPARE(recorder->currentIndex(), 0);
        QCOMPARE(current.value("label"), QVariant("Новая точка"));
        QCOMPARE(current.value("path"), QVariant("Стенд / Новая точка"));
        const points_item* created = p.pointOf(current.value("uuid").toString());
        QVERIFY(created);
        QCOMPARE(written(created), (QList<int>{0, 1}));
        QCOMPARE(created->defaultRecordTime, 10);

        auto* root = p.project()->mainModel->invisibleRootItem();
        // A group of the same name is passed over.
        QCOMPARE(root->rowCount(), 2);
        // The model hands out base items; the cast gives access to nodeType, uuid and
        // qmlScriptName, and yields null for an item of another kind, which the next check
        // catches.
        auto* holder = dynamic_cast<kvrd::data::mainModel::main_model_item*>(root->child(1));
        QVERIFY(holder);
        QCOMPARE(holder->text(), QStringLiteral("Стенд"));
        QCOMPARE(holder->nodeType, kvrd::customTypes::object);
        // The new node is appended, so it is the holder's last child: row 1 after "Old" in the
        // existing object, row 0 in a newly made one.
        auto* pointNode =
            dynamic_cast<kvrd::data::mainModel::main_model_item*>(holder->child(holder->rowCount() - 1));
        QVERIFY(pointNode);
        // The tree node and the point are two records in two models, joined by a shared UUID. If
        // they differed, the node would refer to no point.
        QCOMPARE(pointNode->uuid, created->uuid);
        QCOMPARE(pointNode->qmlScriptName, QStringLiteral("default_point.qml"));
        recorder->releasePointDevice();

        // The point and its node go to separate files, so both are searched for the UUID. The
        // check of the name also relies on the JSON holding Cyrillic as plain UTF-8, not as
        // escapes.
        QVERIFY(p.f->session->saveProject());
        const QByteArray points = session_test::readFile(p.f->folder.filePath("p_points_model.json"));
        const QByteArray model = session_test::readFile(p.f->folder.filePath("p_model.json"));
        QVERIFY(points.contains(created->uuid.toString().toUtf8()));
        QVERIFY(model.contains(created->uuid.toString().toUtf8()));
        QVERIFY(model.contains(QStringLiteral("Новая точка").toUtf8()));
    }

    // The point in these rows records ports 0 and 1 of a device with ports 0, 1 and 2. Tacho
    // channel 1 is therefore valid, 2 exists but is not recorded, and 9 does not exist at all.
    void savePointSettings_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QVariantMap>("tacho");
        QTest::addColumn<QString>("error"); // empty: accepted
        const QString range = "Выберите точку и время от 0 до 86400 с. Ноль – остановка вручную.";
        const QString tachoText = "Проверьте частоту тахометра и выберите его канал среди записываемых.";
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("manual stop") << 0 << QVariantMap() << QString();
        // 86400 s is 24 hours and still accepted; 86401 is the first value refused. At the other
        // end 0 is valid and means a manual stop, so -1 is the first value refused there.
        QTest::newRow("longest") << 86400 << QVariantMap() << QString();
        QTest::newRow("too long") << 86401 << QVariantMap() << range;
        QTest::newRow("negative") << -1 << QVariantMap() << range;
        QTest::newRow("signal tacho on a recorded channel")
            << 5 << QVariantMap{{"isTachoEnabled", true}, {"tachoState", 0}, {"tachoChannel", 1}}
            << QString();
        QTest::newRow("signal tacho on an unrecorded channel")
            << 5 << QVariantMap{{"isTachoEnabled", true}, {"tachoState", 0}, {"tachoChannel", 2}}
            << tachoText;
        QTest::newRow("signal tacho beyond the device")
            << 5 << QVariantMap{{"isTachoEnabled", true}, {"tachoState", 0}, {"tachoChannel", 9}}
            << tachoText;
        // The channel matters only when the tacho is enabled and takes its speed from a signal
        // (state 0). This row and the next one each lift one of those two conditions and keep the
        // impossible channel 9.
        QTest::newRow("disabled tacho, channel not checked")
            << 5 << QVariantMap{{"isTachoEnabled", false}, {"tachoState", 0}, {"tachoChannel", 9}}
            << QString();
        QTest::newRow("manual value, channel not checked") << 5
                                                           << QVariantMap{{"isTachoEnabled", true},
                                                                          {"tachoState", 1},
                                                                          {"tachoChannel", 9},
                                                                          {"tachoValue", 25.0}}
                                                           << QString();
        // The value rows leave out isTachoEnabled and are still refused: a negative, NaN or
        // infinite tachoValue is not accepted just because the row does not enable the tacho.
        QTest::newRow("negative value")
            << 5 << QVariantMap{{"tachoState", 1}, {"tachoValue", -1.0}} << tachoText;
        QTest::newRow("nan value") << 5 << QVariantMap{{"tachoState", 1}, {"tachoValue", nan}} << tachoText;
        QTest::newRow("infinite value")
            << 5 << QVariantMap{{"tachoState", 1}, {"tachoValue", inf}} << tachoText;
        // States 0, 1 and 2 are accepted in other rows, so 3 is the first one past the range. A
        // text in place of the number is refused too, not read as state 0.
        QTest::newRow("state 3") << 5 << QVariantMap{{"tachoState", 3}} << tachoText;
        QTest::newRow("state text") << 5 << QVariantMap{{"tachoState", "manual"}} << tachoText;
        // Also carries a key that is no tacho option: it must not cause a refusal and must not
        // reach the stored options.
        QTest::newRow("info file state") << 5 << QVariantMap{{"tachoState", 2}, {"ignored", 1}} << QString();
    }

    void savePointSettings()
    {
        QFETCH(int, seconds);
        QFETCH(QVariantMap, tacho);
        QFETCH(QString, error);
        const QJsonObject a = device("w420", "2", {channel(0, "a"), channel(1, "b"), channel(2, "c")});
        const QString pa = newUuid();
        PointProject p({a}, {point(pa, "P", uuidOf(a), {0, 1})});
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("point", uuidOf(a), pa));
        // Taken before the call, so that a refusal can be shown to change nothing: the time and
        // the tacho options are applied together or not at all.
        const QJsonObject before = p.pointOf(pa)->tachoOptions->toJson();
        const bool accepted = recorder->savePointSettings(seconds, tacho);
        QCOMPARE(accepted, error.isEmpty());
        if (!accepted) {
            QCOMPARE(recorder->errorMessage(), error);
            QCOMPARE(p.pointOf(pa)->defaultRecordTime, 10);
            QCOMPARE(p.pointOf(pa)->tachoOptions->toJson(), before);
            return;
        }
        QCOMPARE(recorder->status(), QStringLiteral("Настройки точки сохранены."));
        QCOMPARE(recorder->errorMessage(), QString());
        QCOMPARE(p.pointOf(pa)->defaultRecordTime, seconds);
        QCOMPARE(recorder->currentPoint().value("duration"), QVariant(seconds));
        const QJsonObject after = p.pointOf(pa)->tachoOptions->toJson();
        // Only the keys given in the row are compared, because the point's options also hold
        // values the row does not mention.
        for (auto it = tacho.cbegin(); it != tacho.cend(); ++it)
            if (it.key() != "ignored")
                QCOMPARE(after.value(it.key()).toVariant(), it.value());
        QVERIFY(!after.contains("ignored"));
        // Accepted settings are saved within the same call, unlike channel ticks on a route point.
        // The flag is therefore clear, and the new time can be read back from the points file
        // straight away.
        QVERIFY(!p.f->session->dirty());
        const QJsonArray saved =
            QJsonDocument::fromJson(session_test::readFile(p.f->folder.filePath("p_points_model.json")))
                .array();
        QCOMPARE(saved.first().toObject().value("defaultRecordTime").toInt(), seconds);
    }

    // A failed save quotes the session's error and keeps the change and the dirty flag.
    void savePointSettingsFailure()
    {
        const QJsonObject a = device("w420", "2", {channel(0, "a")});
        const QString pa = newUuid();
        PointProject p({a}, {point(pa, "P", uuidOf(a), {0})});
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("point", uuidOf(a), pa));
        // A directory of the same name takes the place of the project file, so writing the file
        // fails on any platform and without depending on access rights.
        QVERIFY(QFile::remove(p.f->path));
        QVERIFY(QDir().mkpath(p.f->path));
        QVERIFY(!recorder->savePointSettings(30, {}));
        QVERIFY(!p.f->session->errorMessage().isEmpty());
        QCOMPARE(recorder->errorMessage(), QStringLiteral("Настройки точки изменены, но не сохранены: ") +
                                               p.f->session->errorMessage());
        // The new time stays in memory and the project stays dirty, so a later save can still
        // write it; the user does not have to enter it again.
        QCOMPARE(p.pointOf(pa)->defaultRecordTime, 30);
        QVERIFY(p.f->session->dirty());
    }

    // The point settings also wait for a connection attempt and the session's runner.
    void savePointSettingsWhileBusy_data()
    {
        QTest::addColumn<bool>("runner");
        QTest::newRow("connecting") << false;
        QTest::newRow("diagnostic runner") << true;
    }

    // The two rows block through different objects: one sets the controller's own connecting
    // state, the other the runner that belongs to the session. Both must lead to the same message
    // and leave the time at 10.
    void savePointSettingsWhileBusy()
    {
        QFETCH(bool, runner);
        const QJsonObject a = device("w420", "2", {channel(0, "a")});
        const QString pa = newUuid();
        PointProject p({a}, {point(pa, "P", uuidOf(a), {0})});
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("point", uuidOf(a), pa));
        if (runner)
            p.f->session->diagnosticRunner()->setTestRunning(true);
        else
            recorder->setTestState({.connecting = true});
        QVERIFY(!recorder->savePointSettings(5, {}));
        QCOMPARE(recorder->errorMessage(), QStringLiteral("Дождитесь завершения текущей операции."));
        QCOMPARE(p.pointOf(pa)->defaultRecordTime, 10);
        if (runner)
            p.f->session->diagnosticRunner()->setTestRunning(false);
    }

    void pointRecords()
    {
        const QJsonObject a = device("w420", "2", {channel(0, "a")});
        const QString pa = newUuid();
        PointProject p({a}, {point(pa, "P", uuidOf(a), {0})});
        RecorderController* recorder = p.recorder();
        // Asked before configureRoute(), while no point is current: the result is an empty list,
        // not an error.
        QCOMPARE(recorder->pointRecords(), QVariantList()); // no current point
        QVERIFY(recorder->configureRoute("point", uuidOf(a), pa));
        points_item* target = p.pointOf(pa);

        // Two at one time (the greater UUID first), one older, one newer.
        const QString low = "10000000-0000-0000-0000-000000000000";
        const QString high = "f0000000-0000-0000-0000-000000000000";
        const QString older = newUuid(), newer = newUuid();
        const QDir records(p.f->folder.filePath("records"));
        // The folder under records bears the point's UUID in braces. It holds moved.wav, the only
        // one of the four recordings that gets a file on disk.
        QVERIFY(records.mkpath(QUuid::fromString(pa).toString()));
        QVERIFY(session_test::writeFile(records.filePath(QUuid::fromString(pa).toString() + "/moved.wav"),
                                        "RIFF"));
        const auto add = [&](const QString& uuid, qint64 time, const QString& file, const QString& folder) {
            target->recordsModel->addItem(new kvrd::data::recordModels::records_item(
                QJsonObject{{"uuid", QUuid::fromString(uuid).toString()},
                            {"timestamp", time},
                            {"recordFileName", file},
                            {"recordPath", folder},
                            {"recordType", 1}, // a link: the stored folder is kept
                            {"playerTime", 12},
                            {"playerComment", "c"}}));
        };
        add(low, 1700000000, "low.wav", "/nonexistent");
        add(high, 1700000000, "high.wav", "/nonexistent");
        add(older, 1600000000, "moved.wav", "/nonexistent/elsewhere");
        add(newer, 1800000000, "relative.wav", "data");
        QCOMPARE(target->recordsModel->items().size(), 4);

        const QVariantList all = recorder->pointRecords();
        QCOMPARE(all.size(), 4);
        QStringList order;
        for (const QVariant& r : all)
            order.append(r.toMap().value("recordUuid").toString());
        // Newest first: 1800000000, then the two at 1700000000 with f0… ahead of 10…, then
        // 1600000000. Without the rule for equal times, their order would not be defined.
        QCOMPARE(order, (QStringList{newer, high, low, older}));

        const QVariantMap first = all.first().toMap();
        // Pins the number of fields in an entry, so a field added to or removed from the result
        // has to be changed here too.
        QCOMPARE(first.size(), 15);
        // Not found anywhere: the stored folder, relative to the project, stays.
        QCOMPARE(first.value("path"), QVariant(QDir(p.f->folder.path()).filePath("data/relative.wav")));
        QCOMPARE(first.value("available"), QVariant(false));
        QCOMPARE(first.value("pointUuid"), QVariant(pa));
        QCOMPARE(first.value("pointUUID"), QVariant(pa));
        QCOMPARE(first.value("duration"), QVariant(12));
        QCOMPARE(first.value("comment"), QVariant("c"));
        QVERIFY(!first.value("warning").isValid());

        // The stored folder does not exist, so the file is looked for by name in the point's own
        // folder under records; the path found there replaces the stored one and the entry counts
        // as available.
        const QVariantMap moved = all.last().toMap();
        QCOMPARE(moved.value("path"),
                 QVariant(records.filePath(QUuid::fromString(pa).toString() + "/moved.wav")));
        QCOMPARE(moved.value("available"), QVariant(true));

        // The argument limits the number of entries and is raised to at least 1, so 0 and -5 both
        // give one. A limit above the number of recordings, such as 20000, returns just the four
        // there are.
        QCOMPARE(recorder->pointRecords(0).size(), 1);
        QCOMPARE(recorder->pointRecords(-5).size(), 1);
        QCOMPARE(recorder->pointRecords(2).size(), 2);
        QCOMPARE(recorder->pointRecords(20000).size(), 4);
    }
};

QTEST_MAIN(RecorderControllerPointTest)
#include "tst_recorder_controller_point.moc"
