// The devices document: device and device channel objects, and the devices
// table model with its ownership hand-overs and signals.
#include <kvrd/data/customTypes.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using kvrd::data::signalModels::devices_item;
using kvrd::data::signalModels::devices_model;
using kvrd::data::signalModels::devices_signals_item;

namespace {

// How the UUID of a device read from JSON is expected to turn out. The text "{...}" of knownUuid
// must give exact, a missing, empty or wrongly typed key gives fresh, and text that is no UUID
// gives null.
enum class uuidRule
{
    fresh,
    exact,
    null
};

// The data rows spell this same UUID out as text, with and without braces, so a change here has to
// be made in those JSON strings too.
const QUuid knownUuid = QUuid::fromString(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));

// No parse error is reported: malformed text, or a document that is no object, yields an empty
// object. A typo in a row's JSON therefore shows up as unexpected defaults rather than as a parse
// failure.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// The tester listens to the model's signals and turns a broken model contract into a QtTest
// failure. It watches for as long as the returned pointer lives, so the caller has to keep it.
std::unique_ptr<QAbstractItemModelTester> tester(QAbstractItemModel* model)
{
    return std::make_unique<QAbstractItemModelTester>(model,
                                                      QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// Returns a heap object without a parent. The caller either hands it to a model, which then owns
// it, or deletes it. The id derives from the alias: "A" gives "A-id".
devices_item* device(const QString& alias, const QString& name, bool mobile = false)
{
    auto* item = new devices_item;
    item->alias = alias;
    item->deviceName = name;
    item->deviceId = alias + QStringLiteral("-id");
    item->isMobile = mobile;
    return item;
}

} // namespace

// Test data columns are stored by meta type, so the enum has to be one before it can be a column.
// The macro specialises a Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(uuidRule)

class tst_devices_model : public QObject
{
    Q_OBJECT

private slots:
    void newDeviceDefaults();
    // QtTest pairs the two by name: it runs the slot ending in _data first, then calls the other
    // once for each row.
    void deviceJson_data();
    void deviceJson();
    void channelJson_data();
    void channelJson();
    void unsetColourIsOpaqueBlack();
    void jsonToItemReplacesTheChannelModel();

    void tableShowsDevices();
    void appendReplaceRemoveHandOver();
    void deviceChangeResetsViews();
    void lookups();
    void documentRoundTrip();
    void signalTypesAreRegistered();
};

void tst_devices_model::newDeviceDefaults()
{
    devices_item a;
    devices_item b;
    QVERIFY(!a.uuid.isNull());
    // A second device is needed here, as a constant non-null UUID would pass the check above.
    QVERIFY(a.uuid != b.uuid);
    QCOMPARE(a.deviceId, QStringLiteral("0"));
    QCOMPARE(a.rate, 128000);
    QVERIFY(!a.isMobile);
    QVERIFY(a.signalsModel);
    // Without a QObject parent the channel model is not deleted through the object tree, so its
    // release has to be arranged separately.
    QVERIFY(!a.signalsModel->parent());
    QCOMPARE(a.signalsModel->count(), 0);
}

void tst_devices_model::deviceJson_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<bool>("isMobile");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<int>("channels");
    QTest::addColumn<uuidRule>("uuid");

    // A missing key keeps the default of a new device, and a missing UUID yields a new one.
    QTest::newRow("only deviceName") << parse(R"({"deviceName": "Rivulet"})") << "0" << 128000 << "Rivulet"
                                     << false << "" << 0 << uuidRule::fresh;
    QTest::newRow("every key") << parse(R"({"deviceId": "10.0.0.7:5", "rate": 51200, "deviceName": "w470",
        "isMobile": true, "alias": "Pump A", "signalsModel": [{"name": "x"}, {"name": "y"}],
        "uuid": "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"})")
                               << "10.0.0.7:5" << 51200 << "w470" << true << "Pump A" << 2 << uuidRule::exact;
    // Nothing is converted: the string "51200" does not become a rate and the number 1 does not
    // become true. The numeric uuid counts as missing, so a fresh one is made.
    QTest::newRow("wrong types") << parse(R"({"deviceId": 5, "rate": "51200", "deviceName": 1, "isMobile": 1,
        "alias": [], "signalsModel": {"name": "x"}, "uuid": 7})")
                                 << "0" << 128000 << "" << false << "" << 0 << uuidRule::fresh;
    // A fraction is not cut down to 1; the whole value is refused and the default rate stays.
    QTest::newRow("rate not whole") << parse(R"({"rate": 1.5})") << "0" << 128000 << "" << false << "" << 0
                                    << uuidRule::fresh;
    // 3000000000 is above the largest 32-bit int, 2147483647, so it must fall back instead of
    // wrapping to a negative rate.
    QTest::newRow("rate beyond int") << parse(R"({"rate": 3000000000})") << "0" << 128000 << "" << false << ""
                                     << 0 << uuidRule::fresh;
    // An empty string is handled like a missing key. Compare the last row, where text that is
    // present but unreadable gives a null UUID and no fresh one.
    QTest::newRow("uuid empty") << parse(R"({"uuid": ""})") << "0" << 128000 << "" << false << "" << 0
                                << uuidRule::fresh;
    QTest::newRow("uuid without braces, upper case")
        << parse(R"({"uuid": "6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B"})") << "0" << 128000 << "" << false << ""
        << 0 << uuidRule::exact;
    QTest::newRow("uuid no uuid") << parse(R"({"uuid": "pump"})") << "0" << 128000 << "" << false << "" << 0
                                  << uuidRule::null;
}

void tst_devices_model::deviceJson()
{
    QFETCH(QJsonObject, json);
    QFETCH(uuidRule, uuid);

    devices_item item(json);
    QTEST(item.deviceId, "deviceId");
    QTEST(item.rate, "rate");
    QTEST(item.deviceName, "deviceName");
    QTEST(item.isMobile, "isMobile");
    QTEST(item.alias, "alias");
    QTEST(item.signalsModel->count(), "channels");
    switch (uuid) {
    case uuidRule::fresh:
        QVERIFY(!item.uuid.isNull());
        // A second device built from the same JSON must get another UUID, which shows that the
        // value is newly made and not derived from the input.
        QVERIFY(devices_item(json).uuid != item.uuid);
        break;
    case uuidRule::exact:
        QCOMPARE(item.uuid, knownUuid);
        break;
    case uuidRule::null:
        QVERIFY(item.uuid.isNull());
        break;
    }

    // All seven keys are written, and what is written reads back the same.
    const QJsonObject written = item.itemToJson();
    // QJsonObject returns its keys sorted, so the expected list is in alphabetical order, not in
    // the order of writing.
    QCOMPARE(written.keys(),
             (QStringList{"alias", "deviceId", "deviceName", "isMobile", "rate", "signalsModel", "uuid"}));
    QCOMPARE(written.value("uuid").toString(), item.uuid.toString());
    // Comparing JSON covers the UUID as well: one made up on the first read has been written and
    // must now be kept. In the null row, the written value must not be taken for a missing one, or
    // a fresh UUID would break the equality.
    QCOMPARE(devices_item(written).itemToJson(), written);
}

void tst_devices_model::channelJson_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QJsonObject>("expected");

    // Colours are stored as signed 32-bit ARGB. -16777216 is 0xff000000, opaque black.
    const QJsonObject defaults = parse(R"({"portNumber": 0, "units": "", "name": "", "sensitivity": 1,
        "gain": 1, "offset": 0, "reference": 1, "inverse": false, "iepe": false, "coupling": true,
        "color": -16777216})");
    // Each value differs from its default, so a key that is not read or not written shows up.
    // -16776961 is 0xff0000ff, opaque blue; its unsigned form is the 4278190335 refused in a later
    // row.
    const QJsonObject full = parse(R"({"portNumber": 3, "units": "g", "name": "bearing", "sensitivity": 0.1,
        "gain": 10, "offset": -0.5, "reference": 1e-6, "inverse": true, "iepe": true, "coupling": false,
        "color": -16776961})");

    QTest::newRow("empty") << QJsonObject() << defaults;
    QTest::newRow("every key") << full << full;
    // Numbers in quotes, numbers for booleans and a colour name such as "#ff0000" are all refused,
    // each leaving its own default.
    QTest::newRow("wrong types") << parse(R"({"portNumber": "3", "units": 1, "name": null, "sensitivity": "2",
        "gain": true, "offset": [], "reference": {}, "inverse": 1, "iepe": "true", "coupling": 0,
        "color": "#ff0000"})") << defaults;
    QTest::newRow("port not whole") << parse(R"({"portNumber": 2.5})") << defaults;
    QTest::newRow("port beyond int") << parse(R"({"portNumber": 3000000000})") << defaults;
    // An opaque colour written unsigned lies outside the signed range.
    QTest::newRow("color unsigned") << parse(R"({"color": 4278190335})") << defaults;
    QTest::newRow("color not whole") << parse(R"({"color": 1.5})") << defaults;
    QJsonObject half = defaults;
    // The cast gives the signed form, -2130739200. The alpha of 0x80 must survive reading and
    // writing, not just the opaque case.
    half["color"] = int(0x80ff8000u);
    QTest::newRow("color half transparent") << QJsonObject{{"color", int(0x80ff8000u)}} << half;
}

void tst_devices_model::channelJson()
{
    QFETCH(QJsonObject, json);
    QFETCH(QJsonObject, expected);
    devices_signals_item item(json);
    QCOMPARE(item.itemToJson(), expected);
    // Reading JSON sets a valid colour even when the key is missing, unlike the default
    // constructor checked in unsetColourIsOpaqueBlack.
    QVERIFY(item.color.isValid());
    QCOMPARE(item.getColorToInt(), expected.value("color").toInt());
    QCOMPARE(devices_signals_item(item.itemToJson()).itemToJson(), expected);
}

void tst_devices_model::unsetColourIsOpaqueBlack()
{
    devices_signals_item item;
    QVERIFY(!item.color.isValid());
    QCOMPARE(item.getColorToInt(), -16777216);
    QCOMPARE(item.itemToJson().value("color").toInt(), -16777216);
    // The argument is laid out as 0xAARRGGBB: alpha ff, red 00, green 74, blue ff.
    item.setColor(0xff0074ffu);
    QCOMPARE(item.color, QColor(0x00, 0x74, 0xff));
    QCOMPARE(quint32(item.getColorToInt()), 0xff0074ffu);
}

void tst_devices_model::jsonToItemReplacesTheChannelModel()
{
    devices_item item;
    // With one channel already present, a count of 3 after reading proves replacement; adding to
    // the old channels would give 4.
    item.signalsModel->append(new devices_signals_item);
    // QPointer turns null when the object is destroyed, which makes the moment of deletion visible
    // below.
    QPointer<QObject> old = item.signalsModel;
    QSignalSpy changed(&item, &devices_item::dataChanged);

    item.jsonToItem(
        parse(R"({"alias": "new", "signalsModel": [{"name": "a"}, {"name": "b"}, {"name": "c"}]})"));
    // One signal covers the whole read, however many keys and channels it brought.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(item.alias, QStringLiteral("new"));
    QCOMPARE(item.signalsModel->count(), 3);
    QVERIFY(item.signalsModel != old);
    // The old model stays until the caller's turn ends.
    QVERIFY(!old.isNull());
    // The test has not returned to an event loop, so the pending deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(old.isNull());
}

void tst_devices_model::tableShowsDevices()
{
    devices_model model;
    auto check = tester(&model);
    model.append(device("A", "Rivulet"));
    model.append(device("B", "w470", true));

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.data(model.index(0, 0)), QVariant("A"));
    QCOMPARE(model.data(model.index(0, 1)), QVariant("Rivulet"));
    QCOMPARE(model.data(model.index(0, 2)), QVariant("A-id"));
    QVERIFY(!model.data(model.index(0, 3)).isValid());
    // A mobile device shows "Mobile" whatever its driver id.
    QCOMPARE(model.data(model.index(1, 1)), QVariant("Mobile"));

    // Index in this array is the column. The first and last columns are only centred vertically,
    // the two middle ones in both directions.
    const int aligned[] = {Qt::AlignVCenter, Qt::AlignCenter, Qt::AlignCenter, Qt::AlignVCenter};
    for (int column = 0; column < 4; ++column)
        QCOMPARE(model.data(model.index(0, column), Qt::TextAlignmentRole).toInt(), aligned[column]);
    QVERIFY(!model.data(model.index(0, 0), Qt::EditRole).isValid());
    QVERIFY(!model.data(model.index(0, 0), Qt::BackgroundRole).isValid());
    QVERIFY(!model.data(QModelIndex()).isValid());

    QCOMPARE(model.headerData(0, Qt::Horizontal), QVariant("Alias"));
    QCOMPARE(model.headerData(1, Qt::Horizontal), QVariant("Model"));
    QCOMPARE(model.headerData(2, Qt::Horizontal), QVariant("Id"));
    // The fourth column has a valid but empty title, while section 4 lies outside the table and
    // gives an invalid QVariant.
    QCOMPARE(model.headerData(3, Qt::Horizontal), QVariant(QString()));
    QVERIFY(!model.headerData(4, Qt::Horizontal).isValid());
    // Row headers count from one, so section 1 reads 2.
    QCOMPARE(model.headerData(1, Qt::Vertical), QVariant(2));
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // The list comes back as a pointer that the caller has to delete. Its entries use the same
    // "Mobile" replacement as the Model column.
    std::unique_ptr<QStringList> list(model.getDevicesList());
    QCOMPARE(*list, (QStringList{"A [Rivulet]", "B [Mobile]"}));
}

void tst_devices_model::appendReplaceRemoveHandOver()
{
    // Held by pointer so that the model can be destroyed in the middle of the test, while the
    // devices are still being watched.
    auto model = std::make_unique<devices_model>();
    auto check = tester(model.get());
    // One shared log for four signals, because their order relative to each other is part of what
    // is checked.
    QStringList events;
    connect(model.get(), &QAbstractItemModel::modelReset, this, [&] { events << "reset"; });
    connect(model.get(), &devices_model::modelChanged, this, [&] { events << "changed"; });
    connect(model.get(), &devices_model::itemReplaced, this, [&](devices_item* target, devices_item* item) {
        events << "replaced " + target->alias + " by " + item->alias;
    });
    connect(model.get(), &devices_model::itemRemoved, this,
            [&](devices_item* removed) { events << "removed " + removed->alias; });

    QPointer<devices_item> a = device("A", "x");
    QPointer<devices_item> b = device("B", "x");
    model->append(a);
    model->append(b);
    model->append(a);
    model->append(nullptr);
    // Four calls but two appends: the device already held and the null pointer are ignored without
    // a signal.
    QCOMPARE(events, (QStringList{"reset", "changed", "reset", "changed"}));
    QCOMPARE(model->rowCount(), 2);

    events.clear();
    QPointer<devices_item> c = device("C", "x");
    // The index points at column 2, yet the device of row 0 is replaced: the row selects it.
    model->replace(model->index(0, 2), c);
    QCOMPARE(events, (QStringList{"reset", "replaced A by C", "changed"}));
    QCOMPARE(model->getItemByIndex(0), c.data());
    QVERIFY(!a.isNull());
    // The model no longer owns a replaced device and has not deleted it, so the test takes it over
    // here. The same holds for the removed B below.
    std::unique_ptr<devices_item> ownedA(a.data());

    events.clear();
    // The list is now C, B, so row 1 is B.
    model->removeAt(1);
    QCOMPARE(events, (QStringList{"reset", "removed B", "changed"}));
    std::unique_ptr<devices_item> ownedB(b.data());

    events.clear();
    auto* stray = device("D", "x");
    // A refused call must leave ownership with the caller, which is why the test deletes the stray
    // device itself. One row remains, so rows 1 and 5 are both past the end.
    model->replace(QModelIndex(), stray);
    model->replace(model->index(5, 0), stray);
    model->removeAt(1);
    model->removeAt(-1);
    QVERIFY(events.isEmpty());
    delete stray;

    // The model deletes the devices it still holds, and no others.
    model.reset();
    QVERIFY(c.isNull());
    QVERIFY(!a.isNull());
    QVERIFY(!b.isNull());
}

void tst_devices_model::deviceChangeResetsViews()
{
    devices_model model;
    auto check = tester(&model);
    auto* a = device("A", "x");
    model.append(a);
    // Created after the append, so the reset caused by appending is not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    a->alias = QStringLiteral("renamed");
    // alias is a plain field; the model learns of the new value through this signal, which the
    // code changing the device has to emit.
    emit a->dataChanged();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.data(model.index(0, 0)), QVariant("renamed"));

    auto* b = device("B", "x");
    model.replace(model.index(0, 0), b);
    // Drops the reset caused by replace itself, so that the next count shows whether the
    // replacement device was connected as well.
    resets.clear();
    emit b->dataChanged();
    QCOMPARE(resets.count(), 1);
    delete a;
}

void tst_devices_model::lookups()
{
    devices_model model;
    auto check = tester(&model);
    auto* first = device("first", "x");
    auto* other = device("other", "x");
    auto* last = device("last", "x");
    first->uuid = knownUuid;
    last->uuid = knownUuid;
    model.append(first);
    model.append(other);
    model.append(last);

    // Several equal UUIDs: the last in list order answers.
    QCOMPARE(model.getItemByUuid(knownUuid), last);
    QCOMPARE(model.getItemByUuid(other->uuid), other);
    QVERIFY(!model.getItemByUuid(QUuid::createUuid()));
    // The untitled column 3 still leads to the device of its row.
    QCOMPARE(model.itemFromIndex(model.index(1, 3)), other);
    QVERIFY(!model.itemFromIndex(QModelIndex()));
    QVERIFY(!model.getItemByIndex(3));
    QVERIFY(!model.getItemByIndex(-1));
}

void tst_devices_model::documentRoundTrip()
{
    QJsonDocument doc = QJsonDocument::fromJson(R"([
        {"deviceName": "Rivulet", "deviceId": "10.0.0.2:3", "rate": 25600, "alias": "Fan",
         "signalsModel": [{"portNumber": 1, "name": "fan DE", "units": "g", "color": -65536}]},
        {"deviceName": "w470", "isMobile": true, "uuid": "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"}])");
    devices_model model;
    auto check = tester(&model);
    QSignalSpy changed(&model, &devices_model::modelChanged);
    model.jsonToModel(&doc);
    QCOMPARE(model.rowCount(), 2);
    // Devices are announced one by one: two in the document, two signals.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(model.getItemByUuid(knownUuid), model.getItemByIndex(1));
    // -65536 is 0xffff0000, opaque red.
    QCOMPARE(model.getItemByIndex(0)->signalsModel->items().at(0)->color, QColor(Qt::red));

    QJsonDocument written = model.modelToJson();
    QVERIFY(written.isArray());
    devices_model copy;
    copy.jsonToModel(&written);
    // The first device had no UUID in the source text. The one made up on reading is in the
    // written document, so both sides agree on it.
    QCOMPARE(copy.modelToJson(), written);
    // It appends to what the model holds.
    copy.jsonToModel(&written);
    // UUIDs already present do not stop the append, so the two devices are now held twice.
    QCOMPARE(copy.rowCount(), 4);

    QJsonDocument object(QJsonObject{{"deviceName", "x"}});
    // A document that is no array, and a null pointer, leave the model unchanged.
    model.jsonToModel(&object);
    model.jsonToModel(nullptr);
    QCOMPARE(model.rowCount(), 2);
}

void tst_devices_model::signalTypesAreRegistered()
{
    // By name, so that string-based and QML connections can queue the signals.
    QCOMPARE(QMetaType::fromName("kvrd::data::signalModels::devices_item*"),
             QMetaType::fromType<devices_item*>());
    QCOMPARE(QMetaType::fromName("kvrd::customTypes::ADCState"),
             QMetaType::fromType<kvrd::customTypes::ADCState>());

    devices_model model;
    // A queued connection by signature needs the argument type by name.
    QPointer<QObject> receiver = new QObject;
    devices_item* removed = nullptr;
    // The signature is spelled with full namespaces because string-based connections compare text
    // with what moc recorded.
    QVERIFY(connect(&model, SIGNAL(itemRemoved(kvrd::data::signalModels::devices_item*)), receiver,
                    SLOT(deleteLater()), Qt::QueuedConnection));
    connect(
        &model, &devices_model::itemRemoved, this, [&](devices_item* item) { removed = item; },
        Qt::QueuedConnection);
    auto* a = device("A", "x");
    model.append(a);
    model.removeAt(0);
    // Still null right after the removal: a queued call waits for the event loop, which the QTRY
    // macros below run.
    QVERIFY(!removed);
    QTRY_COMPARE(removed, a);
    QTRY_VERIFY(receiver.isNull());
    // The model gave the device up on removal. It is deleted after both queued calls, since they
    // carry its pointer.
    delete a;
}

QTEST_MAIN(tst_devices_model)
#include "tst_devices_model.moc"
