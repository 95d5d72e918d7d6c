// Point records on a real project: the normalised comparison, writing the
// server's point back as a new or updated point, the merge of a server
// record list by key text, dropping recording records, and the result
// counts a view shows.
#include "sync_test_support.h"

#include <kvrd/data/sync/r_point.h>
#include <kvrd/data/sync/r_record.h>

#include <QDir>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace kvrd::data::sync;
using kvrd::data::pointModels::points_item;
using records_test::patched;
using storage_test::log_capture;
using sync_test::debugLine;
using sync_test::recorded_project;
using sync_test::serverRecord;

namespace {

// The options are nested as a JSON object, not as text. Their own "uuid" is independent of
// point_uuid, which several tests use to make the two disagree.
QJsonObject pointElement(const QString& uuid, const QJsonObject& options)
{
    return QJsonObject{{"point_uuid", uuid}, {"point_options_json", options}};
}

// The point-runtime keys with their defaults.
QJsonObject daemonDefaults()
{
    // Normalising an empty object fills in every default, so the keys of the result are those a
    // server may leave out without making a difference.
    return points_item::normalizedDaemonOptions(QJsonObject());
}

// Takes the object by value, so the caller's copy keeps its keys.
QJsonObject without(QJsonObject object, const QStringList& keys)
{
    for (const QString& key : keys)
        object.remove(key);
    return object;
}

// The keys come in map order, sorted by UUID text and not in the order the recordings were added.
QStringList keysOf(const r_point& point)
{
    return point.records.keys();
}

} // namespace

// Every test gets a project of its own with at least two points, so a change to one can be checked
// against the other.
class tst_sync_points : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void metaSurface();
    void localAndRemoteConstruction();

    void compare_data();
    void compare();
    void remoteSavedAsNewPoint_data();
    void remoteSavedAsNewPoint();
    void remoteWithoutUsableUuid_data();
    void remoteWithoutUsableUuid();
    void notEqualSavedInPlace();
    void notEqualWithoutPoint();
    void localAndBothUntouched_data();
    void localAndBothUntouched();

    void recordsByKeyText_data();
    void recordsByKeyText();
    void dropRecord();

    void resultCounts_data();
    void resultCounts();
    void resultStateChangesOnlyWhenDifferent();

private:
    std::unique_ptr<recorded_project> p;
    std::unique_ptr<log_capture> log;
};

void tst_sync_points::init()
{
    p = std::make_unique<recorded_project>();
    // After the project: loading one installs a message handler of its own.
    log = std::make_unique<log_capture>();
}

void tst_sync_points::cleanup()
{
    // Undone in the reverse order of init(): the capture ends before the project it was installed
    // after.
    log.reset();
    p.reset();
}

// Guards what the two classes show to Qt's meta-object system, where names and members can be
// reached by text and a change would not fail to compile.
void tst_sync_points::metaSurface()
{
    const QList<std::pair<const QMetaObject*, const char*>> kinds{
        {&r_point::staticMetaObject, "kvrd::data::sync::r_point"},
        {&r_record::staticMetaObject, "kvrd::data::sync::r_record"}};
    for (const auto& [meta, name] : kinds) {
        QCOMPARE(meta->className(), name);
        QCOMPARE(meta->superClass(), &r_base::staticMetaObject);
        // methodOffset() is the number of inherited methods. Equal counts mean that the class adds
        // no signal, slot or invokable of its own, so changed() comes from r_base. The same holds
        // for the properties below.
        QCOMPARE(meta->methodCount(), meta->methodOffset());
        QCOMPARE(meta->propertyCount(), meta->propertyOffset());
    }
}

void tst_sync_points::localAndRemoteConstruction()
{
    p->addRecording(0, "a", 10);
    p->addRecording(0, "b", 5);
    points_item* point = p->point(0);
    // Drops what creating the project and the recordings logged, so that the counts at the end
    // cover the two point records alone.
    log->clear();
    {
        // The inner block ends the lives of both records before the log is read, because the
        // "deleted" lines come from their destructors.
        r_point local(p->get(), point);
        QCOMPARE(local.state, LOCAL);
        QCOMPARE(local.uuid, point->uuid.toString());
        QCOMPARE(local.pointItem, point);
        QCOMPARE(local.localJson, point->itemToJson());
        QVERIFY(local.remoteJson.isEmpty());
        // The starting state claims the same server and a load in progress, which is why a fresh
        // record answers "Loading..." and not "Unavailable".
        QCOMPARE(local.resultsState, (QJsonObject{{"same_server", true}, {"both_loading", true}}));
        // One LOCAL record per recording, under its braced UUID.
        QCOMPARE(local.records.size(), 2);
        for (const QJsonObject& row : std::as_const(p->rows)) {
            r_record* record = local.records.value(row["uuid"].toString());
            QVERIFY(record);
            QCOMPARE(record->state, LOCAL);
            QCOMPARE(record->pointItem, point);
            QCOMPARE(record->localFileName, row["recordFileName"].toString());
        }
        // A recording record's changed() is the point record's too.
        QSignalSpy changed(&local, &r_base::changed);
        // Emitted from outside on behalf of the record, to test the relay alone without changing
        // any data.
        emit local.records.first()->changed();
        QCOMPARE(changed.count(), 1);

        // "{SERVER}" is no valid UUID. The constructor keeps the text as it came; whether it can
        // name a point matters only in saveToLocal().
        r_point remote(p->get(), pointElement("{SERVER}", QJsonObject{{"label", "Remote P"}}));
        QCOMPARE(remote.state, REMOTE);
        QCOMPARE(remote.uuid, QStringLiteral("{SERVER}"));
        QVERIFY(!remote.pointItem);
        QVERIFY(remote.localJson.isEmpty());
        QCOMPARE(remote.remoteJson["label"].toString(), QStringLiteral("Remote P"));
        QVERIFY(remote.records.isEmpty());
    }
    QCOMPARE(log->matching(QtDebugMsg, debugLine("r_point", "local created [ P0 ]")).size(), 1);
    QCOMPARE(log->matching(QtDebugMsg, debugLine("r_point", "remote created [ Remote P ]")).size(), 1);
    // A side without JSON leaves its label empty, so the spaces in these two texts are part of the
    // expected line.
    QCOMPARE(log->matching(QtDebugMsg, debugLine("r_point", "deleted [ remote label: , local label: P0  ]"))
                 .size(),
             1);
    QCOMPARE(
        log->matching(QtDebugMsg, debugLine("r_point", "deleted [ remote label: Remote P, local label:   ]"))
            .size(),
        1);
    // The point record deleted its recording records.
    QCOMPARE(log->matching(QtDebugMsg, "\\[SYNC\\]\\[r_record\\] deleted").size(), 2);
}

// The remote side is the local point's JSON with the patch applied and the listed keys taken out
// afterwards. An empty localLaunchMode leaves the point as it is.
void tst_sync_points::compare_data()
{
    QTest::addColumn<QString>("localLaunchMode");
    QTest::addColumn<QJsonObject>("patch");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<int>("expected");
    QTest::newRow("the same point") << "" << QJsonObject() << QStringList() << int(BOTH);
    // An absent point-runtime key counts as its default. The local point holds those defaults, so
    // both sides are equal although their JSON texts differ.
    QTest::newRow("point-runtime keys absent, local holds their defaults")
        << "" << QJsonObject() << daemonDefaults().keys() << int(BOTH);
    // The absent key again stands for the default, but the local value is SERVER_PUBLICATION, so
    // the sides differ. A comparison that merely skipped absent keys would wrongly answer BOTH.
    QTest::newRow("point-runtime key absent, local holds another value")
        << "SERVER_PUBLICATION" << QJsonObject() << QStringList{"daemonLaunchMode"} << int(NOT_EQ);
    QTest::newRow("another label") << "" << QJsonObject{{"label", "P0 new"}} << QStringList() << int(NOT_EQ);
    QTest::newRow("another debug flag")
        << "" << QJsonObject{{"daemonDebugEnabled", true}} << QStringList() << int(NOT_EQ);
    // "comment" is not a point-runtime key. Nothing is filled in for it, and its absence is a
    // difference.
    QTest::newRow("an absent key without default")
        << "" << QJsonObject() << QStringList{"comment"} << int(NOT_EQ);
}

void tst_sync_points::compare()
{
    QFETCH(QString, localLaunchMode);
    QFETCH(QJsonObject, patch);
    QFETCH(QStringList, removed);
    QFETCH(int, expected);
    points_item* point = p->point(0);
    // Has to come before the record is built, because the constructor takes the point's JSON into
    // localJson.
    if (!localLaunchMode.isEmpty())
        point->daemonLaunchMode = localLaunchMode;
    r_point record(p->get(), point);
    const QJsonObject remote = without(patched(point->itemToJson(), patch), removed);
    QSignalSpy changed(&record, &r_base::changed);
    record.setRemoteData(pointElement(record.uuid, remote));
    // The server's JSON is kept exactly as sent; normalising serves the comparison and must not
    // leak into the stored copy.
    QCOMPARE(record.remoteJson, remote);
    QCOMPARE(record.state, syncState(expected));
    QCOMPARE(changed.count(), 1);

    // A record from the server has no local side: it stays REMOTE, silently.
    r_point server(p->get(), pointElement(record.uuid, QJsonObject{{"label", "x"}}));
    QSignalSpy serverChanged(&server, &r_base::changed);
    server.setRemoteData(pointElement(record.uuid, remote));
    QCOMPARE(server.state, REMOTE);
    QCOMPARE(server.remoteJson, remote);
    QCOMPARE(serverChanged.count(), 0);
}

// The new point is filed under the UUID of the key, whatever its spelling. The state afterwards
// depends on whether the "uuid" text in the options equals the one the local point writes.
void tst_sync_points::remoteSavedAsNewPoint_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("expected");
    // The key as the server sends it; the options hold the same text or,
    // in the last row, another point's UUID.
    QTest::newRow("braced lower case") << "braced" << int(BOTH);
    // The point writes its UUID as "{ab...}" while the options say "AB..." without braces. It is
    // the same UUID but other text, so the sides stay NOT_EQ.
    QTest::newRow("upper case without braces") << "bare upper" << int(NOT_EQ);
    // The options carry the UUID of point 1, the new point that of the key, so this difference is
    // real.
    QTest::newRow("options name another point") << "foreign options uuid" << int(NOT_EQ);
}

void tst_sync_points::remoteSavedAsNewPoint()
{
    QFETCH(QString, form);
    QFETCH(int, expected);
    // Gives point 1 a recording, so that a new point wrongly taking over point 1's identity would
    // show it in its recordsModel.
    p->addRecording(1, "other");
    const QUuid id = QUuid::createUuid();
    QString key = id.toString();
    if (form == "bare upper")
        key = id.toString(QUuid::WithoutBraces).toUpper();
    // In the first two rows the options repeat the key's text. In the last row the key stays valid
    // and only the options point elsewhere.
    const QString optionsUuid = form == "foreign options uuid" ? p->content.pointUuids.at(1).toString() : key;
    // A whole point JSON, as the server keeps it.
    const QJsonObject options = patched(p->point(0)->itemToJson(), {{"label", "Gearbox"},
                                                                    {"comment", "output shaft"},
                                                                    {"uuid", optionsUuid},
                                                                    {"defaultRecordTime", 25}});
    const int before = p->get()->pointsModel->rowCount();
    r_point record(p->get(), pointElement(key, options));
    QSignalSpy changed(&record, &r_base::changed);
    QSignalSpy modified(p->get(), &kvrd::data::project::projectModified);
    record.saveToLocal();

    QCOMPARE(p->get()->pointsModel->rowCount(), before + 1);
    // Looked up by the parsed UUID: a point filed under the text of the options would not be found
    // here in the last row.
    points_item* point = p->get()->pointsModel->getPointByUuid(id);
    QVERIFY(point);
    QCOMPARE(point->label, QStringLiteral("Gearbox"));
    QCOMPARE(point->comment, QStringLiteral("output shaft"));
    QCOMPARE(point->defaultRecordTime, 25);
    QVERIFY(point->getIsDeviceSelected());
    // The other point is untouched and the new one has its folder.
    QVERIFY(p->point(1));
    // In the last row the options name this very point, so it must be neither overwritten nor
    // replaced.
    QCOMPARE(p->point(1)->uuid, p->content.pointUuids.at(1));
    QCOMPARE(p->point(1)->recordsModel->rowCount(), 1);
    // The folder is named by the braced lower-case form, even when the server sent the key in
    // upper case without braces.
    QVERIFY(QFileInfo(p->project->folder() + "records/" + id.toString()).isDir());
    // Its recordings are its own, never another point's.
    QCOMPARE(point->recordsModel->rowCount(), 0);

    // localJson is read back from the finished point and not copied from the server, which is what
    // lets the comparison see a differing UUID text.
    QCOMPARE(record.localJson, point->itemToJson());
    QCOMPARE(record.state, syncState(expected));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(modified.count(), 1);
    QVERIFY(!p->get()->saved);
    // The record does not take the point it made.
    QVERIFY(!record.pointItem);
}

// None of the five keys gives a UUID to file a point under, and saveToLocal() has to leave
// everything as it was.
void tst_sync_points::remoteWithoutUsableUuid_data()
{
    QTest::addColumn<QJsonValue>("key");
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("empty") << QJsonValue("");
    QTest::newRow("no UUID") << QJsonValue("pump-1");
    // This one is well-formed text and parses without trouble, so a check of the syntax alone
    // would let it through.
    QTest::newRow("nil UUID") << QJsonValue(QUuid().toString());
    QTest::newRow("a number") << QJsonValue(7);
}

void tst_sync_points::remoteWithoutUsableUuid()
{
    QFETCH(QJsonValue, key);
    QJsonObject element{{"point_options_json", QJsonObject{{"label", "Nameless"}}}};
    // An undefined value stands for a missing key, so the "absent" row is sent without the key.
    if (!key.isUndefined())
        element.insert("point_uuid", key);
    // Model and folder list are taken before the save. Comparing them whole catches a half-made
    // point as well, such as a folder without its entry.
    const QByteArray points = p->get()->pointsModel->modelToJson().toJson();
    const QStringList folders = QDir(p->project->folder() + "records").entryList(QDir::Dirs);
    r_point record(p->get(), element);
    QSignalSpy changed(&record, &r_base::changed);
    QSignalSpy modified(p->get(), &kvrd::data::project::projectModified);
    record.saveToLocal();
    QCOMPARE(record.state, REMOTE);
    QVERIFY(record.localJson.isEmpty());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(modified.count(), 0);
    QCOMPARE(p->get()->pointsModel->modelToJson().toJson(), points);
    QCOMPARE(QDir(p->project->folder() + "records").entryList(QDir::Dirs), folders);
}

// Saving a differing point updates the existing object and does not replace it, so whoever holds a
// pointer to it, and its recordings, are unaffected. Its identity stays local even when the
// server's copy claims another UUID.
void tst_sync_points::notEqualSavedInPlace()
{
    p->addRecording(0, "a");
    points_item* point = p->point(0);
    r_point record(p->get(), point);
    // The server's copy: another label and record time, its own idea of the UUID.
    const QJsonObject remote =
        patched(point->itemToJson(),
                {{"label", "P0 north"}, {"defaultRecordTime", 60}, {"uuid", QUuid().toString()}});
    record.setRemoteData(pointElement(record.uuid, remote));
    QCOMPARE(record.state, NOT_EQ);

    QSignalSpy changed(&record, &r_base::changed);
    QSignalSpy dataChanged(point, &points_item::dataChanged);
    QSignalSpy modified(p->get(), &kvrd::data::project::projectModified);
    record.saveToLocal();
    // The same address proves that the point was changed in place.
    QCOMPARE(p->point(0), point);
    QCOMPARE(point->label, QStringLiteral("P0 north"));
    QCOMPARE(point->defaultRecordTime, 60);
    // Filed and kept under its own UUID, with its recordings.
    QCOMPARE(point->uuid, p->content.pointUuids.at(0));
    // Work put off to the event loop has to run first, or a later loss of the recording would go
    // unnoticed.
    points_test::flushDeferred();
    QCOMPARE(point->recordsModel->rowCount(), 1);
    QCOMPARE(dataChanged.count(), 1);
    QCOMPARE(modified.count(), 1);
    QCOMPARE(record.localJson, point->itemToJson());
    // Only the server's nil UUID differs now.
    QCOMPARE(record.state, NOT_EQ);
    QCOMPARE(changed.count(), 1);

    // With the server's UUID right the sides meet.
    record.setRemoteData(pointElement(record.uuid, patched(remote, {{"uuid", record.uuid}})));
    record.saveToLocal();
    QCOMPARE(record.state, BOTH);
}

void tst_sync_points::notEqualWithoutPoint()
{
    r_point record(p->get(), p->point(0));
    record.setRemoteData(pointElement(record.uuid, QJsonObject{{"label", "gone"}}));
    QCOMPARE(record.state, NOT_EQ);
    // The point leaves the project before the save.
    QModelIndex row = p->get()->pointsModel->getPointRowByUuid(p->content.pointUuids.at(0));
    // Taking the point out of the model does not delete it, so the test takes ownership before the
    // row goes. The item stays alive during the save: it is its absence from the project that has
    // to stop the write, not a missing object.
    std::unique_ptr<points_item> removed(p->point(0));
    p->get()->pointsModel->deletePoint(row);
    QVERIFY(!p->point(0));
    // Kept to show that a save without a target does not touch the record's own copy either.
    const QJsonObject local = record.localJson;
    QSignalSpy changed(&record, &r_base::changed);
    QSignalSpy modified(p->get(), &kvrd::data::project::projectModified);
    record.saveToLocal();
    QCOMPARE(record.state, NOT_EQ);
    QCOMPARE(record.localJson, local);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(modified.count(), 0);
    QVERIFY(!p->point(0));
}

void tst_sync_points::localAndBothUntouched_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("LOCAL") << int(LOCAL);
    QTest::newRow("BOTH") << int(BOTH);
}

// Only REMOTE and NOT_EQ have something to write. For the other two states saveToLocal() must be
// without effect, down to the signals.
void tst_sync_points::localAndBothUntouched()
{
    QFETCH(int, state);
    points_item* point = p->point(0);
    r_point record(p->get(), point);
    // State and JSON are set directly, past the comparison, which would make this NOT_EQ. The
    // differing label would show up in the point if anything were written.
    record.remoteJson = QJsonObject{{"label", "server"}};
    record.state = syncState(state);
    const QJsonObject before = point->itemToJson();
    QSignalSpy changed(&record, &r_base::changed);
    QSignalSpy dataChanged(point, &points_item::dataChanged);
    QSignalSpy modified(p->get(), &kvrd::data::project::projectModified);
    record.saveToLocal();
    QCOMPARE(record.state, syncState(state));
    QCOMPARE(point->itemToJson(), before);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(dataChanged.count(), 0);
    QCOMPARE(modified.count(), 0);
}

// Records are matched by the text of the key, not by the UUID it stands for. Another spelling
// gives a second record with state REMOTE, and the local one stays LOCAL.
void tst_sync_points::recordsByKeyText_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("localState");
    QTest::newRow("the same text") << "same" << 1 << int(BOTH);
    QTest::newRow("upper case") << "upper" << 2 << int(LOCAL);
    QTest::newRow("without braces") << "bare" << 2 << int(LOCAL);
}

void tst_sync_points::recordsByKeyText()
{
    QFETCH(QString, form);
    QFETCH(int, records);
    QFETCH(int, localState);
    const QJsonObject row = p->addRecording(0, "a");
    // Parsed once, so the three spellings tested come from the same UUID.
    const QUuid id = QUuid::fromString(row["uuid"].toString());
    QString key = id.toString();
    if (form == "upper")
        key = key.toUpper();
    else if (form == "bare")
        key = id.toString(QUuid::WithoutBraces);
    r_point point(p->get(), p->point(0));
    QSignalSpy changed(&point, &r_base::changed);
    point.setRecordsSyncState(QJsonArray{serverRecord(key, "record_a.wav", 1, row)});
    // One changed() of the point for the list, after the one relayed from
    // the local record that compared; a new record says nothing through it.
    QCOMPARE(changed.count(), form == "same" ? 2 : 1);
    QCOMPARE(point.records.size(), records);
    QCOMPARE(point.records.value(id.toString())->state, syncState(localState));
    QCOMPARE(point.records.value(key)->state, form == "same" ? BOTH : REMOTE);
    // One record in all means none is REMOTE; two mean that the second is the server's.
    QCOMPARE(point.getRecordsCountBySyncState(REMOTE), records - 1);
    QCOMPARE(point.getRecordsBySyncState(LOCAL).size(), localState == LOCAL ? 1 : 0);

    // An empty list changes nothing but still says so once.
    const int before = changed.count();
    point.setRecordsSyncState(QJsonArray());
    QCOMPARE(changed.count(), before + 1);
    QCOMPARE(point.records.size(), records);
}

void tst_sync_points::dropRecord()
{
    p->addRecording(0, "a");
    p->addRecording(0, "b", 1);
    r_point point(p->get(), p->point(0));
    const QStringList keys = keysOf(point);
    // Whichever record comes first by key, which need not be the recording named "a".
    r_record* a = point.records.value(keys.at(0));
    QSignalSpy changed(&point, &r_base::changed);

    // Not in the map under its key, another object there, null: nothing.
    r_record stranger(p->get(), p->point(0), serverRecord("{stranger}", "s.wav", 1, {}));
    r_record lookalike(p->get(), p->point(0), serverRecord(a->uuid, "s.wav", 1, {}));
    point.dropRecord(&stranger);
    point.dropRecord(&lookalike);
    point.dropRecord(nullptr);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(keysOf(point), keys);

    point.dropRecord(a);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(keysOf(point), QStringList{keys.at(1)});
    // No longer relayed, and still alive: the caller decides its fate.
    emit a->changed();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(a->state, LOCAL);
    // Dropping again finds nothing under the key and stays silent, so a second call does no harm.
    point.dropRecord(a);
    QCOMPARE(changed.count(), 1);
    // Once dropped, the record is no longer deleted by the point, so the test has to do it.
    delete a;
}

// The checks have an order: another server gives "Unavailable" before anything else; then the
// counts must be known, or the answer is "Loading..." or "Unavailable" depending on both_loading;
// only then is a number looked up.
void tst_sync_points::resultCounts_data()
{
    QTest::addColumn<QJsonObject>("flags");
    QTest::addColumn<bool>("sameServer");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("state");
    QTest::addColumn<QVariant>("expected");

    const QJsonObject allKnown{{"local_known", true}, {"remote_known", true}, {"both_known", true}};
    const QVariant loading = QStringLiteral("Loading...");
    const QVariant unavailable = QStringLiteral("Unavailable");
    QTest::newRow("local point count truncated")
        << allKnown << true << "point" << int(LOCAL) << QVariant(3LL);
    QTest::newRow("local analyser count") << allKnown << true << "analizer" << int(LOCAL) << QVariant(12LL);
    QTest::newRow("remote negative truncated towards zero")
        << allKnown << true << "point" << int(REMOTE) << QVariant(-2LL);
    // 1e300 does not fit into a qint64, and converting such a double directly is undefined in C++,
    // so the value has to be limited first.
    QTest::newRow("remote count beyond 64 bits held at the limit")
        << allKnown << true << "analizer" << int(REMOTE) << QVariant(std::numeric_limits<qint64>::max());
    // The "both" counts name only the other point. Once the counts are known, a missing entry
    // means zero and not unknown.
    QTest::newRow("both, a missing category") << allKnown << true << "object" << int(BOTH) << QVariant(0LL);
    // The answer is an invalid QVariant, which a view can tell apart from a count of 0.
    QTest::newRow("NOT_EQ has no side") << allKnown << true << "point" << int(NOT_EQ) << QVariant();
    QTest::newRow("another server") << allKnown << false << "point" << int(LOCAL) << unavailable;
    // Counts from another server would not help once loaded either, so there is nothing to wait
    // for.
    QTest::newRow("another server while loading")
        << patched(allKnown, {{"both_loading", true}}) << false << "point" << int(BOTH) << unavailable;
    QTest::newRow("both unknown, the side known, both loading")
        << QJsonObject{{"local_known", true}, {"both_loading", true}} << true << "point" << int(LOCAL)
        << loading;
    // A known side is not enough without both_known, and its own local_loading does not count as
    // loading; both_loading decides.
    QTest::newRow("both unknown, the side known, only the side loading")
        << QJsonObject{{"local_known", true}, {"local_loading", true}} << true << "point" << int(LOCAL)
        << unavailable;
    QTest::newRow("both known, the side unknown, both loading")
        << QJsonObject{{"both_known", true}, {"both_loading", true}} << true << "point" << int(REMOTE)
        << loading;
    // A JSON value that is not a boolean reads as false, so neither 1 nor the text "true" makes a
    // count known or loading.
    QTest::newRow("flags that are no booleans")
        << QJsonObject{{"both_known", 1}, {"local_known", "true"}, {"both_loading", 1}} << true << "point"
        << int(LOCAL) << unavailable;
}

void tst_sync_points::resultCounts()
{
    QFETCH(QJsonObject, flags);
    QFETCH(bool, sameServer);
    QFETCH(QString, category);
    QFETCH(int, state);
    QFETCH(QVariant, expected);
    r_point record(p->get(), p->point(0));
    // A fresh record is loading.
    QCOMPARE(record.getResultsCountBySyncState("point", LOCAL), QVariant(QStringLiteral("Loading...")));

    // The inventory covers both points; the key is the UUID without braces in lower case.
    const QString own = p->content.pointUuids.at(0).toString(QUuid::WithoutBraces);
    const QString other = p->content.pointUuids.at(1).toString(QUuid::WithoutBraces);
    QJsonObject counts = flags;
    counts.insert("local", QJsonObject{{own, QJsonObject{{"point", 3.9}, {"analizer", 12}}},
                                       {other, QJsonObject{{"point", 100}}}});
    counts.insert("remote", QJsonObject{{own, QJsonObject{{"point", -2.7}, {"analizer", 1e300}}}});
    counts.insert("both", QJsonObject{{other, QJsonObject{{"object", 5}}}});
    record.setResultsSyncState(counts, sameServer);
    const QVariant answer = record.getResultsCountBySyncState(category, syncState(state));
    QCOMPARE(answer.isValid(), expected.isValid());
    if (expected.isValid()) {
        // QVariant compares numbers across types, so an int 3 would equal a 64-bit 3. The type is
        // therefore checked on its own.
        QCOMPARE(answer.typeId(), expected.typeId());
        QCOMPARE(answer, expected);
    }
}

// The state is reduced to this point before it is compared with the previous one. An inventory for
// the whole project can then be handed to every point record without each of them signalling.
void tst_sync_points::resultStateChangesOnlyWhenDifferent()
{
    r_point record(p->get(), p->point(0));
    const QString own = p->content.pointUuids.at(0).toString(QUuid::WithoutBraces);
    const QString other = p->content.pointUuids.at(1).toString(QUuid::WithoutBraces);
    QJsonObject counts{{"both_known", true},
                       {"local_known", true},
                       {"local", QJsonObject{{own, QJsonObject{{"point", 1}}}}}};
    QSignalSpy changed(&record, &r_base::changed);
    record.setResultsSyncState(counts, true);
    record.setResultsSyncState(counts, true);
    // The first call replaces the loading state and signals; the second brings the same data and
    // stays silent.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(record.resultsState["local"].toObject(), (QJsonObject{{"point", 1}}));
    QCOMPARE(record.resultsState["remote_loading"], QJsonValue(false));
    // The input has three keys and the stored state ten: absent ones are filled in, as
    // remote_loading with false above. A stored state that followed the input's keys would differ
    // whenever a flag was left out.
    QCOMPARE(record.resultsState.size(), 10);

    // Another point's counts are not this point's business.
    counts.insert("local", QJsonObject{{own, QJsonObject{{"point", 1}}}, {other, QJsonObject{{"point", 9}}}});
    // The input differs from the last one, but the part kept for this point is still a point count
    // of 1.
    record.setResultsSyncState(counts, true);
    QCOMPARE(changed.count(), 1);
    // The server flag is part of the state.
    record.setResultsSyncState(counts, false);
    QCOMPARE(changed.count(), 2);
    // The counts are still known and stored, yet they are not shown while they belong to another
    // server.
    QCOMPARE(record.getResultsCountBySyncState("point", LOCAL), QVariant(QStringLiteral("Unavailable")));
}

int main(int argc, char** argv)
{
    // Written out in place of a QTest main macro to choose QGuiApplication. The application object
    // has to exist before the test object is built.
    QGuiApplication app(argc, argv);
    tst_sync_points test;
    // Tells QTest where this source lies, which its own main macros do as well and which finding
    // test data relies on.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sync_points.moc"
