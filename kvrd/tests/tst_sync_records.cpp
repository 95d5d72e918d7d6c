// The sync records whose sides are JSON objects (a device, the object tree,
// the project options) and the comparison they share, on real projects.
#include "sync_test_support.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/sync/r_base.h>
#include <kvrd/data/sync/r_device.h>
#include <kvrd/data/sync/r_file.h>
#include <kvrd/data/sync/r_object_structure.h>
#include <kvrd/data/sync/r_project_options.h>

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace kvrd::data::sync;
using kvrd::data::project;
using kvrd::data::signalModels::devices_item;
using storage_test::log_capture;
using sync_test::loaded_project;

namespace {

// A record whose two sides are fixed bytes.
class bytes_record : public r_base
{
public:
    // The state is taken as given, with no comparison, so a test can start from any state. Both
    // data hooks below do nothing, which leaves compareValues() as the one call that moves the
    // state.
    bytes_record(syncState initial, const QByteArray& local, const QByteArray& remote)
        : r_base(initial), local(local), remote(remote)
    {
    }
    void setRemoteData(const QJsonValue&) override {}
    QByteArray localData() const override { return local; }
    QByteArray remoteData() const override { return remote; }
    void saveToLocal() override {}

    // Both sides are copies held by value. In the constructor's initialiser list the name outside
    // the parentheses is this member and the one inside is the parameter.
    QByteArray local;
    QByteArray remote;
};

// Wraps a device the way setRemoteData() and the remote constructor of r_device expect it. The
// "missing" row of deviceRemoteMerged() uses another key to stand for an element without a device.
QJsonObject deviceElement(const QJsonObject& device)
{
    return QJsonObject{{"device_options_json", device}};
}

// The tree sits two levels deep, under the outer key and then "items". The remote constructor of
// r_object_structure takes the inner object alone, so this wrapper is for setRemoteData().
QJsonObject structureElement(const QJsonArray& items)
{
    return QJsonObject{{"object_structure_json", QJsonObject{{"items", items}}}};
}

// Takes any JSON value, not just an object, so that optionsInvalid_data() can put an array where
// the options belong.
QJsonObject optionsElement(const QJsonValue& options)
{
    return QJsonObject{{"project_options_json", options}};
}

// The object's JSON text with its keys written in descending order, parsed back.
QJsonObject parsedFromReversedText(const QJsonObject& object)
{
    // keys() returns the names in ascending order, so reversing them gives descending order. Only
    // the top level is reordered; nested objects are written as Qt serialises them.
    QStringList keys = object.keys();
    std::reverse(keys.begin(), keys.end());
    QByteArray text = "{";
    for (const QString& key : keys) {
        // A length above 1 means a member already follows the opening brace. {"a":1,"b":2} becomes
        // {"b":2,"a":1}, with one comma and none at either end.
        if (text.size() > 1)
            text += ',';
        // A one-element array serialises any value; its brackets are dropped.
        const QByteArray value = QJsonDocument(QJsonArray{object.value(key)}).toJson(QJsonDocument::Compact);
        // The value 5 is serialised as [5], three bytes, and mid(1, 1) leaves 5. Keys are written
        // without escaping, so they must hold no quotes or backslashes.
        text += '"' + key.toUtf8() + "\":" + value.mid(1, value.size() - 2);
    }
    text += '}';
    // Text that fails to parse would give an empty object here, and the row that expects BOTH
    // would then fail instead of passing unnoticed.
    return QJsonDocument::fromJson(text).object();
}

// A report with this exact content counts as no report at all in the options comparison. Another
// schemaVersion or a filled name makes it a real difference, as the rows of optionsCompare_data()
// show.
const QJsonObject defaultReport{
    {"reporting",
     QJsonObject{{"schemaVersion", 1}, {"expertFullName", ""}, {"measurementSpecialistFullName", ""}}}};

// The four options of project_test::props() other than the report.
QJsonObject baseOptions()
{
    // These values must match those of a freshly loaded project, because optionsCompare() checks
    // the record's local JSON against them. Callers add "reportOptions" as the fifth key where
    // they need it.
    return QJsonObject{{"projectTitle", "Pump station"},
                       {"autoStartRecorder", true},
                       {"expendTreeOnStart", false},
                       {"vacuumOnStart", false}};
}

// The object is taken by value, so the caller's copy stays as it was and calls can be nested. An
// existing key is overwritten, not duplicated.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

// Valid options of the server that differ from the project's in the title only.
QJsonObject serverOptions()
{
    // The logo is the report that a loaded project already has, which leaves the title as the sole
    // difference.
    return with(with(baseOptions(), "projectTitle", "Server"), "reportOptions",
                QJsonObject{{"logo", "a.png"}});
}

// Works on a copy like with(); a key that is not there leaves the object unchanged.
QJsonObject without(QJsonObject object, const QString& key)
{
    object.remove(key);
    return object;
}

// One node without children. It refers to no point or device, so it can be loaded into any test
// project and still differs from that project's own tree.
const QJsonArray otherTree{QJsonObject{{"name", "Workshop"}, {"nodeType", 0}, {"items", QJsonArray{}}}};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data". Tests that
// need a project load a new one in their own body, so whatever one row saves, renames or removes
// cannot reach the next.
class tst_sync_records : public QObject
{
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
    void metaSurface();
    void logLines();

    void deviceRemoteMerged_data();
    void deviceRemoteMerged();
    void deviceRemoteSaved();
    void deviceNotEqualSaved_data();
    void deviceNotEqualSaved();
    void remoteRecordKeepsState();

    void structureMerged_data();
    void structureMerged();
    void structureSaved_data();
    void structureSaved();

    void optionsCompare_data();
    void optionsCompare();
    void optionsInvalid_data();
    void optionsInvalid();
    void optionsSaved_data();
    void optionsSaved();
    void optionsRemoteRecord();
    void clearAndRefreshKeepState();
};

void tst_sync_records::compare_data()
{
    // States travel through the table as int and are cast back to syncState in the test body. In
    // each row the initial state differs from the expected one, so a comparison that left the
    // state alone would fail.
    QTest::addColumn<int>("initial");
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<QByteArray>("remote");
    QTest::addColumn<int>("expected");
    // A null QByteArray and an empty one count as equal, so two sides without data end in BOTH.
    QTest::newRow("two empty sides") << int(LOCAL) << QByteArray() << QByteArray("") << int(BOTH);
    QTest::newRow("equal bytes") << int(NOT_EQ) << QByteArray("{\"a\":1}") << QByteArray("{\"a\":1}")
                                 << int(BOTH);
    QTest::newRow("one byte differs")
        << int(BOTH) << QByteArray("{\"a\":1}") << QByteArray("{\"a\":2}") << int(NOT_EQ);
    // The remote side has length 1 although its content is a zero byte. A comparison that stopped
    // at the terminator would take the two sides for equal.
    QTest::newRow("empty against a zero byte")
        << int(LOCAL) << QByteArray() << QByteArray(1, '\0') << int(NOT_EQ);
    // compareValues() itself does move a record out of REMOTE. It is setRemoteData() that leaves
    // such a record's state alone, see remoteRecordKeepsState().
    QTest::newRow("from REMOTE") << int(REMOTE) << QByteArray("x") << QByteArray("x") << int(BOTH);
}

void tst_sync_records::compare()
{
    QFETCH(int, initial);
    QFETCH(QByteArray, local);
    QFETCH(QByteArray, remote);
    QFETCH(int, expected);
    bytes_record record(syncState(initial), local, remote);
    QCOMPARE(record.state, syncState(initial));
    // The spy is attached after construction, so it counts the signals of compareValues() alone.
    QSignalSpy changed(&record, &r_base::changed);
    record.compareValues();
    QCOMPARE(record.state, syncState(expected));
    QCOMPARE(changed.count(), 1);
    // Views rely on a signal for every comparison, also when nothing changed.
    record.compareValues();
    QCOMPARE(record.state, syncState(expected));
    QCOMPARE(changed.count(), 2);
}

void tst_sync_records::metaSurface()
{
    const QMetaObject& base = r_base::staticMetaObject;
    QCOMPARE(base.superClass(), &QObject::staticMetaObject);
    // methodCount() includes inherited methods and methodOffset() is the index of the first own
    // one, so the difference is the number declared by r_base itself. Adding a slot or an
    // invokable method there breaks this check.
    QCOMPARE(base.methodCount() - base.methodOffset(), 1);
    QCOMPARE(base.method(base.methodOffset()).methodSignature(), QByteArray("changed()"));
    QCOMPARE(base.method(base.methodOffset()).methodType(), QMetaMethod::Signal);
    // Count equal to offset means that the class declares no property of its own.
    QCOMPARE(base.propertyCount(), base.propertyOffset());

    // The names are written out in full with their namespaces. A kind without its own Q_OBJECT
    // would share the meta object of r_base and fail on the class name.
    const QList<std::pair<const QMetaObject*, const char*>> kinds{
        {&r_device::staticMetaObject, "kvrd::data::sync::r_device"},
        {&r_object_structure::staticMetaObject, "kvrd::data::sync::r_object_structure"},
        {&r_project_options::staticMetaObject, "kvrd::data::sync::r_project_options"},
        {&r_file::staticMetaObject, "kvrd::data::sync::r_file"}};
    for (const auto& [meta, name] : kinds) {
        QCOMPARE(meta->className(), name);
        // The kinds derive from r_base directly and add no signals, so a view can connect to
        // r_base::changed for any of them.
        QCOMPARE(meta->superClass(), &base);
        QCOMPARE(meta->methodCount(), meta->methodOffset());
        QCOMPARE(meta->propertyCount(), meta->propertyOffset());
        QCOMPARE(meta->enumeratorCount(), meta->enumeratorOffset());
    }
}

void tst_sync_records::logLines()
{
    loaded_project p;
    devices_item* device = p->devicesModel->getItemByIndex(0);
    // Capture starts after the project is loaded. Messages from loading would otherwise be counted
    // in the exact total below.
    log_capture log;
    {
        // The records live in an inner block so that their destructors run, and write the
        // "deleted" lines, before the log is checked.
        r_device local(p.get(), device);
        // The alias contains %1 on purpose. If the message were built by chained QString::arg()
        // calls, an alias inserted first would have its %1 replaced by the next argument.
        r_device remote(p.get(), deviceElement(QJsonObject{{"alias", "Field 100%1"}}));
        r_object_structure structure(p.get());
        r_project_options options(p.get());
        // These two remote constructors get the bare inner object, while r_device above gets the
        // wrapped element. An empty object is accepted without a warning, as the last check of
        // this test confirms.
        r_object_structure remoteStructure(p.get(), QJsonObject{});
        r_project_options remoteOptions(p.get(), QJsonObject{});
        r_file file(p.get(), p.folder() + "scripts/",
                    QJsonObject{{"file_name", "libs/a.js"}, {"location", "scripts"}, {"file_content", ""}});
    }
    // Tags and texts are matched literally, including the spelling of "r_object_stucture" and the
    // empty alias of the side a device record does not have. Each of these lines must occur
    // exactly once.
    const QList<std::pair<QString, QString>> lines{
        {"r_device", "local created [ Stand ]"},
        {"r_device", "remote created [ Field 100%1 ]"},
        {"r_device", "deleted [ remote alias: , local alias: Stand ]"},
        {"r_device", "deleted [ remote alias: Field 100%1, local alias:  ]"},
        {"r_object_stucture", "local created"},
        {"r_object_stucture", "remote created"},
        {"r_project_options", "local created"},
        {"r_project_options", "remote created"},
        {"r_file", "remote created [ libs/a.js | scripts ]"},
        {"r_file", "deleted [ libs/a.js ]"}};
    for (const auto& [tag, text] : lines)
        QCOMPARE(log.matching(QtDebugMsg, sync_test::debugLine(tag, text)).size(), 1);
    // Both structure records, and likewise both options records, write the same text on deletion,
    // so these lines are counted apart from the list.
    QCOMPARE(log.matching(QtDebugMsg, sync_test::debugLine("r_object_stucture", "deleted")).size(), 2);
    QCOMPARE(log.matching(QtDebugMsg, sync_test::debugLine("r_project_options", "deleted")).size(), 2);
    // Seven records write one line on creation and one on deletion: the 10 listed lines plus 2 and
    // 2 make 14. Any extra debug line from a record fails here.
    QCOMPARE(log.all(QtDebugMsg).size(), lines.size() + 4);
    QVERIFY(log.all(QtWarningMsg).isEmpty());
}

void tst_sync_records::deviceRemoteMerged_data()
{
    // The column names a change instead of holding JSON, because the remote side is derived from
    // the device of the project that the test body loads.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("expected");
    QTest::newRow("same device") << "none" << int(BOTH);
    QTest::newRow("same device, keys in another order") << "reversed" << int(BOTH);
    QTest::newRow("alias renamed") << "alias" << int(NOT_EQ);
    QTest::newRow("channel gain") << "gain" << int(NOT_EQ);
    // The JSON type counts as well as the digits: a number against a string with the same digits
    // is a difference.
    QTest::newRow("rate as text") << "rate text" << int(NOT_EQ);
    // An element without a device does not leave the record in LOCAL. It is compared as a remote
    // side that has no match.
    QTest::newRow("no device object") << "missing" << int(NOT_EQ);
}

void tst_sync_records::deviceRemoteMerged()
{
    QFETCH(QString, change);
    QFETCH(int, expected);
    loaded_project p;
    devices_item* device = p->devicesModel->getItemByIndex(0);
    r_device record(p.get(), device);
    QCOMPARE(record.state, LOCAL);
    QCOMPARE(record.uuid, device->uuid.toString());
    QCOMPARE(record.localJson, device->itemToJson());
    QVERIFY(record.remoteJson.isEmpty());

    // The remote side starts as the device's own JSON, so each row differs from the local side in
    // the one respect it names.
    QJsonObject remote = device->itemToJson();
    QJsonValue element = deviceElement(remote);
    if (change == "reversed") {
        element = deviceElement(parsedFromReversedText(remote));
    } else if (change == "alias") {
        element = deviceElement(with(remote, "alias", "Stand 2"));
    } else if (change == "gain") {
        QJsonArray channels = remote.value("signalsModel").toArray();
        // The array is a copy, so the changed channel must be put back through with() to take
        // effect. The loaded device needs at least one channel for this index.
        channels[0] = with(channels[0].toObject(), "gain", 2.0);
        element = deviceElement(with(remote, "signalsModel", channels));
    } else if (change == "rate text") {
        element = deviceElement(with(remote, "rate", QString::number(device->rate)));
    } else if (change == "missing") {
        element = QJsonObject{{"device", remote}};
    }
    QSignalSpy changed(&record, &r_base::changed);
    // On a record that has a local device, setRemoteData() compares at once, which gives the new
    // state and one signal.
    record.setRemoteData(element);
    QCOMPARE(record.state, syncState(expected));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(record.uuid, device->uuid.toString());
}

void tst_sync_records::deviceRemoteSaved()
{
    loaded_project p;
    // A fresh uuid cannot match the device already in the project, so the save has to append
    // instead of overwriting.
    const QString uuid = QUuid::createUuid().toString();
    const QJsonObject remote{
        {"alias", "Field unit"}, {"deviceName", "w470"},
        {"deviceId", "7"},       {"rate", 48000},
        {"isMobile", true},      {"signalsModel", QJsonArray{QJsonObject{{"portNumber", 1}, {"name", "A"}}}},
        {"uuid", uuid}};
    // For a record without a local device the uuid comes from the JSON, and the local side stays
    // empty until the device is saved.
    r_device record(p.get(), deviceElement(remote));
    QCOMPARE(record.state, REMOTE);
    QCOMPARE(record.uuid, uuid);
    QVERIFY(record.localJson.isEmpty());

    QSignalSpy changed(&record, &r_base::changed);
    QSignalSpy modified(p.get(), &project::projectModified);
    record.saveToLocal();
    // The loaded project has one device; the saved one is appended after it, at index 1.
    QCOMPARE(p->devicesModel->rowCount(), 2);
    const devices_item* added = p->devicesModel->getItemByUuid(QUuid::fromString(uuid));
    QVERIFY(added);
    QCOMPARE(p->devicesModel->getItemByIndex(1), added);
    QCOMPARE(added->alias, QString("Field unit"));
    QCOMPARE(added->rate, 48000);
    QVERIFY(added->isMobile);
    QCOMPARE(added->itemToJson().value("signalsModel").toArray().size(), 1);
    QCOMPARE(record.state, BOTH);
    QCOMPARE(record.localJson, record.remoteJson);
    QCOMPARE(changed.count(), 1);
    // The number of modification signals is left open here; what matters is that there is at least
    // one and that the project becomes unsaved.
    QVERIFY(modified.count() >= 1);
    QVERIFY(!p->saved);

    // Saved once: a second save finds BOTH and appends nothing.
    const int modifiedBefore = modified.count();
    record.saveToLocal();
    QCOMPARE(p->devicesModel->rowCount(), 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(modified.count(), modifiedBefore);
}

void tst_sync_records::deviceNotEqualSaved_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("device present") << false;
    QTest::newRow("device removed meanwhile") << true;
}

void tst_sync_records::deviceNotEqualSaved()
{
    QFETCH(bool, removed);
    loaded_project p;
    devices_item* device = p->devicesModel->getItemByIndex(0);
    r_device record(p.get(), device);
    // Two fields are changed, so a save that carried over just one of them would be caught.
    record.setRemoteData(deviceElement(with(with(device->itemToJson(), "alias", "Renamed"), "rate", 25600)));
    QCOMPARE(record.state, NOT_EQ);
    if (removed) {
        // removeAt() takes the item out of the model without deleting it, which is why the test
        // deletes it. The record was built from this pointer, so a save that went through a stored
        // copy would touch freed memory.
        p->devicesModel->removeAt(0);
        delete device;
        device = nullptr;
    }
    const QJsonObject localBefore = record.localJson;
    QSignalSpy changed(&record, &r_base::changed);
    QSignalSpy modified(p.get(), &project::projectModified);
    record.saveToLocal();
    if (removed) {
        // A record whose device is gone changes nothing and reports nothing. It does not append
        // the device again, unlike a record in REMOTE, so the row count stays 0.
        QCOMPARE(record.state, NOT_EQ);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(modified.count(), 0);
        QCOMPARE(p->devicesModel->rowCount(), 0);
        QCOMPARE(record.localJson, localBefore);
        return;
    }
    // Overwritten in place: the points keep referring to the same device.
    QCOMPARE(p->devicesModel->rowCount(), 1);
    // The pointer is compared, not just the content: replacing the item with an equal new one
    // would fail.
    QCOMPARE(p->devicesModel->getItemByIndex(0), device);
    QCOMPARE(device->alias, QString("Renamed"));
    QCOMPARE(device->rate, 25600);
    QCOMPARE(record.state, BOTH);
    QCOMPARE(record.localJson, record.remoteJson);
    QCOMPARE(changed.count(), 1);
    QVERIFY(modified.count() >= 1);
}

void tst_sync_records::remoteRecordKeepsState()
{
    loaded_project p;
    r_device device(p.get(), deviceElement(QJsonObject{{"alias", "A"},
                                                       {"uuid", "{00000000-0000-0000-0000-0000000000a1}"}}));
    QSignalSpy deviceChanged(&device, &r_base::changed);
    device.setRemoteData(
        deviceElement(QJsonObject{{"alias", "B"}, {"uuid", "{00000000-0000-0000-0000-0000000000b2}"}}));
    // A record in REMOTE has nothing local to compare with, so new valid data replaces remoteJson
    // silently. The uuid keeps its value from construction, even though the new JSON carries
    // another.
    QCOMPARE(device.state, REMOTE);
    QCOMPARE(deviceChanged.count(), 0);
    QCOMPARE(device.remoteJson.value("alias").toString(), QString("B"));
    QCOMPARE(device.uuid, QString("{00000000-0000-0000-0000-0000000000a1}"));

    r_object_structure structure(p.get(), QJsonObject{{"items", QJsonArray{}}});
    QSignalSpy structureChanged(&structure, &r_base::changed);
    structure.setRemoteData(structureElement(otherTree));
    QCOMPARE(structure.state, REMOTE);
    QCOMPARE(structureChanged.count(), 0);
    // The parentheses around the braces keep the comma inside one macro argument; braces alone do
    // not protect it in QCOMPARE.
    QCOMPARE(structure.remoteJson, QJsonObject({{"items", otherTree}}));
    QVERIFY(structure.localJson.isEmpty());
}

void tst_sync_records::structureMerged_data()
{
    QTest::addColumn<bool>("emptyLocal");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("signalCount");
    QTest::newRow("empty tree, empty server tree") << true << "empty" << int(BOTH) << 1;
    // With an empty local tree a mismatch ends in REMOTE instead of NOT_EQ and fires changed()
    // twice. A match, or a mismatch with a filled local tree, fires it once.
    QTest::newRow("empty tree, server tree") << true << "other" << int(REMOTE) << 2;
    // A missing or unusable server tree is not the same as an empty one. The local side of an
    // empty project is {"items":[]}, which matches just an explicit empty list.
    QTest::newRow("empty tree, no structure key") << true << "missing" << int(REMOTE) << 2;
    QTest::newRow("empty tree, scalar element") << true << "scalar" << int(REMOTE) << 2;
    QTest::newRow("tree, the same tree") << false << "own" << int(BOTH) << 1;
    QTest::newRow("tree, another tree") << false << "other" << int(NOT_EQ) << 1;
    // The rule is not symmetric: an empty tree on the server against a filled local one is NOT_EQ,
    // not LOCAL.
    QTest::newRow("tree, empty server tree") << false << "empty" << int(NOT_EQ) << 1;
}

void tst_sync_records::structureMerged()
{
    QFETCH(bool, emptyLocal);
    QFETCH(QString, server);
    QFETCH(int, expected);
    QFETCH(int, signalCount);
    const project_test::content content;
    loaded_project p(emptyLocal ? sync_test::withTree(content, {}) : content);
    r_object_structure record(p.get());
    QCOMPARE(record.state, LOCAL);
    // The local side is wrapped in "items" even when the tree is empty, the same shape that
    // structureElement() puts under the outer key.
    QCOMPARE(record.localJson, QJsonObject({{"items", p->mainModel->modelToJson().array()}}));

    QJsonValue element;
    if (server == "empty")
        element = structureElement({});
    else if (server == "other")
        element = structureElement(otherTree);
    else if (server == "own")
        element = structureElement(p->mainModel->modelToJson().array());
    else if (server == "missing")
        element = QJsonObject{{"items", otherTree}};
    else
        element = 5;
    QSignalSpy changed(&record, &r_base::changed);
    record.setRemoteData(element);
    QCOMPARE(record.state, syncState(expected));
    QCOMPARE(changed.count(), signalCount);
}

void tst_sync_records::structureSaved_data()
{
    QTest::addColumn<bool>("emptyLocal");
    QTest::newRow("another tree") << false;
    QTest::newRow("empty tree") << true;
}

void tst_sync_records::structureSaved()
{
    QFETCH(bool, emptyLocal);
    // The server's tree is that of a project with the same points.
    const project_test::content content(2);
    // Both projects are built from the same content object, so the points and the device named in
    // the server's tree also exist in the project that receives it.
    loaded_project source(content);
    const QJsonArray serverTree = source->mainModel->modelToJson().array();
    // Guards the rest of the test: with an empty server tree the comparison after saving would
    // prove little.
    QCOMPARE(serverTree.size(), 1);

    loaded_project p(sync_test::withTree(content, emptyLocal ? QJsonArray{} : otherTree));
    r_object_structure record(p.get());
    record.setRemoteData(structureElement(serverTree));
    // The two rows reach the save from different states, and both must end with the server's tree
    // in place and the state BOTH.
    QCOMPARE(record.state, emptyLocal ? REMOTE : NOT_EQ);

    QSignalSpy changed(&record, &r_base::changed);
    QSignalSpy modified(p.get(), &project::projectModified);
    record.saveToLocal();
    // The tree is read back from the model, so this checks that the nodes were rebuilt and not
    // merely that the record's JSON was copied.
    QCOMPARE(p->mainModel->modelToJson().array(), serverTree);
    QCOMPARE(p->mainModel->rowCount(), 1);
    QCOMPARE(p->mainModel->item(0)->text(), QString("Station"));
    // The point node was bound to the project's point, whose device it reports.
    const auto devices = p->mainModel->getAllDevices();
    QCOMPARE(devices.size(), 1);
    QCOMPARE(*devices.begin(), p->devicesModel->getItemByUuid(content.deviceUuid));
    QCOMPARE(record.state, BOTH);
    QCOMPARE(record.localJson, record.remoteJson);
    QCOMPARE(changed.count(), 1);
    QVERIFY(modified.count() >= 1);
    QVERIFY(!p->saved);

    // BOTH: nothing is rebuilt again.
    const int modifiedBefore = modified.count();
    record.saveToLocal();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(modified.count(), modifiedBefore);
}

void tst_sync_records::optionsCompare_data()
{
    QTest::addColumn<QJsonObject>("localReport");
    QTest::addColumn<QJsonObject>("remote");
    QTest::addColumn<int>("expected");
    // The default block with a single name filled in, which is enough to make it count as a real
    // report. The text is not ASCII, so encoding is exercised too.
    const QJsonObject filled{{"reporting", with(defaultReport.value("reporting").toObject(), "expertFullName",
                                                QStringLiteral("Иванов И. И."))}};
    const QJsonObject base = baseOptions();
    // This row and the three after it pair different forms of "no report": absent, empty and the
    // default block. They all count as equal.
    QTest::newRow("no report, none on the server") << QJsonObject{} << base << int(BOTH);
    QTest::newRow("no report, default block on the server")
        << QJsonObject{} << with(base, "reportOptions", defaultReport) << int(BOTH);
    QTest::newRow("default block, none on the server") << defaultReport << base << int(BOTH);
    QTest::newRow("no report, empty report on the server")
        << QJsonObject{} << with(base, "reportOptions", QJsonObject{}) << int(BOTH);
    QTest::newRow("filled report on both") << filled << with(base, "reportOptions", filled) << int(BOTH);
    // Ignoring the report key is limited to empty or default content. A filled report on one side
    // alone is a difference, whichever side has it.
    QTest::newRow("filled report, none on the server") << filled << base << int(NOT_EQ);
    QTest::newRow("no report, filled report on the server")
        << QJsonObject{} << with(base, "reportOptions", filled) << int(NOT_EQ);
    QTest::newRow("default block of another schema")
        << QJsonObject{}
        << with(base, "reportOptions",
                QJsonObject{
                    {"reporting", with(defaultReport.value("reporting").toObject(), "schemaVersion", 2)}})
        << int(NOT_EQ);
    // The local side has all five keys: a missing one never matches, even
    // when the local value is its default.
    QTest::newRow("server without vacuumOnStart")
        << QJsonObject{} << without(base, "vacuumOnStart") << int(NOT_EQ);
    QTest::newRow("server without the title")
        << QJsonObject{} << without(base, "projectTitle") << int(NOT_EQ);
    QTest::newRow("another title") << QJsonObject{} << with(base, "projectTitle", "Pump station 2")
                                   << int(NOT_EQ);
    QTest::newRow("a flag differs") << QJsonObject{} << with(base, "autoStartRecorder", false) << int(NOT_EQ);
}

void tst_sync_records::optionsCompare()
{
    QFETCH(QJsonObject, localReport);
    QFETCH(QJsonObject, remote);
    QFETCH(int, expected);
    loaded_project p;
    // Must be set before the record is created, because the constructor already fills localJson
    // from the project.
    p->reportOptions = localReport;
    r_project_options record(p.get());
    QCOMPARE(record.state, LOCAL);
    QCOMPARE(record.localJson, with(baseOptions(), "reportOptions", localReport));

    QSignalSpy changed(&record, &r_base::changed);
    record.setRemoteData(optionsElement(remote));
    QVERIFY(record.remoteValid);
    // The remote JSON is kept as received. An absent report or a default block is treated as equal
    // in the comparison, but not added to or stripped from the stored object.
    QCOMPARE(record.remoteJson, remote);
    QCOMPARE(record.state, syncState(expected));
    QCOMPARE(changed.count(), 1);
}

void tst_sync_records::optionsInvalid_data()
{
    QTest::addColumn<QJsonValue>("element");
    QTest::addColumn<bool>("fromRemote");
    // Absent keys are allowed, as the empty object in optionsSaved_data() shows, but a key that is
    // present must have the right type. A null report is therefore invalid, not absent, and an
    // array around a good element is rejected too.
    const QList<std::pair<const char*, QJsonValue>> elements{
        {"element an array", QJsonArray{optionsElement(QJsonObject{})}},
        {"no options key", QJsonObject{{"projectTitle", "Server"}}},
        {"options an array", optionsElement(QJsonArray{})},
        {"title a number", optionsElement(QJsonObject{{"projectTitle", 5}})},
        {"flag a text", optionsElement(QJsonObject{{"vacuumOnStart", "true"}})},
        {"report options null", optionsElement(QJsonObject{{"reportOptions", QJsonValue::Null}})}};
    for (const auto& [name, element] : elements) {
        // Each element is tried on a record that starts in LOCAL and on one that starts in REMOTE,
        // since valid data is handled differently in the two.
        QTest::addRow("%s, local record", name) << element << false;
        QTest::addRow("%s, remote record", name) << element << true;
    }
}

void tst_sync_records::optionsInvalid()
{
    QFETCH(QJsonValue, element);
    QFETCH(bool, fromRemote);
    loaded_project p;
    std::unique_ptr<r_project_options> record =
        fromRemote ? std::make_unique<r_project_options>(p.get(), QJsonObject{{"projectTitle", "Server"}})
                   : std::make_unique<r_project_options>(p.get());
    QCOMPARE(record->state, fromRemote ? REMOTE : LOCAL);
    // A local record has no valid remote side until data arrives, while the remote constructor has
    // already checked its object.
    QCOMPARE(record->remoteValid, fromRemote);

    log_capture log;
    QSignalSpy changed(record.get(), &r_base::changed);
    record->setRemoteData(element);
    // Invalid data forces NOT_EQ with a signal even on a record in REMOTE, which would keep its
    // state on valid data.
    QCOMPARE(record->state, NOT_EQ);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!record->remoteValid);
    QVERIFY(record->remoteJson.isEmpty());
    // The old remote JSON is dropped, and a fixed text that is not JSON takes its place in the
    // comparison, so it cannot equal a JSON local side.
    QCOMPARE(record->remoteData(), QByteArray("invalid remote project options"));
    QCOMPARE(log.matching(QtWarningMsg, sync_test::warningLine(
                                            "r_project_options",
                                            "Invalid remote project settings; no settings were applied."))
                 .size(),
             1);

    // Nothing is applied from invalid data.
    QSignalSpy modified(p.get(), &project::projectModified);
    // NOT_EQ alone would allow a save; it is remoteValid being false that blocks this one.
    record->saveToLocal();
    QCOMPARE(p->projectTitle, QString("Pump station"));
    QVERIFY(!p->expendTreeOnStart);
    QCOMPARE(modified.count(), 0);
    QCOMPARE(record->state, NOT_EQ);
    QCOMPARE(changed.count(), 1);

    // Valid data lifts the block.
    record->setRemoteData(optionsElement(serverOptions()));
    QVERIFY(record->remoteValid);
    // The record that began as REMOTE does not return to that state. It is now compared like a
    // local one, and the differing title keeps it in NOT_EQ.
    QCOMPARE(record->state, NOT_EQ);
    record->saveToLocal();
    QCOMPARE(p->projectTitle, QString("Server"));
    QCOMPARE(record->state, BOTH);
}

void tst_sync_records::optionsSaved_data()
{
    QTest::addColumn<QJsonObject>("remote");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("autoStart");
    QTest::addColumn<bool>("expand");
    QTest::addColumn<bool>("vacuum");
    QTest::addColumn<QJsonObject>("report");
    QTest::addColumn<int>("expected");
    // The report of the loaded project, expected to survive when the server sends no
    // "reportOptions".
    const QJsonObject kept{{"logo", "a.png"}};
    // Absent keys are applied as defaults, not skipped: the title becomes empty and the expand
    // flag true. The state stays NOT_EQ because the local side now has a title key, with an empty
    // value, that the server's object lacks.
    QTest::newRow("title and expand flag absent")
        << QJsonObject{{"autoStartRecorder", true}, {"vacuumOnStart", true}} << "" << true << true << true
        << kept << int(NOT_EQ);
    // Shows all the defaults together: empty title, autoStartRecorder false, expendTreeOnStart
    // true, vacuumOnStart false. The report is the exception and keeps its old value.
    QTest::newRow("empty object") << QJsonObject{} << "" << false << true << false << kept << int(NOT_EQ);
    const QJsonObject every{{"projectTitle", "Компрессорная"},
                            {"autoStartRecorder", false},
                            {"expendTreeOnStart", true},
                            {"vacuumOnStart", true},
                            {"reportOptions", defaultReport}};
    QTest::newRow("every key") << every << "Компрессорная" << false << true << true << defaultReport
                               << int(BOTH);
    // An empty report object is a value and clears the report, while an absent key in the rows
    // above leaves it alone.
    QTest::newRow("empty report options replace the report")
        << with(every, "reportOptions", QJsonObject{}) << "Компрессорная" << false << true << true
        << QJsonObject{} << int(BOTH);
}

void tst_sync_records::optionsSaved()
{
    QFETCH(QJsonObject, remote);
    QFETCH(QString, title);
    QFETCH(bool, autoStart);
    QFETCH(bool, expand);
    QFETCH(bool, vacuum);
    QFETCH(QJsonObject, report);
    QFETCH(int, expected);
    loaded_project p;
    r_project_options record(p.get());
    record.setRemoteData(optionsElement(remote));
    QCOMPARE(record.state, NOT_EQ);

    QSignalSpy changed(&record, &r_base::changed);
    QSignalSpy modified(p.get(), &project::projectModified);
    record.saveToLocal();
    QCOMPARE(p->projectTitle, title);
    QCOMPARE(p->autoStartRecorder, autoStart);
    QCOMPARE(p->expendTreeOnStart, expand);
    QCOMPARE(p->vacuumOnStart, vacuum);
    QCOMPARE(p->reportOptions, report);
    // The count is exact for options, unlike the device and tree tests: one save emits
    // projectModified twice.
    QCOMPARE(modified.count(), 2);
    QVERIFY(!p->saved);
    QCOMPARE(record.localJson.value("projectTitle").toString(), title);
    // The state after a save comes from comparing the sides again and is not simply set to BOTH,
    // which is why rows with missing keys end in NOT_EQ.
    QCOMPARE(record.state, syncState(expected));
    QCOMPARE(changed.count(), 1);
}

void tst_sync_records::optionsRemoteRecord()
{
    loaded_project p;
    const QJsonObject server = serverOptions();

    // The constructor checks types as setRemoteData() does, but leaves the state at REMOTE. The
    // flag alone must then stop the save.
    r_project_options invalid(p.get(), QJsonObject{{"vacuumOnStart", "yes"}});
    QCOMPARE(invalid.state, REMOTE);
    QVERIFY(!invalid.remoteValid);
    QCOMPARE(invalid.remoteData(), QByteArray("invalid remote project options"));
    invalid.saveToLocal();
    QCOMPARE(p->projectTitle, QString("Pump station"));

    // This record shares the project with the invalid one above, whose refused save left the title
    // for this one to change.
    r_project_options record(p.get(), QJsonObject{{"projectTitle", "Old"}});
    QVERIFY(record.remoteValid);
    QSignalSpy changed(&record, &r_base::changed);
    // Valid data on a valid REMOTE record swaps the JSON without a comparison or a signal. The
    // signal comes with the save, which moves the record to BOTH.
    record.setRemoteData(optionsElement(server));
    QCOMPARE(record.state, REMOTE);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(record.remoteJson, server);
    record.saveToLocal();
    QCOMPARE(p->projectTitle, QString("Server"));
    QCOMPARE(record.state, BOTH);
    QCOMPARE(changed.count(), 1);
}

void tst_sync_records::clearAndRefreshKeepState()
{
    loaded_project p;
    r_project_options options(p.get());
    // The logo matches the loaded project's report, so this record starts in BOTH and the tree
    // record in NOT_EQ. With two different states, a clear() that reset the state to a fixed value
    // would be noticed.
    options.setRemoteData(
        optionsElement(with(baseOptions(), "reportOptions", QJsonObject{{"logo", "a.png"}})));
    QCOMPARE(options.state, BOTH);
    r_object_structure structure(p.get());
    structure.setRemoteData(structureElement(otherTree));
    QCOMPARE(structure.state, NOT_EQ);

    QSignalSpy optionsChanged(&options, &r_base::changed);
    QSignalSpy structureChanged(&structure, &r_base::changed);
    options.clear();
    structure.clear();
    // clear() empties both sides and withdraws the validity of the remote one, but does not
    // compare, so two empty sides do not turn the tree record into BOTH.
    QVERIFY(!options.remoteValid);
    QVERIFY(options.localJson.isEmpty());
    QVERIFY(options.remoteJson.isEmpty());
    QVERIFY(structure.localJson.isEmpty());
    QVERIFY(structure.remoteJson.isEmpty());
    QCOMPARE(options.state, BOTH);
    QCOMPARE(structure.state, NOT_EQ);

    // The project is changed directly, so the new values can reach the records just through
    // refresh().
    p->projectTitle = QStringLiteral("Renamed");
    p->mainModel->clear();
    options.refresh();
    structure.refresh();
    // refresh() builds the full local side again, with all five option keys, and for the cleared
    // tree an empty "items" list.
    QCOMPARE(options.localJson.size(), 5);
    QCOMPARE(options.localJson.value("projectTitle").toString(), QString("Renamed"));
    QCOMPARE(structure.localJson, QJsonObject({{"items", QJsonArray{}}}));
    // The state still tells the result of the last comparison, not of the refreshed data: the
    // title is now "Renamed" and the state remains BOTH. A caller that needs a current state has
    // to compare again.
    QCOMPARE(options.state, BOTH);
    QCOMPARE(structure.state, NOT_EQ);
    QCOMPARE(optionsChanged.count(), 0);
    QCOMPARE(structureChanged.count(), 0);
}

// Generates main() for the test class. The .moc file is included below because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_sync_records)
#include "tst_sync_records.moc"
