// The project sync container on a real project: the records it builds from
// the project folders and models, the merge of the server's lists, drops,
// the state queries, and the fixed records across refresh and clear.
#include "sync_test_support.h"

#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/sync/r_project.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace kvrd::data::sync;
using project_test::writeBytes;
using storage_test::log_capture;
using sync_test::debugLine;
using sync_test::loaded_project;
using sync_test::recorded_project;

namespace {

// The key stands beside the options, not inside them, so a test can pair any key with any content.
QJsonObject pointElement(const QString& uuid, const QJsonObject& options)
{
    return QJsonObject{{"point_uuid", uuid}, {"point_options_json", options}};
}

// There is no key beside the options here: a device is filed under the uuid inside them.
QJsonObject deviceElement(const QJsonObject& device)
{
    return QJsonObject{{"device_options_json", device}};
}

// An undefined location leaves the key out altogether, which is how the "no location" row is made.
// Any other value, even a number, is put in as it is.
QJsonObject fileElement(const QJsonValue& location, const QString& name, const QString& content)
{
    QJsonObject element{{"file_name", name}, {"file_content", content}};
    if (!location.isUndefined())
        element.insert("location", location);
    return element;
}

// Gives the order of QMap::keys() on text keys, so the result can be compared with a container's
// map directly.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Replaces the folder with one holding these files (name → text).
void fillFolder(const QString& folder, const QMap<QString, QByteArray>& files)
{
    // Clears what the folder held before, so the lists expected later are complete. The folder
    // must end in '/', as the names are appended to it directly.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (auto it = files.begin(); it != files.end(); ++it) {
        // A name may contain sub-folders: "lib/util.js" needs lib/ to exist before the file can be
        // written.
        QDir().mkpath(QFileInfo(folder + it.key()).absolutePath());
        // In a helper QVERIFY returns from the helper only. The failure is recorded, but the
        // calling test goes on.
        QVERIFY(writeBytes(folder + it.key(), it.value()));
    }
}

// scripts/ and daemonConfigs/ with sub-folders, hidden entries and links.
void standardFiles(const QString& root)
{
    // Of these five only main.js and lib/util.js are to be listed. A leading dot hides a file, and
    // also everything below a folder that has one.
    fillFolder(root + "scripts/", {{"main.js", "var a;"},
                                   {"lib/util.js", "var u;"},
                                   {".hidden.js", "var h;"},
                                   {".cache/inner.js", "var c;"},
                                   {"lib/.old.js", "var o;"}});
    // Lies beside scripts/, so foreign.js can be reached only through the link made below.
    fillFolder(root + "outside/", {{"foreign.js", "var f;"}});
    QVERIFY(QFile::link(root + "scripts/main.js", root + "scripts/alias.js"));
    // The link to a file is listed like a file, but the link to a folder is not followed:
    // foreign.js appears in no expected list.
    QVERIFY(QFile::link(root + "outside", root + "scripts/linked"));
    fillFolder(root + "daemonConfigs/", {{"point.json", "{}"}, {"site/north/point.json", "{\"a\":1}"}});
}

} // namespace

// Each test works on a fresh recorded project with the standard files on disk and builds its own
// r_project from it. The server's side is played by JSON arrays handed straight to the
// set...SyncState() methods, so no network is involved. What cannot be seen from outside, such as
// temporary records being deleted, is counted in the captured log.
class tst_sync_project : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refreshBuildsLocalRecords();
    void listFilesRecursively();
    void missingFolders();
    void configurationRoot();

    void mergePoints();
    void mergeDevices();
    void mergeFiles_data();
    void mergeFiles();
    void drops();

    void stateQueries_data();
    void stateQueries();
    void recordsBySyncState();
    void fileLookup_data();
    void fileLookup();
    void fixedRecordsAcrossRefreshAndClear();

private:
    std::unique_ptr<log_capture> log;
    std::unique_ptr<recorded_project> p;
};

void tst_sync_project::init()
{
    p = std::make_unique<recorded_project>();
    // The files must be there before a test builds its container, because the constructor already
    // reads the folders.
    standardFiles(p->project->folder());
    // After the project: loading one installs a message handler of its own.
    log = std::make_unique<log_capture>();
}

void tst_sync_project::cleanup()
{
    // Undoes init() in reverse order, the log capture before the project it was set up after.
    log.reset();
    p.reset();
}

void tst_sync_project::refreshBuildsLocalRecords()
{
    // Added before the container is built, so that the constructor finds it: one recording for the
    // first point, none for the second.
    p->addRecording(0, "a");
    // From here on the log holds only what the container and its records write, which the exact
    // counts below rely on.
    log->clear();
    QObject owner;
    auto* container = new r_project(p->get(), &owner);
    QCOMPARE(container->parent(), &owner);
    QCOMPARE(container->state, LOCAL);
    QCOMPARE(container->projectUuid, p->get()->projectUUID.toString());
    QCOMPARE(log->matching(QtDebugMsg, debugLine("r_project", "created [ " + container->projectUuid + " ]"))
                 .size(),
             1);

    QStringList pointKeys;
    for (const QUuid& uuid : p->content.pointUuids)
        pointKeys.append(uuid.toString());
    QCOMPARE(container->points.keys(), sorted(pointKeys));
    for (const r_point* point : std::as_const(container->points)) {
        QCOMPARE(point->state, LOCAL);
        QVERIFY(point->pointItem);
        // Without a QObject parent the records are not deleted along with the container by Qt. The
        // container has to do it, and the count of deletions at the end checks that.
        QVERIFY(!point->parent());
    }
    // Each point record holds the point's recordings.
    QCOMPARE(container->points.value(pointKeys.at(0))->records.size(), 1);
    QCOMPARE(container->points.value(pointKeys.at(1))->records.size(), 0);
    QCOMPARE(container->devices.keys(), QStringList{p->content.deviceUuid.toString()});
    QCOMPARE(container->devices.first()->state, LOCAL);

    // The hidden files and the linked folder are missing here, and the keys keep the sub-folder
    // with '/' as separator.
    QCOMPARE(container->scripts.keys(), (QStringList{"alias.js", "lib/util.js", "main.js"}));
    QCOMPARE(container->daemonConfigs.keys(), (QStringList{"point.json", "site/north/point.json"}));
    const r_file* util = container->scripts.value("lib/util.js");
    QCOMPARE(util->location, QStringLiteral("scripts"));
    // The directory is the root of the location, not lib/. The sub-folder is part of the key, so
    // directory plus key gives the full path.
    QCOMPARE(util->directory, p->project->folder() + "scripts/");
    QCOMPARE(util->localContent, QByteArray("var u;"));
    QCOMPARE(util->state, LOCAL);
    QCOMPARE(container->daemonConfigs.value("site/north/point.json")->location,
             QStringLiteral("daemonConfigs"));
    // A link to a file reads the file.
    QCOMPARE(container->scripts.value("alias.js")->localContent, QByteArray("var a;"));

    QVERIFY(container->objectStructure && container->projectOptions);
    QVERIFY(!container->objectStructure->localJson["items"].toArray().isEmpty());
    QCOMPARE(container->projectOptions->localJson["projectTitle"].toString(), QStringLiteral("Pump station"));

    // Deleted by hand, ahead of its parent, so that the destructor's messages can be checked here.
    delete container;
    QCOMPARE(log->matching(QtDebugMsg,
                           debugLine("r_project", "deleted [ " + p->get()->projectUUID.toString() + " ]"))
                 .size(),
             1);
    // Building and deleting the container clear it twice in all.
    QCOMPARE(log->matching(QtDebugMsg, debugLine("r_project", "clear")).size(), 2);
    // Two points, one device, five files (three scripts and two configurations), one recording,
    // the structure and the options: 11 deletions, so no record is leaked or deleted twice.
    QCOMPARE(
        log->matching(QtDebugMsg,
                      "\\[SYNC\\]\\[r_(point|device|file|record|object_stucture|project_options)\\] deleted")
            .size(),
        2 + 1 + 5 + 1 + 1 + 1);
}

void tst_sync_project::listFilesRecursively()
{
    const QString root = p->project->folder();
    // Sorted first, as the walk itself is not held to any order.
    QCOMPARE(sorted(r_project::_listFilesRecursively(root + "scripts/")),
             (QStringList{"alias.js", "lib/util.js", "main.js"}));
    // Without the trailing separator as well.
    QCOMPARE(sorted(r_project::_listFilesRecursively(root + "scripts")),
             (QStringList{"alias.js", "lib/util.js", "main.js"}));
    // A folder that does not exist gives an empty list, not an error.
    QVERIFY(r_project::_listFilesRecursively(root + "nothing/").isEmpty());
    // A file is no folder to walk.
    QVERIFY(r_project::_listFilesRecursively(root + "scripts/main.js").isEmpty());
}

// A project without the two folders is still valid: the file maps stay empty and the points are
// read as usual.
void tst_sync_project::missingFolders()
{
    QVERIFY(QDir(p->project->folder() + "scripts").removeRecursively());
    QVERIFY(QDir(p->project->folder() + "daemonConfigs").removeRecursively());
    r_project container(p->get(), nullptr);
    QVERIFY(container.scripts.isEmpty());
    QVERIFY(container.daemonConfigs.isEmpty());
    QCOMPARE(container.points.size(), 2);
}

void tst_sync_project::configurationRoot()
{
    // A published point configuration: model files and folders come from the
    // configuration folder, the database lives in the work folder.
    QTemporaryDir config;
    QTemporaryDir work;
    const QString configFolder = config.path() + '/';
    // The model files go to the configuration folder only. Finding two points below shows that
    // they were read from there.
    QVERIFY(p->content.write(configFolder, "pump", QJsonDocument(project_test::props()).toJson()));
    fillFolder(configFolder + "scripts/", {{"published.js", "var p;"}});
    fillFolder(configFolder + "daemonConfigs/", {{"cfg.json", "{}"}});
    QVERIFY(QDir(work.path()).mkdir("state"));
    kvrd::data::project published(configFolder, "pump", work.path());
    QVERIFY(published.loadProject());
    r_project container(&published, nullptr);
    QCOMPARE(container.scripts.keys(), QStringList{"published.js"});
    // The directory must name the configuration folder too, not the work folder, since it is the
    // root the file keys are relative to.
    QCOMPARE(container.scripts.first()->directory, configFolder + "scripts/");
    QCOMPARE(container.daemonConfigs.keys(), QStringList{"cfg.json"});
    QCOMPARE(container.points.size(), 2);
}

void tst_sync_project::mergePoints()
{
    r_project container(p->get(), nullptr);
    const QString first = p->content.pointUuids.at(0).toString();
    const QString second = p->content.pointUuids.at(1).toString();
    const QString fresh = QUuid::createUuid().toString();
    r_point* a = container.points.value(first);
    r_point* b = container.points.value(second);
    const QJsonObject bChanged = records_test::patched(b->localJson, {{"label", "renamed"}});
    log->clear();
    // Seven elements go in. The first two meet local points, the third makes the record for the
    // fresh key and the fourth meets that record. The upper-case key makes another one. The last
    // two carry no uuid, so both fall under the empty key, the second one meeting the record of
    // the first.
    container.setPointsSyncState(
        QJsonArray{pointElement(first, a->localJson), pointElement(second, bChanged),
                   pointElement(fresh, QJsonObject{{"label", "new one"}}),
                   pointElement(fresh, QJsonObject{{"label", "again"}}),
                   // Keys are compared as text: another spelling is another point.
                   pointElement(first.toUpper(), a->localJson),
                   QJsonObject{{"point_options_json", QJsonObject{{"label", "k1"}}}},
                   QJsonObject{{"point_options_json", QJsonObject{{"label", "k2"}}}}});

    // A match updates the existing record and keeps the object, so pointers to it stay good across
    // a merge.
    QCOMPARE(container.points.value(first), a);
    QCOMPARE(a->state, BOTH);
    QCOMPARE(b->state, NOT_EQ);
    QCOMPARE(b->remoteJson, bChanged);
    // Two local keys and three new ones: fresh, the upper-case spelling and the empty key.
    QCOMPARE(container.points.keys(), sorted({first, second, fresh, first.toUpper(), QString()}));
    r_point* added = container.points.value(fresh);
    QCOMPARE(added->state, REMOTE);
    // The repeat went to the record the first element made, which stays REMOTE.
    QCOMPARE(added->remoteJson["label"].toString(), QStringLiteral("again"));
    // A record made from the server's list has no project point behind it, so pointItem must be
    // checked before use.
    QVERIFY(!added->pointItem);
    QCOMPARE(container.points.value(first.toUpper())->state, REMOTE);
    QCOMPARE(container.points.value(QString())->remoteJson["label"].toString(), QStringLiteral("k2"));
    // Every element made a temporary record; the merged ones were deleted.
    QCOMPARE(log->matching(QtDebugMsg, "\\[SYNC\\]\\[r_point\\] remote created").size(), 7);
    // Merged and deleted: the elements for first and second, the repeat of fresh and the second
    // one without a key. That leaves 7 - 4 = 3 records, the new keys above.
    QCOMPARE(log->matching(QtDebugMsg, "\\[SYNC\\]\\[r_point\\] deleted").size(), 4);
    // The project's points are untouched.
    QCOMPARE(p->get()->pointsModel->rowCount(), 2);
}

void tst_sync_project::mergeDevices()
{
    r_project container(p->get(), nullptr);
    r_device* local = container.devices.first();
    const QString fresh = QUuid::createUuid().toString();
    QSignalSpy changed(local, &r_base::changed);
    container.setDevicesSyncState(QJsonArray{
        deviceElement(local->localJson), deviceElement(QJsonObject{{"uuid", fresh}, {"alias", "Bench"}})});
    QCOMPARE(local->state, BOTH);
    // One merged element gives one changed() on its record, even though both the remote data and
    // the state are set.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(container.devices.size(), 2);
    QCOMPARE(container.devices.value(fresh)->state, REMOTE);

    // The second list leaves out the fresh device. Its record stays all the same, as a merge only
    // adds or updates and never removes. The local device is compared again and goes from BOTH to
    // NOT_EQ.
    container.setDevicesSyncState(
        QJsonArray{deviceElement(records_test::patched(local->localJson, {{"alias", "Renamed"}}))});
    QCOMPARE(local->state, NOT_EQ);
    QCOMPARE(container.devices.size(), 2);
    QCOMPARE(p->get()->devicesModel->items().size(), 1);
}

// The map column names the map the element must land in. An expected state of -1 stands for an
// element that is ignored, and map is empty then.
void tst_sync_project::mergeFiles_data()
{
    QTest::addColumn<QJsonValue>("location");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("map");
    QTest::addColumn<int>("expected");
    QTest::newRow("a known script, equal") << QJsonValue("scripts") << "main.js"
                                           << "var a;"
                                           << "scripts" << int(BOTH);
    QTest::newRow("a known script of a sub-folder, changed") << QJsonValue("scripts") << "lib/util.js"
                                                             << "var v;"
                                                             << "scripts" << int(NOT_EQ);
    QTest::newRow("a known point configuration") << QJsonValue("daemonConfigs") << "site/north/point.json"
                                                 << "{\"a\":1}"
                                                 << "daemonConfigs" << int(BOTH);
    QTest::newRow("a new script") << QJsonValue("scripts") << "new/x.js"
                                  << "var x;"
                                  << "scripts" << int(REMOTE);
    // The location alone picks the map. The main.js in scripts/ has the same name and content, but
    // does not count as a match here.
    QTest::newRow("a script only by name in the other folder") << QJsonValue("daemonConfigs") << "main.js"
                                                               << "var a;"
                                                               << "daemonConfigs" << int(REMOTE);
    // An empty name is not refused; the record is filed under the empty key.
    QTest::newRow("no file name") << QJsonValue("scripts") << ""
                                  << "var e;"
                                  << "scripts" << int(REMOTE);
    // Locations are compared exactly, letter case included, so "Scripts" is an unknown location.
    QTest::newRow("another letter case") << QJsonValue("Scripts") << "main.js"
                                         << "var a;"
                                         << "" << -1;
    QTest::newRow("another location") << QJsonValue("modules") << "main.js"
                                      << "var a;"
                                      << "" << -1;
    QTest::newRow("no location") << QJsonValue(QJsonValue::Undefined) << "main.js"
                                 << "var a;"
                                 << "" << -1;
    QTest::newRow("a location that is no text") << QJsonValue(1) << "main.js"
                                                << "var a;"
                                                << "" << -1;
}

void tst_sync_project::mergeFiles()
{
    QFETCH(QJsonValue, location);
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(QString, map);
    QFETCH(int, expected);
    r_project container(p->get(), nullptr);
    // Copies of the maps as they were before the merge. They hold the same record pointers, so
    // comparing them later also shows whether a record was replaced.
    const QMap<QString, r_file*> scripts = container.scripts;
    const QMap<QString, r_file*> configs = container.daemonConfigs;
    log->clear();
    container.setFilesSyncState(QJsonArray{fileElement(location, name, content)});
    if (expected < 0) {
        QCOMPARE(container.scripts, scripts);
        QCOMPARE(container.daemonConfigs, configs);
        // An element with an unusable location does not even make a temporary record, as that
        // would have been logged.
        QVERIFY(log->matching(QtDebugMsg, "\\[SYNC\\]\\[r_file\\]").isEmpty());
        return;
    }
    const QMap<QString, r_file*>& before = map == "scripts" ? scripts : configs;
    const QMap<QString, r_file*>& after = map == "scripts" ? container.scripts : container.daemonConfigs;
    r_file* record = after.value(name);
    QVERIFY(record);
    QCOMPARE(record->state, syncState(expected));
    QCOMPARE(record->remoteContent, content.toUtf8());
    // A known name leaves the size as it was, a new one adds exactly one entry.
    QCOMPARE(after.size(), before.size() + (before.contains(name) ? 0 : 1));
    // A known file keeps its record object. A new one gets the local folder of its location, for
    // example root + "scripts/", although no such file exists there.
    if (before.contains(name))
        QCOMPARE(record, before.value(name));
    else
        QCOMPARE(record->directory, p->project->folder() + map + "/");
    // The other map is untouched.
    QCOMPARE(map == "scripts" ? container.daemonConfigs : container.scripts,
             map == "scripts" ? configs : scripts);
}

void tst_sync_project::drops()
{
    r_project container(p->get(), nullptr);
    const QString first = p->content.pointUuids.at(0).toString();
    // The QPointers turn null as soon as their record is deleted, so each drop can be checked
    // without touching freed memory.
    QPointer<r_point> point = container.points.value(first);
    QPointer<r_device> device = container.devices.first();
    QPointer<r_file> script = container.scripts.value("main.js");
    QPointer<r_file> config = container.daemonConfigs.value("point.json");

    // A record of the same key that the map does not hold is deleted; the
    // one filed there stays.
    QPointer<r_point> lookalike = new r_point(p->get(), pointElement(first, QJsonObject()));
    // Dropping goes by the record itself, not by its key. If the key decided, the filed record
    // would be lost here.
    container.dropPoint(lookalike);
    QVERIFY(!lookalike);
    QCOMPARE(container.points.value(first), point.data());
    // A null record is accepted and changes nothing.
    container.dropPoint(nullptr);
    container.dropDevice(nullptr);
    container.dropFile(nullptr);

    // A drop takes the record out of its map and deletes it at once, with no event loop needed.
    // Pointers to it are dead after the call.
    container.dropPoint(point);
    QVERIFY(!point);
    QVERIFY(!container.points.contains(first));
    QCOMPARE(container.points.size(), 1);
    container.dropDevice(device);
    QVERIFY(!device);
    QVERIFY(container.devices.isEmpty());
    container.dropFile(script);
    QVERIFY(!script);
    QVERIFY(!container.scripts.contains("main.js"));
    // Here dropFile() has to turn to daemonConfigs; it tells the map by the location of the
    // record.
    container.dropFile(config);
    QVERIFY(!config);
    QCOMPARE(container.daemonConfigs.keys(), QStringList{"site/north/point.json"});

    // A file record of another location is neither taken out nor deleted.
    r_file* other = container.scripts.value("alias.js");
    other->location = "modules";
    container.dropFile(other);
    QCOMPARE(container.scripts.value("alias.js"), other);
    // Restored, so the container is torn down with the record as it was built.
    other->location = "scripts";
}

// The rows fix three rules. There is something new locally if any record, options included, is
// LOCAL or NOT_EQ, and something new remotely if any is REMOTE or NOT_EQ. Remote items exist if
// any record other than the options is not LOCAL. With one script NOT_EQ among LOCAL records, all
// three are therefore true.
void tst_sync_project::stateQueries_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("structure");
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("oneRecord");
    QTest::addColumn<int>("oneState");
    QTest::addColumn<bool>("newLocal");
    QTest::addColumn<bool>("newRemote");
    QTest::addColumn<bool>("remote");
    // An empty oneRecord means that no single record is changed, and oneState is not used then.
    QTest::newRow("fresh") << int(LOCAL) << int(LOCAL) << int(LOCAL) << "" << 0 << true << false << false;
    // The options count as new on the server, yet they alone do not make hasRemoteItems() true.
    // The structure does, as a later row shows.
    QTest::newRow("only the options REMOTE")
        << int(LOCAL) << int(LOCAL) << int(REMOTE) << "" << 0 << true << true << false;
    QTest::newRow("only the options BOTH")
        << int(LOCAL) << int(LOCAL) << int(BOTH) << "" << 0 << true << false << false;
    QTest::newRow("all BOTH") << int(BOTH) << int(BOTH) << int(BOTH) << "" << 0 << false << false << true;
    QTest::newRow("all BOTH but the options LOCAL")
        << int(BOTH) << int(BOTH) << int(LOCAL) << "" << 0 << true << false << true;
    QTest::newRow("all BOTH but the options NOT_EQ")
        << int(BOTH) << int(BOTH) << int(NOT_EQ) << "" << 0 << true << true << true;
    QTest::newRow("only the structure REMOTE")
        << int(LOCAL) << int(REMOTE) << int(LOCAL) << "" << 0 << true << true << true;
    QTest::newRow("all BOTH, one point REMOTE")
        << int(BOTH) << int(BOTH) << int(BOTH) << "point" << int(REMOTE) << false << true << true;
    QTest::newRow("all BOTH, one device LOCAL")
        << int(BOTH) << int(BOTH) << int(BOTH) << "device" << int(LOCAL) << true << false << true;
    QTest::newRow("all LOCAL, one script NOT_EQ")
        << int(LOCAL) << int(LOCAL) << int(LOCAL) << "script" << int(NOT_EQ) << true << true << true;
    QTest::newRow("all LOCAL, one configuration BOTH")
        << int(LOCAL) << int(LOCAL) << int(LOCAL) << "config" << int(BOTH) << true << false << true;
}

void tst_sync_project::stateQueries()
{
    QFETCH(int, items);
    QFETCH(int, structure);
    QFETCH(int, options);
    QFETCH(QString, oneRecord);
    QFETCH(int, oneState);
    QFETCH(bool, newLocal);
    QFETCH(bool, newRemote);
    QFETCH(bool, remote);
    r_project container(p->get(), nullptr);
    // All records are collected before any state is set, because the queries find them by their
    // LOCAL state.
    QList<r_base*> all;
    for (r_base* record : r_project::_getRbaseBySyncState(&container.points, LOCAL))
        all.append(record);
    all += r_project::_getRbaseBySyncState(&container.devices, LOCAL);
    all += r_project::_getRbaseBySyncState(&container.scripts, LOCAL);
    all += r_project::_getRbaseBySyncState(&container.daemonConfigs, LOCAL);
    // Two points, one device, three scripts and two configurations. A smaller sum would mean that
    // a new container holds a record that is not LOCAL.
    QCOMPARE(all.size(), 2 + 1 + 3 + 2);
    for (r_base* record : all)
        record->state = syncState(items);
    container.objectStructure->state = syncState(structure);
    container.projectOptions->state = syncState(options);
    // Set after the common state, so that it overrides it for this one record.
    if (oneRecord == "point")
        container.points.last()->state = syncState(oneState);
    else if (oneRecord == "device")
        container.devices.first()->state = syncState(oneState);
    else if (oneRecord == "script")
        container.scripts.value("lib/util.js")->state = syncState(oneState);
    else if (oneRecord == "config")
        container.daemonConfigs.first()->state = syncState(oneState);
    QCOMPARE(container.hasNewLocalItems(), newLocal);
    QCOMPARE(container.hasNewRemoteItems(), newRemote);
    QCOMPARE(container.hasRemoteItems(), remote);
}

void tst_sync_project::recordsBySyncState()
{
    r_project container(p->get(), nullptr);
    const QString key = QUuid::createUuid().toString();
    // Adds a third point that is REMOTE, so the query has something to leave out.
    container.setPointsSyncState(QJsonArray{pointElement(key, QJsonObject{{"label", "server"}})});
    QList<r_base*> expectedLocal;
    for (r_point* point : std::as_const(container.points)) {
        if (point->state == LOCAL)
            expectedLocal.append(point);
    }
    QCOMPARE(expectedLocal.size(), 2);
    // Compares pointers and order: the result follows the map's key order. The new key is random
    // and may fall anywhere between the local ones.
    QCOMPARE(r_project::_getRbaseBySyncState(&container.points, LOCAL), expectedLocal);
    QCOMPARE(r_project::_getRbaseBySyncState(&container.points, REMOTE),
             QList<r_base*>{container.points.value(key)});
    QVERIFY(r_project::_getRbaseBySyncState(&container.points, NOT_EQ).isEmpty());
    // In key order, whatever order the records changed state in.
    container.scripts.value("main.js")->state = BOTH;
    container.scripts.value("alias.js")->state = BOTH;
    QCOMPARE(r_project::_getRbaseBySyncState(&container.scripts, BOTH),
             (QList<r_base*>{container.scripts.value("alias.js"), container.scripts.value("main.js")}));
    const QMap<QString, r_file*> empty;
    QVERIFY(r_project::_getRbaseBySyncState(&empty, LOCAL).isEmpty());
    // A null map gives an empty list as well. The record type has to be spelled out, as it cannot
    // be deduced from nullptr.
    QVERIFY(r_project::_getRbaseBySyncState<r_device>(nullptr, LOCAL).isEmpty());
}

void tst_sync_project::fileLookup_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");
    QTest::newRow("a script of a sub-folder") << "scripts"
                                              << "lib/util.js"
                                              << "lib/util.js";
    // Files are found by their full key, "lib/util.js"; the bare name matches nothing.
    QTest::newRow("its bare name") << "scripts"
                                   << "util.js"
                                   << "";
    QTest::newRow("a configuration of a sub-folder") << "daemonConfigs"
                                                     << "site/north/point.json"
                                                     << "site/north/point.json";
    QTest::newRow("a script under the configurations") << "daemonConfigs"
                                                       << "main.js"
                                                       << "";
    QTest::newRow("another letter case of the location") << "Scripts"
                                                         << "main.js"
                                                         << "";
    QTest::newRow("another location") << "modules"
                                      << "main.js"
                                      << "";
}

void tst_sync_project::fileLookup()
{
    QFETCH(QString, location);
    QFETCH(QString, name);
    QFETCH(QString, found);
    r_project container(p->get(), nullptr);
    // The location comes first, although the method's name puts the name first. Both are QString,
    // so swapped arguments would compile and simply find nothing.
    r_file* record = container.getFileByNameLocation(location, name);
    // An empty found column means that the lookup must return null.
    if (found.isEmpty()) {
        QVERIFY(!record);
        return;
    }
    QVERIFY(record);
    QCOMPARE(record->fileName, found);
    QCOMPARE(record->location, location);
}

void tst_sync_project::fixedRecordsAcrossRefreshAndClear()
{
    r_project container(p->get(), nullptr);
    r_object_structure* structure = container.objectStructure;
    r_project_options* options = container.projectOptions;
    // States a new container does not have, so it shows which of them survive refresh() and
    // clear().
    structure->state = BOTH;
    options->state = NOT_EQ;
    container.points.first()->state = BOTH;
    container.state = BOTH;

    // A point added to the project since: refresh picks it up.
    auto* point =
        new kvrd::data::pointModels::points_item(p->project->folder(), points_test::pointJson("P9"),
                                                 p->get()->devicesModel, p->get()->localStorage, nullptr);
    // Changes the project only; the container holds two points until refresh() is called.
    p->get()->pointsModel->addPoint(point);
    container.refresh();
    // The two fixed records are refilled in place, so pointers to them outlive a refresh. Their
    // states and the container's own are kept too.
    QCOMPARE(container.objectStructure, structure);
    QCOMPARE(container.projectOptions, options);
    QCOMPARE(structure->state, BOTH);
    QCOMPARE(options->state, NOT_EQ);
    QCOMPARE(container.state, BOTH);
    QCOMPARE(container.points.size(), 3);
    QVERIFY(container.points.contains(point->uuid.toString()));
    // The point records start over: the BOTH set on the first one above is LOCAL again, so a
    // refresh loses the result of an earlier merge for them.
    for (const r_point* record : std::as_const(container.points))
        QCOMPARE(record->state, LOCAL);
    QVERIFY(!structure->localJson.isEmpty());
    QVERIFY(!options->localJson.isEmpty());

    container.clear();
    QVERIFY(container.points.isEmpty());
    QVERIFY(container.devices.isEmpty());
    QVERIFY(container.scripts.isEmpty());
    QVERIFY(container.daemonConfigs.isEmpty());
    // After clear() the maps are empty, but the fixed records remain as the same objects. Only
    // their local JSON is emptied.
    QCOMPARE(container.objectStructure, structure);
    QVERIFY(structure->localJson.isEmpty());
    QVERIFY(options->localJson.isEmpty());
    // The state is not reset by clear(), so BOTH or NOT_EQ here does not mean that there is any
    // local data.
    QCOMPARE(structure->state, BOTH);
    QCOMPARE(options->state, NOT_EQ);
}

int main(int argc, char** argv)
{
    // Must exist before qExec() runs the tests. Being a GUI application it needs a platform
    // plugin, so a machine without a display has to choose one such as offscreen.
    QGuiApplication app(argc, argv);
    tst_sync_project test;
    // Tells Qt Test where this source file lies, as QTEST_MAIN would, since main() is written out
    // here.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sync_project.moc"
