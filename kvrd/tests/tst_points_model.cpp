// The points model over a real project database: row order by label and
// UUID, lookups, points filed twice under one UUID, cloning names, the drag
// object, the table texts, the reactions to device removal and replacement,
// the points file and the route CSV in Windows-1251.
#include "points_test_support.h"
#include "records_test_support.h"

#include <kvrd/data/mainModel/local_tree_mime_data.h>
#include <kvrd/data/masterValue/master_value_model.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using kvrd::data::mainModel::local_tree_mime_data;
using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using kvrd::data::recordModels::records_item;
using kvrd::data::signalModels::devices_item;
using namespace points_test;

namespace {

// Pads n with zeros to the twelve digits of the last group, so uuidOf(3) ends in 000000000003.
// UUIDs made this way sort by n, which the order checks below rely on.
QUuid uuidOf(int n)
{
    return QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

// Reads the labels row by row through getPointByRow(), so the result shows the model's row order.
// Each row below rowCount() must have a point, because the pointer is dereferenced unchecked.
QStringList labels(const points_model& model)
{
    QStringList found;
    for (int row = 0; row < model.rowCount(); ++row)
        found << model.getPointByRow(row)->label;
    return found;
}

// A project with its points model.
struct fixture
{
    fixture() : model(p.path(), &p.devices, p.storage()) {}

    // Files a new point and returns it for the test to change. The default UUID is evaluated anew
    // on each call, so points added without one do not displace each other. The pointer goes bad
    // once a later point with the same UUID displaces this one and the deferred deletion has run.
    points_item* add(const QString& label, const QUuid& uuid = QUuid::createUuid(),
                     const devices_item* device = nullptr, const QList<int>& channels = {})
    {
        auto* point =
            new points_item(p.path(), pointJson(label, uuid, device, channels), &p.devices, p.storage());
        model.addPoint(point);
        return point;
    }

    // Has to stay declared before the model: members are built in this order and destroyed in
    // reverse, and the model is given the path, devices and storage of p.
    project p;
    points_model model;
};

} // namespace

// Test functions that need a model build their own fixture, so none depends on points left by
// another. A slot ending in _data supplies the rows for the slot of the same name, which then runs
// once per row.
class tst_points_model : public QObject
{
    Q_OBJECT

private slots:
    void rowOrder();
    void lookups_data();
    void lookups();
    void sameUuidTwice();
    void cloneNames_data();
    void cloneNames();
    void cloneKeepsSettings();
    void dragPayload();
    void tableTexts();
    void deviceReactions();
    void pointsFileAndFolders();
    void replacePointRelaysRecordings();
    void routeCsv();
    void renameKeepsRowUntilNextChange();
    void itemModelTester();
};

void tst_points_model::rowOrder()
{
    fixture f;
    QSignalSpy changed(&f.model, &points_model::modelChanged);
    for (const char* label : {"b", "B", "a", "A"})
        f.add(QString::fromLatin1(label));
    // The comparison is case-sensitive by character code: "A" (65) and "B" (66) come before "a"
    // (97) and "b" (98). A locale-aware order would mix the cases.
    QCOMPARE(labels(f.model), (QStringList{"A", "B", "a", "b"}));
    // One modelChanged for each of the four points added.
    QCOMPARE(changed.size(), 4);

    // Equal labels: the smaller UUID first, whatever the order of adding.
    f.add("Same", uuidOf(9));
    f.add("Same", uuidOf(3));
    // "S" (83) lies between "B" and "a", so the two equal labels take rows 2 and 3.
    QCOMPARE(labels(f.model), (QStringList{"A", "B", "Same", "Same", "a", "b"}));
    QCOMPARE(f.model.getPointByRow(2)->uuid, uuidOf(3));
    QCOMPARE(f.model.getPointByRow(3)->uuid, uuidOf(9));
    QCOMPARE(f.model.getPointRowByUuid(uuidOf(9)).row(), 3);
    // Six points fill rows 0 to 5. The first row past the end and a negative row both give a null
    // pointer, so callers can pass an unchecked row but must test the result.
    QVERIFY(!f.model.getPointByRow(6));
    QVERIFY(!f.model.getPointByRow(-1));
}

void tst_points_model::lookups_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    const QString braced = uuidOf(7).toString();
    QTest::newRow("braced") << braced << true;
    // The text is matched as a UUID, not as a string: braces and letter case make no difference to
    // the lookup.
    QTest::newRow("without braces") << uuidOf(7).toString(QUuid::WithoutBraces) << true;
    QTest::newRow("upper case") << braced.toUpper() << true;
    QTest::newRow("another") << uuidOf(8).toString() << false;
    QTest::newRow("no uuid") << QStringLiteral("pump") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_points_model::lookups()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    fixture f;
    points_item* point = f.add("P", uuidOf(7));
    QCOMPARE(f.model.getPointByUuid(text), found ? point : nullptr);
    // For "pump" and the empty text QUuid::fromString gives the null UUID. Nothing is filed under
    // it here, so the index is invalid.
    QCOMPARE(f.model.getPointRowByUuid(QUuid::fromString(text)).isValid(), found);
}

void tst_points_model::sameUuidTwice()
{
    fixture f;
    // A QPointer turns null when its object is destroyed, so the test can see the deletion without
    // touching freed memory.
    QPointer<points_item> first = f.add("first", uuidOf(1));
    f.add("other", uuidOf(2));
    // The same object again: it stays alive and is listed once.
    f.model.addPoint(first);
    QCOMPARE(f.model.rowCount(), 2);
    // A deletion wrongly scheduled by the second addPoint() would take effect only now, so the
    // check for survival must come after this call.
    flushDeferred();
    QVERIFY(!first.isNull());

    points_item* second = f.add("second", uuidOf(1));
    // The second point takes the place of the first under uuidOf(1), so the count stays at 2
    // instead of growing to 3.
    QCOMPARE(f.model.rowCount(), 2);
    QCOMPARE(f.model.getPointByUuid(uuidOf(1)), second);
    // The displaced point leaves the model and is released deferred.
    QVERIFY(!first.isNull());
    flushDeferred();
    QVERIFY(first.isNull());
}

void tst_points_model::cloneNames_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    const QStringList bearings{"Bearing", "Bearing (2)", "Bearing (5)"};
    // The new number is the highest one in use plus one, 5 + 1 = 6. It is neither the count of
    // labels nor the first gap, which would be 1.
    QTest::newRow("plain source") << bearings << "Bearing"
                                  << "Bearing (6)";
    // The source's own " (2)" is taken off first, leaving the base "Bearing". The result is
    // therefore the same as for the plain source, not "Bearing (2) (1)".
    QTest::newRow("numbered source") << bearings << "Bearing (2)"
                                     << "Bearing (6)";
    QTest::newRow("none numbered") << QStringList{"Fan"} << "Fan"
                                   << "Fan (1)";
    // The number of the source itself takes part in the search for the highest: 9 + 1 = 10,
    // although no plain "Fan" exists.
    QTest::newRow("own number wins") << QStringList{"Fan (9)"} << "Fan (9)"
                                     << "Fan (10)";
    // The base must match exactly: "Fans (4)" has another base and "fan (7)" differs in case, so
    // neither number counts and numbering starts at 1.
    QTest::newRow("other base ignored") << QStringList{"Fan", "Fans (4)", "fan (7)"} << "Fan"
                                        << "Fan (1)";
    // 99999999999 is above the int maximum of 2147483647 and counts as no number, yet it is still
    // cut from the label: the base is "Pump" and the result "Pump (1)".
    QTest::newRow("beyond int") << QStringList{"Pump (99999999999)"} << "Pump (99999999999)"
                                << "Pump (1)";
    // Only the last bracketed number is split off. The base is "A (1)" with number 2, so the clone
    // becomes "A (1) (3)".
    QTest::newRow("greedy base") << QStringList{"A (1) (2)"} << "A (1) (2)"
                                 << "A (1) (3)";
    // Without a blank before the bracket the number belongs to the base, so the whole of "Pump(3)"
    // is kept and " (1)" is appended.
    QTest::newRow("no blank before number") << QStringList{"Pump(3)"} << "Pump(3)"
                                            << "Pump(3) (1)";
}

void tst_points_model::cloneNames()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    fixture f;
    points_item* origin = nullptr;
    for (const QString& label : existing) {
        points_item* point = f.add(label);
        if (label == source)
            origin = point;
    }
    // Stops a data row whose source is not among its existing labels before a null pointer reaches
    // clonePoint().
    QVERIFY(origin);
    // The clone belongs to the caller and is not filed in the model, as the unchanged row count
    // below confirms. To list it, the caller has to add it.
    std::unique_ptr<points_item> copy(f.model.clonePoint(origin));
    QCOMPARE(copy->label, expected);
    QCOMPARE(f.model.rowCount(), existing.size());
}

void tst_points_model::cloneKeepsSettings()
{
    fixture f;
    devices_item* device = addDevice(f.p.devices, {0, 1, 2, 3});
    points_item* source = f.add("Bearing", QUuid::createUuid(), device, {1, 3});
    source->tachoOptions->isTachoEnabled = true;
    source->tachoOptions->tachoChannel = 3;
    QList<QVariant> address{QStringLiteral("rms")};
    source->masterValueModel->addItem(QStringLiteral("rms"), &address);
    // The temporary unique_ptr deletes the record at the end of this statement, so the check of
    // the count further down relies on addItem() not keeping the pointer.
    source->recordsModel->addItem(
        std::make_unique<records_item>(
            QJsonObject{{"recordFileName", "a.wav"}, {"recordType", 1}, {"recordPath", "/x/"}})
            .get());

    std::unique_ptr<points_item> copy(f.model.clonePoint(source));
    QVERIFY(copy.get() != source);
    QVERIFY(copy->uuid != source->uuid && !copy->uuid.isNull());
    QCOMPARE(copy->deviceItem, device);
    QVERIFY(copy->getIsDeviceSelected());
    QCOMPARE(*copy->channelsToWrite, (QList<int>{1, 3}));
    QCOMPARE(copy->tachoOptions->toJson(), source->tachoOptions->toJson());
    QCOMPARE(copy->masterValueModel->modelToJson(), source->masterValueModel->modelToJson());
    // Settings are carried over, recordings are not: the clone starts with an empty list under its
    // own UUID.
    QCOMPARE(copy->recordsModel->rowCount(), 0);
    // The source's recordings stay, in the model and the database.
    QCOMPARE(source->recordsModel->rowCount(), 1);
    // Recordings are stored under the UUID text of their point. Loading them by the source's UUID
    // shows that cloning neither moved nor removed the row.
    QCOMPARE(f.p.storage()->loadRecords(source->uuid.toString()).size(), 1);
    QCOMPARE(f.model.rowCount(), 1);

    // Without a device model the source itself comes back.
    points_model bare(f.p.path(), nullptr, f.p.storage());
    // A caller must compare the result with the source before taking ownership. Holding it in a
    // unique_ptr, as above, would delete a point that f.model still lists.
    QCOMPARE(bare.clonePoint(source), source);
}

void tst_points_model::dragPayload()
{
    fixture f;
    points_item* a = f.add("a");
    points_item* b = f.add("b");
    QCOMPARE(f.model.mimeTypes(), QStringList{"point/index"});
    // Five indexes name only two rows: three cells of row 1, one of row 0 and an invalid one. The
    // payload has one entry per row in order of first appearance, so b comes before a, and the
    // invalid index is dropped.
    std::unique_ptr<QMimeData> mime(f.model.mimeData(
        {f.model.index(1, 3), f.model.index(1, 0), f.model.index(0, 5), QModelIndex(), f.model.index(1, 1)}));
    auto* local = qobject_cast<local_tree_mime_data*>(mime.get());
    QVERIFY(local);
    QCOMPARE(local->sourceModel.data(), &f.model);
    QCOMPARE(local->uuids, (QList<QUuid>{b->uuid, a->uuid}));
    QCOMPARE(local->indexes.size(), 2);
    // Column 0 stands for the row, although the first index given for row 1 was in column 3.
    QCOMPARE(local->indexes.at(0), QPersistentModelIndex(f.model.index(1, 0)));
    QCOMPARE(local->indexes.at(1), QPersistentModelIndex(f.model.index(0, 0)));
    QCOMPARE(mime->data("point/index"), QByteArray("kvrd-local-v1"));
    // Thirteen bytes are exactly the characters of the marker, with no terminating zero.
    QCOMPARE(mime->data("point/index").size(), 13);
    QCOMPARE(f.model.flags(f.model.index(0, 2)),
             Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    QCOMPARE(f.model.flags(QModelIndex()), Qt::NoItemFlags);
}

void tst_points_model::tableTexts()
{
    fixture f;
    devices_item* stand = addDevice(f.p.devices, {0, 1, 2, 3}, "Stand");
    devices_item* mobile = addDevice(f.p.devices, {0}, "Walker", true);
    points_item* tacho = f.add("a", QUuid::createUuid(), stand, {0, 2});
    tacho->tachoOptions->isTachoEnabled = true;
    tacho->tachoOptions->tachoChannel = 2;
    tacho->comment = QStringLiteral("north");
    points_item* walker = f.add("b", QUuid::createUuid(), mobile, {0});
    walker->tachoOptions->isTachoEnabled = true;
    walker->tachoOptions->tachoState = kvrd::customTypes::manual;
    f.add("c");
    // Asks data() afresh on every call, so the checks see the present state of the point and not a
    // text kept from earlier.
    const auto text = [&](int row, int column) {
        return f.model.index(row, column).data().toString();
    };

    QCOMPARE(text(0, 0), QStringLiteral("a"));
    QCOMPARE(text(0, 1), QStringLiteral("Stand\n [Rivulet:42]"));
    QCOMPARE(text(1, 1), QStringLiteral("Walker\n [Mobile]"));
    QCOMPARE(text(2, 1), QStringLiteral("Not selected"));
    QCOMPARE(text(0, 2), QStringLiteral("10 secs"));
    QCOMPARE(text(0, 3), QStringLiteral("0"));
    QCOMPARE(text(0, 4), QStringLiteral("ch2[2]"));
    QCOMPARE(text(1, 4), QStringLiteral("Manual"));
    QCOMPARE(text(2, 4), QStringLiteral("Disabled"));
    QCOMPARE(text(0, 5), QStringLiteral("north"));
    // The field is assigned directly and no signal is sent. The new text still appears, because it
    // is worked out when data() is called.
    walker->tachoOptions->tachoState = kvrd::customTypes::fromInfo;
    QCOMPARE(text(1, 4), QStringLiteral("From INFO"));
    // The point records channels 0 and 2. With the tacho on channel 1 the text becomes "Disabled"
    // although isTachoEnabled is still true.
    tacho->tachoOptions->tachoChannel = 1; // not recorded
    QCOMPARE(text(0, 4), QStringLiteral("Disabled"));

    const auto colour = [&](int row, int column) {
        return f.model.index(row, column).data(Qt::ForegroundRole).value<QBrush>().color();
    };
    // Red marks what a point lacks: row 2 has no device, and row 0 has no recordings yet.
    QCOMPARE(colour(2, 1), QColor(Qt::red));
    QCOMPARE(colour(0, 3), QColor(Qt::red));
    // No colour is supplied for a selected device, so the empty variant converts to a default
    // brush, whose style is NoBrush. The view then uses its own colour.
    QVERIFY(f.model.index(0, 1).data(Qt::ForegroundRole).value<QBrush>().style() == Qt::NoBrush);
    // 128 is Qt::AlignVCenter, and 132 in the next check adds Qt::AlignHCenter (4). The label
    // column is thus centred vertically only, the record time both ways.
    QCOMPARE(f.model.index(0, 0).data(Qt::TextAlignmentRole), QVariant(int(128)));
    QCOMPARE(f.model.index(0, 2).data(Qt::TextAlignmentRole), QVariant(uint(132)));

    QCOMPARE(f.model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Device"));
    QCOMPARE(f.model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Record\ntime"));
    QCOMPARE(f.model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Records\ncount"));
    // The columns run from 0 to 5, so section 6 has no title.
    QVERIFY(!f.model.headerData(6, Qt::Horizontal).isValid());
    // Row headers count from one, so section 4 shows 5.
    QCOMPARE(f.model.headerData(4, Qt::Vertical), QVariant(5));
    QVERIFY(!f.model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QVERIFY(!f.model.index(0, 0).data(Qt::ToolTipRole).isValid());

    QCOMPARE(f.model.getPointsByDevice(stand), QList<points_item*>{tacho});
    // Point "c" has no device, yet asking for the null device does not return it: null matches
    // nothing.
    QVERIFY(f.model.getPointsByDevice(nullptr).isEmpty());

    // A new recording resets the views: the count follows.
    QSignalSpy records(&f.model, &points_model::recordsChanged);
    QSignalSpy reset(&f.model, &points_model::modelReset);
    tacho->recordsModel->addItem(
        std::make_unique<records_item>(QJsonObject{{"recordFileName", "r.wav"}, {"recordType", 1}}).get());
    // One recording added gives exactly one relayed signal and one reset, so attached views
    // rebuild once.
    QCOMPARE(records.size(), 1);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(text(0, 3), QStringLiteral("1"));
}

void tst_points_model::deviceReactions()
{
    fixture f;
    devices_item* first = addDevice(f.p.devices, {0});
    devices_item* second = addDevice(f.p.devices, {0});
    // "removed" sorts before "replaced", so the two points keep rows 0 and 1 in the checks below.
    points_item* removed = f.add("removed", QUuid::createUuid(), first, {0});
    points_item* replaced = f.add("replaced", QUuid::createUuid(), second, {0});

    QSignalSpy reset(&f.model, &points_model::modelReset);
    f.p.devices.removeAt(0);
    // removeAt() takes the device out of the list without deleting it, so the test has to free it.
    std::unique_ptr<devices_item> gone(first);
    QVERIFY(!removed->deviceItem);
    QVERIFY(!removed->getIsDeviceSelected());
    QCOMPARE(f.model.index(0, 1).data().toString(), QStringLiteral("Not selected"));
    QCOMPARE(f.model.index(0, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    // The removal changes the point in place and resets nothing. The new text and colour show when
    // data() is next read.
    QCOMPARE(reset.size(), 0);

    auto* successor = new devices_item(QJsonObject{{"alias", "New"}, {"deviceName", "w470"}});
    // After the removal above, the second device has moved up to row 0, so this index addresses
    // it. The replaced device is again the test's to free.
    f.p.devices.replace(f.p.devices.index(0, 0), successor);
    std::unique_ptr<devices_item> old(second);
    QCOMPARE(replaced->deviceItem, successor);
    QVERIFY(replaced->getIsDeviceSelected());
    // The successor's JSON gives no device number, and the text shows 0 for it.
    QCOMPARE(f.model.index(1, 1).data().toString(), QStringLiteral("New\n [w470:0]"));

    // A model given later: a removed device leaves an empty device of the
    // point's own; replacement keeps the flag as it was.
    kvrd::data::signalModels::devices_model later;
    devices_item* third = addDevice(later, {0});
    f.model.setDevicesModel(&later);
    replaced->setDeviceItem(third);
    later.removeAt(0);
    std::unique_ptr<devices_item> thirdGone(third);
    // Unlike the first removal, which left deviceItem null, the pointer is set here. Code that
    // wants to know whether a device was chosen must not go by the pointer alone.
    QVERIFY(replaced->deviceItem && replaced->deviceItem != third);
    QVERIFY(!replaced->isDeviceSelected);
}

void tst_points_model::pointsFileAndFolders()
{
    fixture f;
    devices_item* device = addDevice(f.p.devices, {0, 1});
    // The first "b" is displaced by the later point of its UUID.
    QJsonArray array{pointJson("first b", uuidOf(2)), pointJson("b", uuidOf(2), device, {1}),
                     pointJson("a", uuidOf(1)), QJsonValue(5)};
    QJsonDocument document(array);
    QSignalSpy changed(&f.model, &points_model::modelChanged);
    QSignalSpy records(&f.model, &points_model::recordsChanged);
    f.model.jsonToModel(&document);
    // Reading the whole array announces one change, whereas addPoint() announces one per point.
    QCOMPARE(changed.size(), 1);
    // Four elements give three points: the two under uuidOf(2) collapse into the later one, and
    // the number 5 becomes a default point.
    QCOMPARE(f.model.rowCount(), 3);
    QCOMPARE(labels(f.model), (QStringList{"", "a", "b"}));
    // Deletes the displaced "first b", so the signal counted next can come only from the point
    // that was kept.
    flushDeferred();
    // The points read are relayed like added ones.
    f.model.getPointByUuid(uuidOf(2))->recordsModel->clear();
    QCOMPARE(records.size(), 1);
    // An element that is no object gives a default point under the null UUID.
    QVERIFY(f.model.getPointByUuid(QUuid()));
    // Reading the file creates a recording folder named after the point's UUID, with braces.
    // replacePoint() does not, as the next test shows.
    QVERIFY(QDir(f.p.path() + "records/" + uuidOf(2).toString()).exists());

    // The file lists the points in UUID order, each as it writes itself.
    const QJsonArray written = f.model.modelToJson().array();
    QCOMPARE(written.size(), 3);
    QCOMPARE(written.at(0).toObject().value("uuid").toString(), QUuid().toString());
    QCOMPARE(written.at(1).toObject().value("label").toString(), QStringLiteral("a"));
    QCOMPARE(written.at(2).toObject(), f.model.getPointByUuid(uuidOf(2))->getOptions());
    QCOMPARE(written.at(2).toObject().value("deviceUuid").toString(), device->uuid.toString());

    // Read back into a second model: the same document.
    points_model again(f.p.path(), &f.p.devices, f.p.storage());
    QJsonDocument copy = f.model.modelToJson();
    again.jsonToModel(&copy);
    QCOMPARE(again.modelToJson(), f.model.modelToJson());

    QJsonDocument notArray(QJsonObject{{"label", "x"}});
    again.jsonToModel(&notArray);
    // A document whose root is not an array is ignored and does not empty the model.
    QCOMPARE(again.rowCount(), 3);

    // Deleting leaves the point to its caller, with its files.
    std::unique_ptr<points_item> deleted(f.model.getPointByUuid(uuidOf(1)));
    f.model.deletePoint(f.model.getPointRowByUuid(uuidOf(1)));
    QCOMPARE(f.model.rowCount(), 2);
    QVERIFY(!f.model.getPointByUuid(uuidOf(1)));
    f.model.deletePoint(QModelIndex());
    // This index is valid but belongs to another model. Going by its row number alone would delete
    // row 0 of f.model, so the count must stay at 2.
    f.model.deletePoint(again.index(0, 0));
    QCOMPARE(f.model.rowCount(), 2);

    // Replacing files the new point; the old one is the caller's.
    points_item* old = f.model.getPointByUuid(uuidOf(2));
    // Built from the old point's options, so it carries the same UUID and can be looked up under
    // it after the exchange.
    auto* replacement = new points_item(f.p.path(), old->getOptions(), &f.p.devices, f.p.storage());
    // The label is changed before the point is filed, so replacePoint() sorts it in under "z".
    replacement->label = QStringLiteral("z");
    f.model.replacePoint(old, replacement);
    std::unique_ptr<points_item> oldOwned(old);
    QCOMPARE(f.model.getPointByUuid(uuidOf(2)), replacement);
    QCOMPARE(labels(f.model).last(), QStringLiteral("z"));
}

void tst_points_model::replacePointRelaysRecordings()
{
    fixture f;
    points_item* old = f.add("a", uuidOf(1));
    auto* replacement = new points_item(f.p.path(), old->getOptions(), &f.p.devices, f.p.storage());
    f.model.replacePoint(old, replacement);
    std::unique_ptr<points_item> oldOwned(old);
    auto* other = new points_item(f.p.path(), pointJson("b", uuidOf(2)), &f.p.devices, f.p.storage());
    // With no old point, replacePoint() simply files the new one and connects it.
    f.model.replacePoint(nullptr, other);
    QSignalSpy records(&f.model, &points_model::recordsChanged);
    QSignalSpy diagnostic(&f.model, &points_model::useForDiagnChanged);
    QSignalSpy reset(&f.model, &points_model::modelReset);

    // The replacements are relayed as added points are.
    emit replacement->recordsModel->recordsChanged();
    emit replacement->recordsModel->useForDiagnChanged();
    emit other->recordsModel->recordsChanged();
    QCOMPARE(records.size(), 2);
    QCOMPARE(diagnostic.size(), 1);
    // Only the two recordsChanged signals reset the views. useForDiagnChanged is passed on without
    // a reset.
    QCOMPARE(reset.size(), 2);
    emit replacement->dataChanged();
    QCOMPARE(reset.size(), 3);
    // Once each, and the replaced point no longer.
    emit old->recordsModel->recordsChanged();
    emit old->recordsModel->useForDiagnChanged();
    emit old->dataChanged();
    // The old point is still alive in oldOwned, so the unchanged counts prove that its signals
    // were disconnected, not merely that it was deleted.
    QCOMPARE(records.size(), 2);
    QCOMPARE(diagnostic.size(), 1);
    QCOMPARE(reset.size(), 3);
    // No recording folder is made for a replacement.
    QVERIFY(!QDir(f.p.path() + "records/" + uuidOf(2).toString()).exists());
}

void tst_points_model::routeCsv()
{
    fixture f;
    devices_item* route = addDevice(f.p.devices, {0});
    devices_item* other = addDevice(f.p.devices, {0});
    points_item* cyrillic = f.add(QStringLiteral("Подшипник"), uuidOf(1), route, {0});
    cyrillic->comment = QStringLiteral("вал; 2");
    // Belongs to a device outside the requested list, so the expected text has no line for it.
    f.add("Fan", uuidOf(2), other, {0});
    points_item* lost = f.add("A lost", uuidOf(3), route, {0});
    lost->isDeviceSelected = false; // the flag is not looked at

    const QList<devices_item*> none;
    // No devices give no bytes at all, not even a header line.
    QVERIFY(f.model.modelToCsv(&none).isEmpty());
    const QList<devices_item*> devices{route};
    const QByteArray csv = f.model.modelToCsv(&devices);
    // Each line is UUID, label and comment, split by semicolons and ended by CR LF. Lines follow
    // the row order by label, so "A lost" with UUID 3 precedes the Cyrillic label with UUID 1. The
    // nine Cyrillic letters take one byte each, and the semicolon inside the comment is written as
    // it stands.
    const QByteArray expected = uuidOf(3).toString().toLatin1() + ";A lost;\r\n" +
                                uuidOf(1).toString().toLatin1() +
                                ";\xcf\xee\xe4\xf8\xe8\xef\xed\xe8\xea;\xe2\xe0\xeb; 2\r\n";
    QCOMPARE(csv, expected);
}

void tst_points_model::renameKeepsRowUntilNextChange()
{
    fixture f;
    points_item* a = f.add("a", uuidOf(1));
    f.add("b", uuidOf(2));
    QSignalSpy reset(&f.model, &points_model::modelReset);
    QJsonObject renamed = a->getOptions();
    renamed.insert("label", "z");
    a->parseJson(&renamed);
    emit a->dataChanged();
    // The point's dataChanged resets the views but does not sort the rows again.
    QCOMPARE(reset.size(), 1);
    // The point still holds row 0 although its label "z" now belongs after "b". A row number
    // therefore must not be worked out from the labels after a rename.
    QCOMPARE(f.model.getPointByRow(0), a);
    f.add("c", uuidOf(3));
    // Adding a point sorts all rows anew, which also moves the renamed one to its place.
    QCOMPARE(labels(f.model), (QStringList{"b", "c", "z"}));
}

void tst_points_model::itemModelTester()
{
    fixture f;
    // The tester checks the model whenever it signals a change, so it has to exist before the
    // points are added and deleted. Violations are reported as test failures.
    QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    devices_item* device = addDevice(f.p.devices, {0, 1});
    f.add("one", QUuid::createUuid(), device, {0, 1});
    f.add("two");
    points_item* three = f.add("three");
    std::unique_ptr<points_item> owned(three);
    f.model.deletePoint(f.model.getPointRowByUuid(three->uuid));
    QCOMPARE(f.model.rowCount(), 2);
    QCOMPARE(f.model.columnCount(), 6);
    // The model is a flat table: a cell has no child rows.
    QCOMPARE(f.model.rowCount(f.model.index(0, 0)), 0);
}

QTEST_MAIN(tst_points_model)
#include "tst_points_model.moc"
