// A measuring point: its JSON read rules and key counts, the three states of
// its device reference, the channel and tacho queries, the copy, the release
// of what a second read replaces, and the deletion of its recordings, which
// removes only local files inside the point's own recording folder.
#include "points_test_support.h"
#include "records_test_support.h"

#include <kvrd/data/masterValue/master_value_model.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/records_signals_item.h>
#include <kvrd/data/signalModels/records_signals_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>

using kvrd::data::pointModels::points_item;
using kvrd::data::recordModels::records_item;
using kvrd::data::signalModels::devices_item;
using kvrd::data::signalModels::devices_signals_item;
using kvrd::data::signalModels::tacho_options;
using namespace points_test;

namespace {

// Text that does not parse gives a null document, whose object() is empty, so a typo in a literal
// shows up as a set of defaults and not as a parse error.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// The value of one member by name, for the read-rule table.
QVariant member(const points_item& point, const QString& name)
{
    // Built once, on the first call. Wrapping each field in a QVariant lets one table-driven test
    // compare strings, numbers, flags, uuids and lists.
    static const QHash<QString, std::function<QVariant(const points_item&)>> members = {
        {"label",
         [](const points_item& p) {
             return QVariant(p.label);
         }},
        {"uuid",
         [](const points_item& p) {
             return QVariant(p.uuid);
         }},
        {"RRDSize",
         [](const points_item& p) {
             return QVariant(p.RRDSize);
         }},
        {"defaultRecordTime",
         [](const points_item& p) {
             return QVariant(p.defaultRecordTime);
         }},
        {"recordDeliveryMode",
         [](const points_item& p) {
             return QVariant(p.recordDeliveryMode);
         }},
        {"syncUploadUrlSource",
         [](const points_item& p) {
             return QVariant(p.syncUploadUrlSource);
         }},
        {"daemonLaunchMode",
         [](const points_item& p) {
             return QVariant(p.daemonLaunchMode);
         }},
        {"daemonConfigSyncUrl",
         [](const points_item& p) {
             return QVariant(p.daemonConfigSyncUrl);
         }},
        {"daemonDebugUrlSource",
         [](const points_item& p) {
             return QVariant(p.daemonDebugUrlSource);
         }},
        {"daemonDebugEnabled",
         [](const points_item& p) {
             return QVariant(p.daemonDebugEnabled);
         }},
        {"channelsToWrite",
         [](const points_item& p) {
             // The field is a pointer, so the list behind it is wrapped; the comparison is then by
             // content and order, not by address.
             return QVariant::fromValue(*p.channelsToWrite);
         }},
    };
    // A name without an entry yields an empty std::function, and calling that throws
    // std::bad_function_call. A new field in the read-rule table therefore needs its reader here
    // first.
    return members.value(name)(point);
}

// Turns the returned pointers into indices of the device's signal list, in the order given. A
// channel that is not in that list becomes -1, so a foreign pointer fails the comparison. The
// point must have a device, as the reference is dereferenced unchecked.
QList<int> positionsOf(const points_item& point, const QList<devices_signals_item*>& channels)
{
    QList<int> positions;
    for (devices_signals_item* channel : channels)
        positions << int(point.deviceItem->signalsModel->items().indexOf(channel));
    return positions;
}

// A recording JSON in the given folder.
QJsonObject recordingJson(const QString& name, int type, const QString& folder)
{
    // In these tests type 0 stands for a recording kept in the point's folder and type 1 for a
    // link to files elsewhere. The uuid is new on each call, so two recordings never share one.
    return QJsonObject{{"recordFileName", name},   {"recordPath", folder},
                       {"recordType", type},       {"timestamp", 1700000000},
                       {"playerChannelsCount", 1}, {"uuid", QUuid::createUuid().toString()}};
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data. Each test builds its
// own project, so no devices or recordings carry over from one row or test to the next.
class tst_points_item : public QObject
{
    Q_OBJECT

private slots:
    void readRules_data();
    void readRules();
    void keyCounts_data();
    void keyCounts();
    void deviceReference();
    void channelQueries_data();
    void channelQueries();
    void negativePort();
    void tachoCompletion_data();
    void tachoCompletion();
    void copyConstructor();
    void secondParseReleasesWhatItReplaces();
    void masterValuesAndDescription();
    void deleteAllRecords();
};

void tst_points_item::readRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // Taken from the class and not spelled out, so these rows follow a changed default;
    // masterValuesAndDescription checks the form of the address itself.
    const QString sync = points_item::defaultSyncServerUrl();
    QTest::newRow("delivery from migrator")
        << QByteArray(R"({"daemonUseMigrator":true})") << "recordDeliveryMode" << QVariant("MIGRATOR_SHARED");
    QTest::newRow("delivery default") << QByteArray("{}") << "recordDeliveryMode" << QVariant("LOCAL");
    // The older flag counts only while recordDeliveryMode is absent. A present key wins even with
    // an unusable value: 5 is no string and gives an empty text, not MIGRATOR_SHARED.
    QTest::newRow("delivery wrong type") << QByteArray(R"({"recordDeliveryMode":5,"daemonUseMigrator":true})")
                                         << "recordDeliveryMode" << QVariant("");
    QTest::newRow("delivery kept") << QByteArray(R"({"recordDeliveryMode":"HTTP_UPLOAD"})")
                                   << "recordDeliveryMode" << QVariant("HTTP_UPLOAD");
    // Unlike the delivery mode, a wrong type here falls back to the named default and not to an
    // empty text.
    QTest::newRow("upload source wrong type")
        << QByteArray(R"({"syncUploadUrlSource":1})") << "syncUploadUrlSource" << QVariant("DAEMON_SYNC_URL");
    QTest::newRow("launch absent") << QByteArray("{}") << "daemonLaunchMode" << QVariant("LOCAL_PROJECT");
    // Absent and empty are different inputs: only a missing key gets LOCAL_PROJECT, while a stored
    // empty text stays empty.
    QTest::newRow("launch empty kept")
        << QByteArray(R"({"daemonLaunchMode":""})") << "daemonLaunchMode" << QVariant("");
    QTest::newRow("launch wrong type")
        << QByteArray(R"({"daemonLaunchMode":[]})") << "daemonLaunchMode" << QVariant("");
    QTest::newRow("sync url absent") << QByteArray("{}") << "daemonConfigSyncUrl" << QVariant(sync);
    QTest::newRow("sync url wrong type")
        << QByteArray(R"({"daemonConfigSyncUrl":true})") << "daemonConfigSyncUrl" << QVariant("");
    QTest::newRow("debug source absent")
        << QByteArray("{}") << "daemonDebugUrlSource" << QVariant("DAEMON_SYNC_URL");
    QTest::newRow("debug enabled wrong type")
        << QByteArray(R"({"daemonDebugEnabled":"yes"})") << "daemonDebugEnabled" << QVariant(false);
    // A number counts only if it is whole and fits an int. 12.5 and 3000000000, which is above
    // 2147483647, both give the default 100, while 12.0 reads as 12.
    QTest::newRow("RRDSize fraction") << QByteArray(R"({"RRDSize":12.5})") << "RRDSize" << QVariant(100);
    QTest::newRow("RRDSize beyond int")
        << QByteArray(R"({"RRDSize":3000000000})") << "RRDSize" << QVariant(100);
    QTest::newRow("RRDSize whole") << QByteArray(R"({"RRDSize":12.0})") << "RRDSize" << QVariant(12);
    // Digits in a string are not converted, so "20" gives the default of 10.
    QTest::newRow("record time text")
        << QByteArray(R"({"defaultRecordTime":"20"})") << "defaultRecordTime" << QVariant(10);
    // An unusable element becomes 0 and is not dropped, so the list keeps its length: 2.5 and "x"
    // turn into the last two zeros.
    QTest::newRow("channels mixed") << QByteArray(R"({"channelsToWrite":[0,2,2.5,"x"]})") << "channelsToWrite"
                                    << QVariant::fromValue(QList<int>{0, 2, 0, 0});
    QTest::newRow("channels object") << QByteArray(R"({"channelsToWrite":{}})") << "channelsToWrite"
                                     << QVariant::fromValue(QList<int>{});
    // Reading neither sorts nor removes repeats. That happens later, in the channel queries, so
    // getOptions can write back the list as it was stored.
    QTest::newRow("channels order and repeats")
        << QByteArray(R"({"channelsToWrite":[5,1,5]})") << "channelsToWrite"
        << QVariant::fromValue(QList<int>{5, 1, 5});
    // An unreadable uuid gives the null uuid; no new one is made up in its place.
    QTest::newRow("uuid no uuid") << QByteArray(R"({"uuid":"pump"})") << "uuid" << QVariant(QUuid());
    // Upper case and missing braces are accepted on reading. The comparison is between QUuid
    // values, so the spelling plays no part.
    QTest::newRow("uuid without braces")
        << QByteArray(R"({"uuid":"3B0C9D2E-1F4A-4C5B-8D6E-7F8091A2B3C4"})") << "uuid"
        << QVariant(QUuid::fromString(u"{3b0c9d2e-1f4a-4c5b-8d6e-7f8091a2b3c4}"));
    QTest::newRow("label wrong type") << QByteArray(R"({"label":7})") << "label" << QVariant("");
}

void tst_points_item::readRules()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    // Declared before the point, so it is destroyed after it: the point refers to the project's
    // devices and storage for its whole life.
    project p;
    const points_item point(p.path(), QJsonDocument::fromJson(json).object(), &p.devices, p.storage());
    QCOMPARE(member(point, field), expected);
}

void tst_points_item::keyCounts_data()
{
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("keys");
    QTest::addColumn<bool>("selected");
    // The difference between 25 and 26 keys is deviceUuid, which is written only for a selection
    // that resolves to a device.
    QTest::newRow("no device") << false << false << 25 << false;
    QTest::newRow("device of the model") << true << true << 26 << true;
    // The flag is read as true, but the uuid matches no device of the model, so the point is
    // written back as not selected and without the uuid.
    QTest::newRow("device unknown") << true << false << 25 << false;
}

void tst_points_item::keyCounts()
{
    QFETCH(bool, select);
    QFETCH(bool, known);
    QFETCH(int, keys);
    QFETCH(bool, selected);
    project p;
    // Added in every row, so that the unknown uuid is looked up in a model that does hold a device
    // and not in an empty one.
    devices_item* device = addDevice(p.devices, {0, 1});
    QJsonObject json{{"label", "P"}, {"isDeviceSelected", select}};
    if (select)
        json.insert("deviceUuid", known ? device->uuid.toString() : QUuid::createUuid().toString());
    const points_item point(p.path(), json, &p.devices, p.storage());
    const QJsonObject written = point.getOptions();
    // An exact total, so a key added to or dropped from getOptions fails here until the table is
    // adapted.
    QCOMPARE(written.size(), keys);
    QCOMPARE(written.value("isDeviceSelected").toBool(), selected);
    QCOMPARE(written.contains("deviceUuid"), selected);
    if (selected)
        QCOMPARE(written.value("deviceUuid").toString(), device->uuid.toString());
    // The braced lower-case form.
    QCOMPARE(written.value("uuid").toString(), point.uuid.toString(QUuid::WithBraces).toLower());
}

// The steps build on one another: the same point goes from its own empty device to one of the
// model, then to null, and back to an own one. Moving a step changes what the later checks start
// from.
void tst_points_item::deviceReference()
{
    project p;
    devices_item* device = addDevice(p.devices, {0});

    // No device chosen yet: an empty device of the point's own.
    points_item fresh(p.path(), &p.devices, p.storage());
    // The own device is a real object with an empty signal list, so code can use the reference of
    // a new point without a null check.
    QVERIFY(fresh.deviceItem);
    QVERIFY(!p.devices.items().contains(fresh.deviceItem));
    QVERIFY(fresh.deviceItem->signalsModel->items().isEmpty());
    QVERIFY(!fresh.getIsDeviceSelected());
    QVERIFY(!fresh.uuid.isNull());

    // A device of the model takes the own device's place, which is released;
    // the flag alone is not a selection.
    QPointer<devices_item> own = fresh.deviceItem;
    // The own device is deleted within this call, as the QPointer is null right after it with no
    // event loop run. A pointer to it taken earlier must not be used afterwards.
    fresh.setDeviceItem(device);
    QVERIFY(own.isNull());
    QVERIFY(!fresh.getIsDeviceSelected());
    fresh.isDeviceSelected = true;
    // A selection needs both the flag and a reference. Before this the reference was there and the
    // flag was missing; next the flag stays true and the reference goes.
    QVERIFY(fresh.getIsDeviceSelected());

    // Lost: null and never selected, whatever the flag says.
    fresh.setDeviceItem(nullptr);
    QVERIFY(!fresh.getIsDeviceSelected());
    QVERIFY(!fresh.getOptions().contains("deviceUuid"));

    // Dying never takes the model's device with it.
    {
        // The inner scope ends this point's life before the device is looked at again, so the
        // checks after it see what the destructor left behind.
        points_item chosen(p.path(), pointJson("C", QUuid::createUuid(), device), &p.devices, p.storage());
        QCOMPARE(chosen.deviceItem, device);
        QVERIFY(chosen.getIsDeviceSelected());
    }
    QCOMPARE(p.devices.items().size(), 1);
    QCOMPARE(device->alias, QStringLiteral("Stand"));

    // Back to an empty device of its own, flag untouched.
    fresh.useOwnEmptyDevice();
    // Called while the reference is null and the flag still true from above. Only the reference is
    // replaced; whoever wants the point deselected has to clear the flag too.
    QVERIFY(fresh.deviceItem && fresh.deviceItem != device);
    QVERIFY(fresh.isDeviceSelected);
}

void tst_points_item::channelQueries_data()
{
    // ports holds the port number of each device channel, and its index is the channel's position.
    // channels and positions are such indices, and inputs is the input count, where 0 means no
    // limit.
    QTest::addColumn<QList<int>>("ports");
    QTest::addColumn<QList<int>>("channels");
    QTest::addColumn<int>("inputs");
    QTest::addColumn<QList<int>>("positions");

    // Port and position are equal here, so rows using this list cannot tell the two apart. The
    // reversed row can: with 5 inputs, position 0 has port 7 and drops out, while position 3 has
    // port 4 and stays.
    const QList<int> eight{0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("no limit, device order") << eight << QList<int>{6, 1, 3} << 0 << QList<int>{1, 3, 6};
    // Ports count from 0, so 4 inputs cover ports 0 to 3: 1 and 3 stay, 6 goes.
    QTest::newRow("four inputs") << eight << QList<int>{6, 1, 3} << 4 << QList<int>{1, 3};
    QTest::newRow("repeats once") << eight << QList<int>{2, 2, 2} << 0 << QList<int>{2};
    // Positions 12 and -1 name no channel of the eight. They are passed over without spoiling the
    // valid entry 1.
    QTest::newRow("beyond the device") << eight << QList<int>{1, 12, -1} << 0 << QList<int>{1};
    // Ports, not positions, meet the input count.
    QTest::newRow("ports reversed") << QList<int>{7, 6, 5, 4} << QList<int>{0, 3} << 5 << QList<int>{3};
    // An empty list means no channels; it is not read as all of them.
    QTest::newRow("nothing recorded") << eight << QList<int>{} << 0 << QList<int>{};
}

void tst_points_item::channelQueries()
{
    QFETCH(QList<int>, ports);
    QFETCH(QList<int>, channels);
    QFETCH(int, inputs);
    QFETCH(QList<int>, positions);
    project p;
    devices_item* device = addDevice(p.devices, ports);
    points_item point(p.path(), pointJson("P", QUuid::createUuid(), device, channels), &p.devices,
                      p.storage());
    QCOMPARE(positionsOf(point, point.getSignalsByCountAI(inputs)), positions);

    // The recording model holds the same channels, with their port, unit and name.
    std::unique_ptr<kvrd::data::signalModels::records_signals_model> model(
        point.getRecorderSignalsModel(inputs));
    // The caller owns the returned model, hence the unique_ptr around it.
    QCOMPARE(model->count(), positions.size());
    for (qsizetype i = 0; i < positions.size(); ++i) {
        // The expected positions lead back to the device channel, so the row order of the
        // recording model is checked along with its values.
        const auto* source = device->signalsModel->items().at(positions.at(i));
        QCOMPARE(model->items().at(i)->portNumber, source->portNumber);
        QCOMPARE(model->items().at(i)->name, source->name);
        QCOMPARE(model->items().at(i)->units, source->units);
        QCOMPARE(model->items().at(i)->scaleFactor, 1.0);
    }

    // Without a selected device: nothing for the queries that look at the selection.
    point.isDeviceSelected = false;
    // The reference still points to the device here; clearing the flag alone empties the result.
    QVERIFY(point.getSignalsByCountAI(inputs).isEmpty());
}

// Position 2 has port -1. It passes the input limit, since -1 is below 4, so getSignalsByCountAI
// returns it, but the recording model leaves it out and holds port 1 alone.
void tst_points_item::negativePort()
{
    project p;
    devices_item* device = addDevice(p.devices, {0, 1, -1});
    points_item point(p.path(), pointJson("P", QUuid::createUuid(), device, {1, 2}), &p.devices, p.storage());
    QCOMPARE(positionsOf(point, point.getSignalsByCountAI(4)), (QList<int>{1, 2}));
    std::unique_ptr<kvrd::data::signalModels::records_signals_model> model(point.getRecorderSignalsModel(4));
    QCOMPARE(model->count(), 1);
    QCOMPARE(model->items().first()->portNumber, 1);

    // The recording model does not look at the flag, only at the reference.
    point.isDeviceSelected = false;
    // With no input limit the negative port is still left out, so the count stays 1. The reset
    // also frees the model from the previous call.
    model.reset(point.getRecorderSignalsModel(0));
    QCOMPARE(model->count(), 1);
    point.setDeviceItem(nullptr);
    model.reset(point.getRecorderSignalsModel(0));
    // A null reference gives an empty model and not a null pointer, so callers can read the count
    // directly.
    QCOMPARE(model->count(), 0);
}

// Every row stores tachoChannel 3. State 0 takes the tacho from a signal, 1 is manual and 2 comes
// from the info; only state 0 with the tacho enabled is completed.
void tst_points_item::tachoCompletion_data()
{
    QTest::addColumn<QList<int>>("channels");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("inputs");
    QTest::addColumn<bool>("completedEnabled");
    QTest::addColumn<int>("completedChannel");
    QTest::addColumn<QString>("completedName");

    QTest::newRow("tacho not recorded") << QList<int>{1, 2} << 0 << true << 0 << false << 3 << "";
    // Completion changes the channel from a device position to an index among the recorded
    // channels: 3 is the second entry of {1, 3}, so it becomes 1, and the name is filled in.
    QTest::newRow("position among the recorded") << QList<int>{1, 3} << 0 << true << 0 << true << 1 << "ch3";
    // Three inputs cover ports 0 to 2, so port 3 is not recorded. The tacho is then switched off,
    // and the channel number keeps its device meaning.
    QTest::newRow("beyond the inputs") << QList<int>{1, 3} << 0 << true << 3 << false << 3 << "";
    QTest::newRow("manual untouched") << QList<int>{1} << 1 << true << 0 << true << 3 << "";
    QTest::newRow("from info untouched") << QList<int>{} << 2 << true << 0 << true << 3 << "";
    QTest::newRow("disabled untouched") << QList<int>{1} << 0 << false << 0 << false << 3 << "";
}

void tst_points_item::tachoCompletion()
{
    QFETCH(QList<int>, channels);
    QFETCH(int, state);
    QFETCH(bool, enabled);
    QFETCH(int, inputs);
    QFETCH(bool, completedEnabled);
    QFETCH(int, completedChannel);
    QFETCH(QString, completedName);
    project p;
    devices_item* device = addDevice(p.devices, {0, 1, 2, 3});
    QJsonObject json = pointJson("P", QUuid::createUuid(), device, channels);
    // maxTacho takes no part in the completion; it shows that the remaining options are carried
    // over.
    json.insert("tachoOptions", QJsonObject{{"isTachoEnabled", enabled},
                                            {"tachoState", state},
                                            {"tachoChannel", 3},
                                            {"maxTacho", 250.0}});
    points_item point(p.path(), json, &p.devices, p.storage());
    // Taken before the call, to prove that the completion works on a separate object and leaves
    // the stored options alone.
    const QJsonObject before = point.tachoOptions->toJson();

    // The result comes back through the pointer argument and belongs to the caller, so it goes
    // straight into a unique_ptr before a failing check can return.
    tacho_options* raw = nullptr;
    point.getCompletedTachoOptions(inputs, &raw);
    std::unique_ptr<tacho_options> completed(raw);
    QVERIFY(completed && completed.get() != point.tachoOptions);
    QCOMPARE(completed->isTachoEnabled, completedEnabled);
    QCOMPARE(completed->tachoChannel, completedChannel);
    QCOMPARE(completed->tachoChannelName, completedName);
    QCOMPARE(completed->maxTacho, 250.0);
    QCOMPARE(point.tachoOptions->toJson(), before);

    // The tacho channel query is null whenever the source is not a signal.
    QCOMPARE(point.getTachoSignalByCountAI(0) != nullptr, state == 0 && channels.contains(3));
}

void tst_points_item::copyConstructor()
{
    project p;
    // The channel list {2, 0} used below is out of device order, so a copy that sorted it would
    // differ from the source.
    devices_item* device = addDevice(p.devices, {0, 1, 2});
    QJsonObject json = pointJson("Bearing", QUuid::createUuid(), device, {2, 0});
    json.insert("masterValueModel", QJsonArray{QJsonObject{{"key", "rms"}, {"address", QJsonArray{"rms"}}}});
    json.insert("comment", "north side");
    json.insert("tachoOptions", QJsonObject{{"isTachoEnabled", true}, {"tachoState", 1}});
    points_item source(p.path(), json, &p.devices, p.storage());
    // The recording passed in dies at the end of this statement, so the test relies on the model
    // not holding on to that pointer.
    source.recordsModel->addItem(
        std::make_unique<records_item>(recordingJson("a.wav", 1, QStringLiteral("/elsewhere/"))).get());

    const points_item copy(&source, &p.devices, p.storage());
    // A copy stands for the same point, so it keeps the uuid and does not get a new one.
    QCOMPARE(copy.uuid, source.uuid);
    QCOMPARE(copy.getOptions(), source.getOptions());
    QCOMPARE(copy.path, source.path);
    // Equal content has to sit in separate objects; with a shared one, a change to the copy would
    // reach the source.
    QVERIFY(copy.masterValueModel != source.masterValueModel);
    QVERIFY(copy.tachoOptions != source.tachoOptions);
    QVERIFY(copy.channelsToWrite != source.channelsToWrite);
    QCOMPARE(copy.recordsModel->rowCount(), 1);

    // Another device model: the same object but for the device reference.
    kvrd::data::signalModels::devices_model other;
    // The device is looked up in the model passed in and not taken over from the source. This one
    // is empty, so the reference is lost.
    const points_item elsewhere(&source, &other, p.storage());
    QJsonObject expected = source.getOptions();
    expected.remove("deviceUuid");
    expected.insert("isDeviceSelected", false);
    QCOMPARE(elsewhere.getOptions(), expected);
    // Lost means null here, not an own empty device as in a new point.
    QVERIFY(!elsewhere.deviceItem);
}

void tst_points_item::secondParseReleasesWhatItReplaces()
{
    project p;
    // No device is given, so the point starts with one of its own, which the second read must
    // leave in place.
    points_item point(p.path(), pointJson("A", QUuid::createUuid()), &p.devices, p.storage());
    QPointer<kvrd::data::masterValue::master_value_model> values = point.masterValueModel;
    QPointer<kvrd::data::recordModels::records_model> records = point.recordsModel;
    QPointer<devices_item> own = point.deviceItem;

    // The JSON again names no device, but it has another label and another channel list, so the
    // replaced values can be told from the first ones.
    QJsonObject again = pointJson("B", QUuid::createUuid(), nullptr, {4});
    point.parseJson(&again);
    QVERIFY(values.isNull());
    // The records model is released deferred: a caller in its signal finishes.
    QVERIFY(!records.isNull());
    // Runs the pending deletions. Before this the old records model still exists, after it the
    // QPointer is null; the master values were already gone without it.
    flushDeferred();
    QVERIFY(records.isNull());
    QCOMPARE(point.label, QStringLiteral("B"));
    QCOMPARE(*point.channelsToWrite, QList<int>{4});
    // Without a selected device the reference is left as it was.
    QCOMPARE(point.deviceItem, own.data());
}

void tst_points_item::masterValuesAndDescription()
{
    project p;
    points_item point(p.path(), &p.devices, p.storage());
    point.label = QStringLiteral("Fan");
    point.setChannelsToWrite({3, 1, 3});
    // The number is the length of the list, not of its distinct channels: {3, 1, 3} counts as 3.
    // The 10 seconds are the default record time.
    QCOMPARE(point.getRecorderDescription(), QStringLiteral("Fan (3 pcs, 10 secs)"));

    kvrd::data::masterValue::master_value_model given(
        QJsonArray{QJsonObject{{"key", "peak"}, {"address", QJsonArray{"peak", 0}}}});
    // The given model lives on the stack and stays with the caller, so the point must take its
    // content and not its address.
    point.replaceMasterValueModel(&given);
    QVERIFY(point.masterValueModel != &given);
    QCOMPARE(point.masterValueModel->modelToJson(), given.modelToJson());
    // Its own model: the content stays.
    point.replaceMasterValueModel(point.masterValueModel);
    // Guards the order of clearing and reading: if the target were emptied first, passing the
    // point's own model would lose the content.
    QCOMPARE(point.masterValueModel->modelToJson(), given.modelToJson());

    // The five point-runtime defaults, present keys kept whatever they hold.
    const QJsonObject normal =
        points_item::normalizedDaemonOptions(parse(R"({"daemonDebugCustomUrl":7,"x":1})"));
    // Of the two keys given, one is among the five defaults and x is not. The four missing ones
    // are added and x is kept, which makes 5 + 1 = 6.
    QCOMPARE(normal.size(), 6);
    QCOMPARE(normal.value("daemonDebugCustomUrl").toInt(), 7);
    QCOMPARE(normal.value("daemonConfigSyncUrl").toString(), points_item::defaultSyncServerUrl());
    QVERIFY(points_item::defaultSyncServerUrl().startsWith(QStringLiteral("http://127.0.0.1")));
    QVERIFY(points_item::defaultSyncServerUrl().endsWith(QStringLiteral("/api/sync")));
}

// Four recordings cover the cases: a plain local one, a link, a stored name with a parent step,
// and a symbolic link. The files are laid out first, so that each one left in place afterwards was
// really there.
void tst_points_item::deleteAllRecords()
{
    project p;
    points_item point(p.path(), &p.devices, p.storage());
    // The folder is named after the braced uuid. The path is joined without a separator, so the
    // project path has to end in a slash.
    const QString folder = p.path() + QStringLiteral("records/") + point.uuid.toString();
    QVERIFY(QDir().mkpath(folder));
    QTemporaryDir outside;

    // Returns the result of the write, so a failed setup stops the test at once and cannot pass as
    // a deleted file later.
    const auto write = [](const QString& path) {
        return records_test::writeFile(path, "data");
    };
    // A local recording of the point's folder, with its sidecar.
    QVERIFY(write(folder + "/own.wav") && write(folder + "/own.wav.info"));
    // A link: its files are elsewhere and stay.
    QVERIFY(write(outside.path() + "/linked.wav") && write(outside.path() + "/linked.wav.info"));
    // A stored name that climbs out of the folder.
    QVERIFY(write(p.path() + "records/victim") && write(p.path() + "records/victim.info"));
    // A symbolic link in the folder that points outside.
    QVERIFY(write(outside.path() + "/target.wav"));
    // The first argument is the existing target and the second the name of the link to create.
    QVERIFY(QFile::link(outside.path() + "/target.wav", folder + "/sneaky.wav"));

    // Joined to the folder, "../victim" leads to records/victim, one level above the point's own
    // folder, although the stored folder itself is the right one.
    for (const QJsonObject& json :
         {recordingJson("own.wav", 0, folder + "/"), recordingJson("linked.wav", 1, outside.path() + "/"),
          recordingJson("../victim", 0, folder + "/"), recordingJson("sneaky.wav", 0, folder + "/")})
        point.recordsModel->addItem(std::make_unique<records_item>(json).get());
    // Confirms that all four were accepted, including the odd names; otherwise the empty model at
    // the end would prove little.
    QCOMPARE(point.recordsModel->rowCount(), 4);

    // Has to exist before the deletion, as it can only count messages logged during its lifetime.
    storage_test::log_capture log;
    point.deleteAllRecords();

    QVERIFY(!QFile::exists(folder + "/own.wav"));
    QVERIFY(!QFile::exists(folder + "/own.wav.info"));
    QVERIFY(QFile::exists(outside.path() + "/linked.wav"));
    QVERIFY(QFile::exists(outside.path() + "/linked.wav.info"));
    QVERIFY(QFile::exists(p.path() + "records/victim"));
    QVERIFY(QFile::exists(p.path() + "records/victim.info"));
    QVERIFY(QFile::exists(outside.path() + "/target.wav"));
    // Looks at the link itself. QFile::exists would follow it and report on the target, which is
    // checked separately above.
    QVERIFY(QFileInfo(folder + "/sneaky.wav").isSymLink());
    // The brackets are escaped because the text is used as a pattern. The count is exact, so an
    // additional warning from this call fails the test as well.
    QCOMPARE(log.matching(QtWarningMsg, QStringLiteral("\\[points_item\\] deleteAllRecords")).size(), 3);

    // Every row goes, links included, in the database too.
    QCOMPARE(point.recordsModel->rowCount(), 0);
    // Read back from the storage by the point's uuid, as an empty model alone would not show that
    // the stored rows are gone.
    QVERIFY(p.storage()->loadRecords(point.uuid.toString()).isEmpty());
}

// Supplies the main function that runs the slots. The moc include after it must stay, because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_points_item)
#include "tst_points_item.moc"
