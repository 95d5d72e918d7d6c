// The sync controller against the fake server's sync model: the order in
// which the bulk operations queue their processes, what a failed or
// cancelled process does to the rest of the queue, the publication after
// work that changed the server, the saves into the project, and that no two
// processes ever run at once however callers cancel them.

#include "sync_controller_test_support.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>

#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTest>

using kvrd::data::sync::r_base;
using kvrd::data::sync::r_file;
using kvrd::data::sync::sync_controller;
using kvrd::data::sync::sync_process;
using kvrd::data::sync::syncState;
using kvrd_test::delivery_peer;
using namespace sync_controller_test;

namespace {

// Device keys chosen so that key order and state order disagree.
const QString deviceNotEq = QStringLiteral("{10000000-0000-0000-0000-000000000001}");
const QString deviceRemote = QStringLiteral("{20000000-0000-0000-0000-000000000002}");
// As text this key sorts after deviceNotEq ("{f0…" after "{10…"), yet the upload rows expect the
// LOCAL device first. A queue built in plain key order would therefore fail them.
const QString deviceLocal = QStringLiteral("{f0000000-0000-0000-0000-00000000000f}");
const QString pointRemote = QStringLiteral("{30000000-0000-0000-0000-000000000003}");
const QString pointLocal = QStringLiteral("{e0000000-0000-0000-0000-00000000000e}");

// Wraps a JSON body into a scripted answer with HTTP status 200. The two flags are inserted last,
// so they replace any "error" or "success" the caller put into extra.
QJsonObject ok(QJsonObject extra = {})
{
    extra.insert("error", false);
    extra.insert("success", true);
    return QJsonObject{{"status", 200}, {"json", extra}};
}
const QJsonObject capabilities =
    ok({{"publication_api_version", 1}, {"snapshot_format_versions", QJsonArray{1}}});

// One entry of the "points" array in a publish answer. The revision is a JSON string, not a
// number, and the digest is 64 characters long.
QJsonObject publishedPoint(const QString& uuid)
{
    return {{"point_uuid", uuid},
            {"result", "PUBLISHED"},
            {"revision", "3"},
            {"digest", QString(64, QLatin1Char('c'))},
            {"state", "ACTIVE"}};
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row gets its own project,
// controller, recorder and server state. The fake server alone is shared by the whole run and is
// wiped by init(). Tests start operations on the controller, let waitFor(), settle() or pump()
// drive the exchange, and then compare what the recorder saw with what the server logged.
class tst_sync_controller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void queueOrder_data();
    void queueOrder();
    void sendsAndDropsSettleStates();
    void fileContentEncoding_data();
    void fileContentEncoding();
    void savesInServerOrder();
    void savesReachProject();
    void fileSaves_data();
    void fileSaves();
    void unreadableFileSkipsPublication();
    void failureDiscardsRest();
    void cancelSecondOfFive_data();
    void cancelSecondOfFive();
    void publicationAfterChanges();
    void publicationOnlyAfterChanges();
    void publicationOutcomes_data();
    void publicationOutcomes();
    void retryRules();
    void cancelEverywhere();
    void cancelFromInsideSignals_data();
    void cancelFromInsideSignals();
    void nullArgumentsQueueNothing();

private:
    // The project of the fixture, a controller on it, and the server's state
    // with one record of each state per kind, read in through getProjectInfo.
    void syncedFixture()
    {
        // The fixture takes the server by reference, so peer must exist before it and outlive it.
        f = std::make_unique<project_fixture>(*peer);
        auto* project = f->get();
        // Both devices are copies of the recorded one with a new key. The alias is taken from the
        // key, skipping the brace: mid(1, 2) gives "10" for deviceNotEq and "f0" for deviceLocal.
        // The recorded device itself stays in the project and becomes the BOTH case.
        for (const QString& uuid : {deviceNotEq, deviceLocal}) {
            QJsonObject json = f->recorded.content.device;
            json.insert("uuid", uuid);
            json.insert("alias", uuid.mid(1, 2));
            project->devicesModel->append(
                new kvrd::data::signalModels::devices_item(json, project->devicesModel));
        }
        QJsonObject point = f->recorded.content.pointsArray.at(0).toObject();
        point.insert("uuid", pointLocal);
        point.insert("label", "Local only");
        project->pointsModel->addPoint(new kvrd::data::pointModels::points_item(
            project->projectDir, point, project->devicesModel, project->localStorage, project->pointsModel));
        // Every local addition has to be in place before the controller is created and its
        // container is mirrored below. The file loop relies on finding new.js in that mirror to
        // leave it out.
        writeFile(f->folder() + "scripts/new.js", "kvr.log('new');\n");

        controller = std::make_unique<sync_controller>(project, nullptr);
        rec = std::make_unique<recorder>(controller.get());
        const auto* c = controller->container();

        // The server starts out equal to the project, and the loops below make it differ. A record
        // left out turns LOCAL, a changed one NOT_EQ, an added one REMOTE, and an untouched one
        // stays BOTH.
        server = mirrorState(c);
        // Devices: the first BOTH, one NOT_EQ, one LOCAL, one REMOTE.
        QJsonArray devices;
        // QJsonArray and QJsonObject are values, so editing d does not touch the array it came
        // from. That is why a new array is built and then put into server as a whole.
        for (const QJsonValue& v : server.value("devices").toArray()) {
            QJsonObject d = v.toObject().value("device_options_json").toObject();
            const QString uuid = d.value("uuid").toString();
            if (uuid == deviceLocal)
                continue;
            if (uuid == deviceNotEq)
                d.insert("alias", "Changed on the server");
            devices.append(QJsonObject{{"device_options_json", d}});
        }
        QJsonObject remoteDevice = f->recorded.content.device;
        remoteDevice.insert("uuid", deviceRemote);
        remoteDevice.insert("alias", "Server device");
        devices.append(QJsonObject{{"device_options_json", remoteDevice}});
        server.insert("devices", devices);
        // Points: P0 BOTH, P1 NOT_EQ, the added one LOCAL, one REMOTE.
        QJsonArray points;
        for (const QJsonValue& v : server.value("points").toArray()) {
            QJsonObject p = v.toObject();
            if (p.value("point_uuid").toString() == pointLocal)
                continue;
            if (p.value("point_uuid").toString() == f->point(1)) {
                // The options sit one level down, so the edited copy has to go back into p before
                // p is appended. Without the second insert the point would stay BOTH.
                QJsonObject o = p.value("point_options_json").toObject();
                o.insert("comment", "Changed on the server");
                p.insert("point_options_json", o);
            }
            points.append(p);
        }
        // A copy of P0 with a different key and label, so it has every field of a real point. P0
        // must be in the container, as the pointer is used without a check.
        QJsonObject remotePoint = c->points.value(f->point(0))->localJson;
        remotePoint.insert("uuid", pointRemote);
        remotePoint.insert("label", "Server point");
        points.append(QJsonObject{{"point_uuid", pointRemote}, {"point_options_json", remotePoint}});
        server.insert("points", points);
        // Files: main.js BOTH, the module NOT_EQ, new.js and p0.json LOCAL,
        // remote.js and p9.json REMOTE.
        QJsonArray files;
        for (const QJsonValue& v : server.value("files").toArray()) {
            QJsonObject file = v.toObject();
            const QString name = file.value("file_name").toString();
            // main.js passes through this loop unchanged and ends up BOTH; these two names exist
            // in the project alone.
            if (name == "new.js" || name == "p0.json")
                continue;
            // Module content travels as Base64, so the server's version has to be encoded too:
            // "server" is stored as "c2VydmVy". The row in fileSaves_data() expects the decoded
            // six bytes back on disk.
            if (name == "libs/tools.KVRLIB")
                file.insert("file_content", QString::fromLatin1(QByteArray("server").toBase64()));
            files.append(file);
        }
        // The first argument is the location, and it decides whether the file turns up among the
        // container's scripts or its daemonConfigs.
        files.append(serverFile("scripts", "remote.js", "kvr.log('remote');\n"));
        files.append(serverFile("daemonConfigs", "p9.json", "{\"point\": 9}\n"));
        server.insert("files", files);
        // The structure and the options differ.
        QJsonObject structure = c->objectStructure->localJson;
        // The name lies three levels deep, so each copied level is written back in turn: the item
        // into the array, the array into the structure, the structure into server.
        // savesReachProject() later looks for this name in the first row of the main model.
        QJsonArray items = structure.value("items").toArray();
        QJsonObject top = items.at(0).toObject();
        top.insert("name", "Server station");
        items.replace(0, top);
        structure.insert("items", items);
        server.insert("structure", structure);
        QJsonObject options = c->projectOptions->localJson;
        options.insert("projectTitle", "Server title");
        server.insert("project", options);

        // A failed QVERIFY leaves just this helper, but it marks the test as failed, and Qt Test
        // then skips the test function after init().
        QVERIFY(setServer(*peer, server));
        // The call returns before the answer has arrived. The states named above hold once
        // workFinished has been seen, so nothing may depend on them earlier.
        controller->getProjectInfo();
        QVERIFY(rec->waitFor(*peer, "workFinished"));
        // Drops the traces of this first read, so that the tests can compare complete request and
        // signal lists with their own work.
        QVERIFY(resetLog());
    }
    // Starts a new phase within a test: the signal log and the server's log are emptied and the
    // server gets the fixture's state again, whatever was uploaded or dropped before. The
    // container keeps its states, and maxRunning is not reset here, so the check in cleanup()
    // covers the whole test.
    bool resetLog()
    {
        rec->seen.clear();
        rec->events.clear();
        return peer->forget() && setServer(*peer, server);
    }
    // Any kind other than "device" and "point" means a file, looked up among the scripts first and
    // the daemon configurations second. The key must exist: value() gives a null pointer for an
    // unknown one, and it is dereferenced at once.
    syncState stateOf(const QString& kind, const QString& key) const
    {
        const auto* c = controller->container();
        if (kind == "device")
            return c->devices.value(key)->state;
        if (kind == "point")
            return c->points.value(key)->state;
        return c->scripts.contains(key) ? c->scripts.value(key)->state : c->daemonConfigs.value(key)->state;
    }

    // Members are destroyed in reverse order of declaration, so this order keeps the server alive
    // longest and lets the recorder go before the controller, and the controller before its
    // project. Keep it when adding members.
    std::unique_ptr<delivery_peer> peer;
    std::unique_ptr<project_fixture> f;
    std::unique_ptr<sync_controller> controller;
    std::unique_ptr<recorder> rec;
    // The state built by syncedFixture(). Tests leave it unchanged, which lets resetLog() hand it
    // to the server again.
    QJsonObject server;
};

void tst_sync_controller::initTestCase()
{
    // Requests have to reach the fake server directly, whatever proxy the application would
    // otherwise pick up.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    peer = std::make_unique<delivery_peer>();
    QVERIFY(peer->isListening());
}

void tst_sync_controller::init()
{
    // The server outlives each test, so scripted answers and logged requests of the previous row
    // must go before the fixture does its first read.
    QVERIFY(peer->forget());
    syncedFixture();
}

void tst_sync_controller::cleanup()
{
    // The rule that no two processes overlap is checked after every row, including those that
    // never look at it themselves. The recorder is null if init() stopped before creating it.
    if (rec)
        QCOMPARE(rec->maxRunning <= 1, true);
    // Torn down in reverse order of creation: the recorder watches the controller, and the
    // controller works on the project that the fixture holds.
    rec.reset();
    controller.reset();
    f.reset();
}

// Expected lines consist of the request name and the key it concerns. Qt Test calls this function
// before init(), when no fixture exists for the row yet, which is why fixture keys can appear here
// as placeholders only.
void tst_sync_controller::queueOrder_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("expected");
    // "P0", "P1" and "BASE" stand for the fixture's own keys.
    QTest::newRow("uploadAllDevices: LOCAL, then NOT_EQ")
        << "uploadAllDevices"
        << QStringList{"postDeviceInfo " + deviceLocal, "postDeviceInfo " + deviceNotEq};
    QTest::newRow("uploadAllPoints: LOCAL, then NOT_EQ")
        << "uploadAllPoints" << QStringList{"postPointInfo " + pointLocal, "postPointInfo P1"};
    QTest::newRow("uploadAllScripts")
        << "uploadAllScripts" << QStringList{"postFile new.js", "postFile libs/tools.KVRLIB"};
    // Configurations go before scripts, files before devices, devices before points, and the
    // structure and the options come last. Within a kind LOCAL precedes NOT_EQ. Records that are
    // BOTH or REMOTE, such as main.js and p9.json, cause no request.
    QTest::newRow("uploadAll") << "uploadAll"
                               << QStringList{"postFile p0.json",
                                              "postFile new.js",
                                              "postFile libs/tools.KVRLIB",
                                              "postDeviceInfo " + deviceLocal,
                                              "postDeviceInfo " + deviceNotEq,
                                              "postPointInfo " + pointLocal,
                                              "postPointInfo P1",
                                              "postObjectStructure",
                                              "postProjectInfo"};
    QTest::newRow("dropAllPointsFromServer: BOTH, NOT_EQ, REMOTE")
        << "dropAllPointsFromServer"
        << QStringList{"dropPointInfo P0", "dropPointInfo P1", "dropPointInfo " + pointRemote};
    QTest::newRow("dropAllDevicesFromServer")
        << "dropAllDevicesFromServer"
        << QStringList{"dropDeviceInfo BASE", "dropDeviceInfo " + deviceNotEq,
                       "dropDeviceInfo " + deviceRemote};
    // The drop covers whatever the server holds, so BOTH, NOT_EQ and REMOTE records appear and
    // LOCAL ones such as new.js and p0.json do not. The kinds follow the same order as in
    // uploadAll, but there is no request for the project options.
    QTest::newRow("dropAllFromServer") << "dropAllFromServer"
                                       << QStringList{"dropFile p9.json",
                                                      "dropFile main.js",
                                                      "dropFile libs/tools.KVRLIB",
                                                      "dropFile remote.js",
                                                      "dropDeviceInfo BASE",
                                                      "dropDeviceInfo " + deviceNotEq,
                                                      "dropDeviceInfo " + deviceRemote,
                                                      "dropPointInfo P0",
                                                      "dropPointInfo P1",
                                                      "dropPointInfo " + pointRemote,
                                                      "dropObjectStructure"};
}

void tst_sync_controller::queueOrder()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, expected);
    for (QString& line : expected) {
        // The leading space and the end anchor limit the match to a whole key: "dropPointInfo P0"
        // is changed, while "postFile p0.json" stays as it is.
        line.replace(QRegularExpression(" P0$"), " " + f->point(0));
        line.replace(QRegularExpression(" P1$"), " " + f->point(1));
        line.replace(QRegularExpression(" BASE$"), " " + f->recorded.content.deviceUuid.toString());
    }
    // Controller and test share a thread, so the lambda runs right here and not from the event
    // loop. An operation name missing from this chain queues nothing, and the wait below then
    // fails for want of a workFinished.
    QVERIFY(QMetaObject::invokeMethod(controller.get(), [&] {
        if (operation == "uploadAllDevices")
            controller->uploadAllDevices();
        else if (operation == "uploadAllPoints")
            controller->uploadAllPoints();
        else if (operation == "uploadAllScripts")
            controller->uploadAllScripts();
        else if (operation == "uploadAll")
            controller->uploadAll();
        else if (operation == "dropAllPointsFromServer")
            controller->dropAllPointsFromServer();
        else if (operation == "dropAllDevicesFromServer")
            controller->dropAllDevicesFromServer();
        else if (operation == "dropAllFromServer")
            controller->dropAllFromServer();
    }));
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    QCOMPARE(requestLines(*peer), expected);
    QCOMPARE(rec->count("serverFailed"), 0);
    // One finished process per request: this catches an operation that sends the right requests
    // but reports too few or too many ends.
    QCOMPARE(rec->seen.filter("processFinished").size(), expected.size());
    QVERIFY(controller->isIdle());
}

void tst_sync_controller::sendsAndDropsSettleStates()
{
    // Covers the states after a successful run, where queueOrder() looks at the requests alone.
    controller->uploadAll();
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    const auto* c = controller->container();
    QCOMPARE(stateOf("device", deviceLocal), kvrd::data::sync::BOTH);
    QCOMPARE(stateOf("device", deviceNotEq), kvrd::data::sync::BOTH);
    QCOMPARE(stateOf("point", pointLocal), kvrd::data::sync::BOTH);
    QCOMPARE(stateOf("file", "p0.json"), kvrd::data::sync::BOTH);
    QCOMPARE(c->objectStructure->state, kvrd::data::sync::BOTH);
    // The container's own state is BOTH here although uploadAll() does nothing about the
    // server-only records. It must not be read as a summary of all record states.
    QCOMPARE(c->state, kvrd::data::sync::BOTH);
    // The sent options became the remote copy.
    QCOMPARE(c->projectOptions->state, kvrd::data::sync::BOTH);

    // Resets the logs and the server but not the container, so the drop below works from the
    // states that the upload has just settled.
    QVERIFY(resetLog());
    controller->dropAllFromServer();
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    // Server-only records go; every other one is the project's alone now.
    QVERIFY(!c->points.contains(pointRemote));
    QVERIFY(!c->devices.contains(deviceRemote));
    QVERIFY(!c->scripts.contains("remote.js"));
    QVERIFY(!c->daemonConfigs.contains("p9.json"));
    // These records were BOTH after the upload. Dropping the server's copy turns them back to
    // LOCAL and keeps them in the container, unlike the server-only ones above.
    QCOMPARE(stateOf("point", f->point(1)), kvrd::data::sync::LOCAL);
    QCOMPARE(stateOf("device", deviceNotEq), kvrd::data::sync::LOCAL);
    QCOMPARE(stateOf("file", "libs/tools.KVRLIB"), kvrd::data::sync::LOCAL);
    QCOMPARE(c->objectStructure->state, kvrd::data::sync::LOCAL);
    // The project options are not dropped.
    QCOMPARE(c->projectOptions->state, kvrd::data::sync::BOTH);
}

void tst_sync_controller::fileContentEncoding_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("base64");
    QTest::newRow("script as text") << "main.js" << QByteArray("kvr.log('main');\n") << false;
    // The length has to be given because the data holds a zero byte: 01 02 ff 00 k v r makes 7
    // bytes, while a plain C string would end after 3. Both rows must equal the fixture's files on
    // disk, as the test compares them with what was sent.
    QTest::newRow("module, suffix in capitals, as Base64")
        << "libs/tools.KVRLIB" << QByteArray("\x01\x02\xff\x00kvr", 7) << true;
}

void tst_sync_controller::fileContentEncoding()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, base64);
    // main.js is BOTH at this point and is sent all the same: a single postFile() does not look at
    // the state, unlike the bulk uploads.
    controller->postFile(controller->container()->scripts.value(name));
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    const auto log = peer->requests();
    QCOMPARE(log.size(), 1);
    const QJsonObject body = log[0].value("json").toObject();
    QCOMPARE(body.value("file_name").toString(), name);
    QCOMPARE(body.value("location").toString(), "scripts");
    QCOMPARE(body.value("project_uuid").toString(), f->get()->projectUUID.toString());
    const QString content = body.value("file_content").toString();
    QCOMPARE(base64 ? QByteArray::fromBase64(content.toLatin1()) : content.toUtf8(), bytes);
    // fromBase64() skips characters that are not Base64, so the decoded comparison alone would
    // accept a sloppy encoding. This one demands the exact text.
    if (base64)
        QCOMPARE(content, QString::fromLatin1(bytes.toBase64()));
}

void tst_sync_controller::savesInServerOrder()
{
    const auto* c = controller->container();
    QStringList order;
    // The order of the saves is read from the points' own changed signals, since saving to the
    // project produces no requests that could be compared.
    for (auto* point : c->points)
        connect(point, &r_base::changed, this, [&order, point] { order << point->uuid; });
    // Saving runs to its end inside the call, so the checks can follow without waiting.
    controller->saveAllPointsToLocal();
    // REMOTE first, then NOT_EQ; LOCAL and BOTH points are skipped.
    QCOMPARE(order.first(), pointRemote);
    QCOMPARE(order.last(), f->point(1));
    // A point may report a change more than once, so distinct keys are counted instead of signals.
    // Exactly two points may have changed.
    QCOMPARE(QSet<QString>(order.begin(), order.end()).size(), 2);
    QCOMPARE(stateOf("point", pointLocal), kvrd::data::sync::LOCAL);
    QCOMPARE(stateOf("point", f->point(0)), kvrd::data::sync::BOTH);
    QVERIFY(peer->requests().isEmpty());
}

void tst_sync_controller::savesReachProject()
{
    auto* project = f->get();
    // Everything comes from the remote copies read in by the fixture. No request is sent, which
    // the last check confirms.
    controller->saveAll();
    QVERIFY(project->pointsModel->getPointByUuid(pointRemote));
    QCOMPARE(project->pointsModel->getPointByUuid(f->point(1))->comment, "Changed on the server");
    QVERIFY(project->devicesModel->getItemByUuid(QUuid(deviceRemote)));
    QCOMPARE(project->projectTitle, "Server title");
    QCOMPARE(project->mainModel->item(0)->text(), "Server station");
    // Saving from the server alters the project in memory and must leave it marked as having
    // unsaved changes.
    QVERIFY(!project->saved);
    QCOMPARE(controller->container()->projectOptions->state, kvrd::data::sync::BOTH);
    QVERIFY(peer->requests().isEmpty());
}

void tst_sync_controller::fileSaves_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected"); // empty: the save fails
    QTest::addColumn<bool>("folderInPlace");
    QTest::newRow("REMOTE script written") << "remote.js" << QByteArray("kvr.log('remote');\n") << false;
    QTest::newRow("NOT_EQ module replaced from Base64")
        << "libs/tools.KVRLIB" << QByteArray("server") << false;
    QTest::newRow("REMOTE configuration written") << "p9.json" << QByteArray("{\"point\": 9}\n") << false;
    // The expected bytes are not used in this row; the test returns after checking the failure.
    QTest::newRow("a folder in the file's place") << "remote.js" << QByteArray() << true;
}

void tst_sync_controller::fileSaves()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);
    QFETCH(bool, folderInPlace);
    const auto* c = controller->container();
    // The name alone selects the record, scripts first. Names in the rows therefore have to be
    // unique across both maps.
    r_file* file = c->scripts.contains(name) ? c->scripts.value(name) : c->daemonConfigs.value(name);
    QVERIFY(file);
    // The directory already ends in a separator, and the name may contain a subfolder, as in
    // "libs/tools.KVRLIB".
    const QString path = file->directory + name;
    // Creates a folder named remote.js with another folder inside. Being non-empty, it cannot
    // simply be removed to make room for the file.
    if (folderInPlace)
        QVERIFY(QDir().mkpath(path + "/inside"));
    // Must come before the call that warns. It also makes the warning compulsory: Qt Test fails
    // the test if the announced message never arrives.
    if (folderInPlace)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[SYNC\\]\\[r_file\\] "));
    controller->saveFileToLocal(file);
    if (folderInPlace) {
        // A failed save reports requestFailed and nothing else: no process was queued, so there is
        // neither a serverFailed nor a workFinished.
        QCOMPARE(rec->seen, QStringList{"requestFailed LOCAL_FILE_SAVE_FAILED"});
        QCOMPARE(rec->message, file->lastError);
        QCOMPARE(controller->lastError(), "LOCAL_FILE_SAVE_FAILED");
        // The failed save has to leave what stood in the file's place untouched.
        QVERIFY(QFileInfo(path).isDir());
        return;
    }
    // A successful save emits none of the recorded signals; its effect shows in the file and in
    // the state.
    QVERIFY(rec->seen.isEmpty());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), expected);
    QCOMPARE(file->state, kvrd::data::sync::BOTH);
}

void tst_sync_controller::unreadableFileSkipsPublication()
{
    controller->publishAfterSync = true;
    // Not UTF-8 text any more: the file cannot be sent.
    QVERIFY(writeFile(f->folder() + "scripts/main.js", QByteArray("\xff\xfe bad", 6)));
    const auto* c = controller->container();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[SYNC\\]\\[r_file\\] "));
    // The file is read inside the call, so the failure is reported at once and no process is left
    // in the queue.
    controller->postFile(c->scripts.value("main.js"));
    QCOMPARE(rec->seen, QStringList{"requestFailed LOCAL_FILE_READ_FAILED"});
    QCOMPARE(rec->message, c->scripts.value("main.js")->lastError);
    QVERIFY(!rec->message.isEmpty());
    QVERIFY(controller->isIdle());

    // The rest of this work changes the server, yet nothing is published.
    controller->postPoint(c->points.value(f->point(0)));
    // The controller was idle in between, yet the read failure still counts for this run.
    // Otherwise a publication would follow, because a point was sent and publishAfterSync is set.
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    QCOMPARE(requestLines(*peer), QStringList{"postPointInfo " + f->point(0)});
    QCOMPARE(rec->count("publicationStarted"), 0);
}

void tst_sync_controller::failureDiscardsRest()
{
    const auto* c = controller->container();
    // The answers are used in turn: the first point is handled by the server's model, the second
    // gets status 500 with the code BROKEN. The failure therefore comes after one change has
    // already reached the server.
    QVERIFY(
        peer->script("postPointInfo",
                     QJsonArray{QJsonObject{{"model", true}},
                                QJsonObject{{"status", 500}, {"json", QJsonObject{{"code", "BROKEN"}}}}}));
    controller->publishAfterSync = true;
    controller->postPoint(c->points.value(f->point(0)));
    controller->postPoint(c->points.value(f->point(1)));
    controller->postDevice(c->devices.value(deviceLocal));
    // The QPointer turns null when the process is deleted, which shows that a discarded process is
    // destroyed and not merely left unstarted.
    QPointer<sync_process> queued =
        controller->dropRecord(c->points.value(f->point(0)), c->points.value(f->point(0))->records.first());
    controller->postObjectStructure(nullptr);
    QVERIFY(rec->waitFor(*peer, "serverFailed"));
    // Gives wrongly surviving processes time to send something before the logs are compared.
    rec->settle(*peer, 300);
    // The first point was sent, but the failure ends the run with serverFailed in place of
    // workFinished, and no publication is started.
    QCOMPARE(rec->seen, (QStringList{"processFinished 103", "requestFailed BROKEN", "serverFailed"}));
    QCOMPARE(requestLines(*peer),
             (QStringList{"postPointInfo " + f->point(0), "postPointInfo " + f->point(1)}));
    QVERIFY(queued.isNull());
    QVERIFY(controller->isIdle());
    QCOMPARE(controller->lastError(), "BROKEN");

    // The next work starts from a clean slate: nothing left of the failed one.
    QVERIFY(resetLog());
    // A read changes nothing on the server. If the change made by the failed run were still
    // remembered, a publication would start here.
    controller->getProjectInfo();
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    QCOMPARE(rec->count("publicationStarted"), 0);
}

void tst_sync_controller::cancelSecondOfFive_data()
{
    QTest::addColumn<bool>("whileRunning");
    QTest::newRow("while it waits") << false;
    QTest::newRow("while it runs") << true;
}

void tst_sync_controller::cancelSecondOfFive()
{
    QFETCH(bool, whileRunning);
    const auto* c = controller->container();
    auto* p0 = c->points.value(f->point(0));
    controller->publishAfterSync = true;
    const QString tag_second = uniqueTag("second");
    // Holding an answer fixes the moment of the cancel. With dropRecord held, the second process
    // itself is running; with postPointInfo held, the first one is, and the second still waits in
    // the queue.
    QVERIFY(peer->script(whileRunning ? "dropRecord" : "postPointInfo",
                         QJsonObject{{"hold", tag_second}, {"model", true}}));
    controller->postPoint(p0);
    QPointer<sync_process> second = controller->dropRecord(p0, p0->records.first());
    controller->postPoint(c->points.value(f->point(1)));
    controller->postDevice(c->devices.value(deviceLocal));
    controller->postObjectStructure(nullptr);
    QVERIFY(peer->waitForHeld(tag_second));
    QVERIFY(second);
    QCOMPARE(second->isRunning(), whileRunning);
    // Cancelled while the answer is still held, so the process cannot have finished by itself.
    second->cancel();
    QVERIFY(peer->release(tag_second));
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    rec->settle(*peer);
    QVERIFY(second.isNull());

    // A running process has already sent its request, so it stays in the server's log. One
    // cancelled while waiting must never show up there.
    QStringList expected{"postPointInfo " + p0->uuid};
    if (whileRunning)
        expected << "dropRecord " + p0->uuid;
    expected << "postPointInfo " + f->point(1) << "postDeviceInfo " + deviceLocal << "postObjectStructure";
    QCOMPARE(requestLines(*peer), expected);
    // The list is the same in both rows. The cancelled process reports no end, the other four
    // finish in order, and a cancel does not turn the run into a failure.
    QCOMPARE(rec->seen, (QStringList{"processFinished 103", "processFinished 103", "processFinished 104",
                                     "processFinished 105", "workFinished"}));
    // Three kinds of change reached the server and publishAfterSync is set, but a cancelled
    // process in the run keeps the publication from starting.
    QCOMPARE(rec->count("publicationStarted"), 0);
}

void tst_sync_controller::publicationAfterChanges()
{
    controller->publishAfterSync = true;
    QVERIFY(peer->script("getConfigurationCapabilities", capabilities));
    QVERIFY(peer->script("publishProjectConfiguration",
                         ok({{"complete", true}, {"points", QJsonArray{publishedPoint(f->point(0))}}})));
    controller->postObjectStructure(nullptr);
    controller->postProjectInfo();
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    // The publication waits for the last process and runs once for both changes. workFinished
    // comes after it, so a caller waiting for that signal also waits for the publication.
    QCOMPARE(rec->seen, (QStringList{"processFinished 105", "processFinished 101", "publicationStarted",
                                     "publicationFinished", "workFinished"}));
    QCOMPARE(rec->publication.value("complete").toBool(), true);
    const auto log = peer->requests();
    // Two posts, then the question for capabilities, then the publish request. The indexes below
    // depend on this order.
    QCOMPARE(log.size(), 4);
    QCOMPARE(log[2].value("path").toString(), "/api/sync/getConfigurationCapabilities");
    QCOMPARE(log[3].value("json").toObject().value("project_uuid").toString(),
             f->get()->projectUUID.toString());
}

void tst_sync_controller::publicationOnlyAfterChanges()
{
    controller->publishAfterSync = true;
    const auto* c = controller->container();
    auto* p0 = c->points.value(f->point(0));
    // Reads, a record drop and a migrator announcement leave the configuration as it was.
    controller->getProjectInfo();
    controller->dropRecord(p0, p0->records.first());
    // The announcement takes the project's own point and recording, not the container's records
    // that dropRecord() works with.
    auto* item = f->get()->pointsModel->getPointByUuid(f->point(0));
    controller->postMigratorRecordMeta(item, item->recordsModel->items().first());
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    // Three processes finished, but there is no publicationStarted, although publishAfterSync is
    // set.
    QCOMPARE(rec->seen, (QStringList{"processFinished 1", "processFinished 206", "processFinished 107",
                                     "workFinished"}));
}

void tst_sync_controller::publicationOutcomes_data()
{
    // Each answer column lists the replies for one request name in order; an empty list scripts
    // none. The outcome is the exact line expected from the recorder, and retried tells whether a
    // retry may publish again.
    QTest::addColumn<QJsonArray>("capabilityAnswers");
    QTest::addColumn<QJsonArray>("publishAnswers");
    QTest::addColumn<QJsonArray>("pingAnswers");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("retried");
    const QString p = QStringLiteral("{40000000-0000-0000-0000-000000000004}");
    QTest::newRow("complete") << QJsonArray{capabilities}
                              << QJsonArray{ok(
                                     {{"complete", true}, {"points", QJsonArray{publishedPoint(p)}}})}
                              << QJsonArray{} << "publicationFinished" << false;
    // The request itself succeeded, so the outcome is publicationFinished, but one point failed.
    // The retry stays open because "complete" is false.
    QTest::newRow("incomplete")
        << QJsonArray{capabilities}
        << QJsonArray{ok(
               {{"complete", false},
                {"points", QJsonArray{QJsonObject{
                               {"point_uuid", p}, {"result", "FAILED"}, {"code", "X"}, {"message", "m"}}}}})}
        << QJsonArray{} << "publicationFinished" << true;
    // Status 404 for the capabilities combined with a good ping means a server that is up but
    // lacks this call. That gives a warning and not a failure, and it can still be retried.
    QTest::newRow("unsupported") << QJsonArray{QJsonObject{{"status", 404}}} << QJsonArray{}
                                 << QJsonArray{ok()} << "publicationWarning" << true;
    // The code in the body of the error answer becomes the text of the failure signal.
    QTest::newRow("failed") << QJsonArray{QJsonObject{{"status", 503},
                                                      {"json", QJsonObject{{"code", "DOWN"}}}}}
                            << QJsonArray{} << QJsonArray{} << "publicationFailed DOWN" << true;
}

void tst_sync_controller::publicationOutcomes()
{
    QFETCH(QJsonArray, capabilityAnswers);
    QFETCH(QJsonArray, publishAnswers);
    QFETCH(QJsonArray, pingAnswers);
    QFETCH(QString, outcome);
    QFETCH(bool, retried);
    controller->publishAfterSync = true;
    QVERIFY(peer->script("getConfigurationCapabilities", capabilityAnswers));
    QVERIFY(peer->script("publishProjectConfiguration", publishAnswers));
    QVERIFY(peer->script("ping", pingAnswers));
    controller->postObjectStructure(nullptr);
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    // Whatever the publication's outcome, the run still ends in workFinished and not in
    // serverFailed.
    QCOMPARE(rec->seen, (QStringList{"processFinished 105", "publicationStarted", outcome, "workFinished"}));

    // A retry publishes again only after an outcome that left it undone.
    QVERIFY(peer->script("getConfigurationCapabilities", capabilities));
    QVERIFY(peer->script("publishProjectConfiguration", ok({{"complete", true}, {"points", QJsonArray{}}})));
    rec->seen.clear();
    controller->retryConfigurationPublication();
    if (!retried) {
        rec->settle(*peer);
        QVERIFY(rec->seen.isEmpty());
        return;
    }
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    // A retry repeats the publication alone: no processFinished appears, so the structure is not
    // sent again.
    QCOMPARE(rec->seen, (QStringList{"publicationStarted", "publicationFinished", "workFinished"}));
    // Now it succeeded: a second retry does nothing.
    rec->seen.clear();
    controller->retryConfigurationPublication();
    rec->settle(*peer);
    QVERIFY(rec->seen.isEmpty());
}

void tst_sync_controller::retryRules()
{
    controller->publishAfterSync = true;
    // The answer carries no code of its own, so the failure is reported with the general
    // PUBLICATION_REQUEST_FAILED. This open failure is what the retries below refer to.
    QVERIFY(peer->script("getConfigurationCapabilities", QJsonObject{{"status", 500}}));
    controller->postObjectStructure(nullptr);
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    QCOMPARE(rec->count("publicationFailed PUBLICATION_REQUEST_FAILED"), 1);

    // Not while a process runs.
    rec->seen.clear();
    const QString tag_read = uniqueTag("read");
    QVERIFY(peer->script("getProjectInfo", QJsonObject{{"hold", tag_read}, {"model", true}}));
    controller->getProjectInfo();
    QVERIFY(peer->waitForHeld(tag_read));
    // The held read keeps a process running for certain. The request to retry is dropped and not
    // postponed: nothing is published after the read has ended either.
    controller->retryConfigurationPublication();
    QVERIFY(peer->release(tag_read));
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    QCOMPARE(rec->count("publicationStarted"), 0);

    // Not without publishAfterSync.
    controller->publishAfterSync = false;
    rec->seen.clear();
    controller->retryConfigurationPublication();
    rec->settle(*peer);
    QVERIFY(rec->seen.isEmpty());

    // A process that changed the server clears the failure: nothing to retry.
    controller->postObjectStructure(nullptr);
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    // Switched on again so that the flag cannot be what stops the next retry; the cleared failure
    // is the one reason left.
    controller->publishAfterSync = true;
    rec->seen.clear();
    controller->retryConfigurationPublication();
    rec->settle(*peer);
    QVERIFY(rec->seen.isEmpty());
}

void tst_sync_controller::cancelEverywhere()
{
    const auto* c = controller->container();
    auto* p0 = c->points.value(f->point(0));
    auto* recA = p0->records.first();
    auto* recB = p0->records.last();
    const QString tag_first = uniqueTag("first");
    // Just the first dropRecord answer is held. That keeps processes[0] running while the others
    // are still queued.
    QVERIFY(peer->script("dropRecord", QJsonArray{QJsonObject{{"hold", tag_first}, {"model", true}}}));
    // By index: 0 runs to its end, 1 is cancelled while queued, 2 is cancelled once it runs, 3 is
    // cancelled and 4 deleted from inside a signal, and 5 has to run normally after all of them.
    QList<QPointer<sync_process>> processes{
        controller->dropRecord(p0, recA),   controller->dropRecord(p0, recB),
        controller->uploadRecord(p0, recA), controller->downloadRecord(p0, recB),
        controller->dropRecord(p0, recA),   controller->dropRecord(p0, recB)};
    for (const auto& p : processes)
        QVERIFY(p);
    // From inside the end of one process, cancel a queued one and delete another.
    connect(controller.get(), &sync_controller::processFinished, this, [&] {
        if (processes[3])
            processes[3]->cancel();
        delete processes[4].data();
    });
    QVERIFY(peer->waitForHeld(tag_first));
    processes[1]->cancel(); // queued
    processes[1]->cancel(); // twice
    QVERIFY(peer->release(tag_first));
    // Process 2 can end on its own before the cancel arrives, so a null pointer is accepted as
    // well as a running process.
    QVERIFY(peer->pump([&] { return processes[2].isNull() || processes[2]->isRunning(); }, 10000));
    if (processes[2])
        processes[2]->cancel(); // running
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    rec->settle(*peer, 300);
    for (const auto& p : processes)
        QVERIFY(p.isNull());
    // Cancelling and deleting in the middle must not make the queue look empty early: the end of
    // the work is reported once, after process 5.
    QCOMPARE(rec->count("workFinished"), 1);
    QCOMPARE(rec->count("serverFailed"), 0);
    QCOMPARE(rec->maxRunning, 1);
    const QStringList lines = requestLines(*peer);
    // The first line belongs to process 0 and the last to process 5, which proves that the queue
    // went on past the cancelled and deleted ones.
    QCOMPARE(lines.first(), "dropRecord " + p0->uuid);
    QCOMPARE(lines.last(), "dropRecord " + p0->uuid);
    QVERIFY(!lines.contains("getRecordsMeta"));
    QVERIFY(controller->isIdle());
}

void tst_sync_controller::cancelFromInsideSignals_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("as its request starts") << "requestStarted";
    QTest::newRow("as its request finishes") << "requestFinished";
}

void tst_sync_controller::cancelFromInsideSignals()
{
    QFETCH(QString, event);
    const auto* c = controller->container();
    auto* p0 = c->points.value(f->point(0));
    int cancels = 0;
    // Each process is cancelled from inside the emission of its first
    // request; the first one starts inside dropRecord() itself.
    connect(controller.get(), &sync_controller::monitoring, this, [&](const QJsonObject& e) {
        if (e.value("event").toString() != event)
            return;
        // Processes are QObject children of the controller, so the running one can be found
        // without a pointer from the caller. None is available yet for the first process, whose
        // dropRecord() has not returned.
        for (auto* p : controller->findChildren<sync_process*>()) {
            if (p->isRunning()) {
                ++cancels;
                p->cancel();
                return;
            }
        }
    });
    QPointer<sync_process> first = controller->dropRecord(p0, p0->records.first());
    QPointer<sync_process> second = controller->dropRecord(p0, p0->records.last());
    QPointer<sync_process> third = controller->downloadRecord(p0, p0->records.first());
    // Both conditions are needed: the controller may be idle for a moment between two processes,
    // before the third cancel has happened.
    QVERIFY(peer->pump([&] { return cancels == 3 && controller->isIdle(); }, 15000));
    rec->settle(*peer, 300);
    QCOMPARE(cancels, 3);
    QVERIFY(first.isNull() && second.isNull() && third.isNull());
    // Only ends of work: no process finished or failed, whatever its request did after the cancel.
    QVERIFY(!rec->seen.isEmpty());
    // The number of workFinished signals is left open. A process cancelled inside the call that
    // queued it can empty the queue before the next one is added, so one run may end several
    // times.
    QCOMPARE(rec->seen.filter("workFinished").size(), rec->seen.size());
    QCOMPARE(rec->maxRunning, 1);
    QVERIFY(controller->isIdle());
    // Cancelled as they start, the requests never reach the server.
    if (event == "requestStarted")
        QCOMPARE(requestLines(*peer), QStringList());
}

void tst_sync_controller::nullArgumentsQueueNothing()
{
    const auto* c = controller->container();
    auto* p0 = c->points.value(f->point(0));
    auto* remote = c->points.value(pointRemote);
    auto* item = f->get()->pointsModel->getPointByUuid(f->point(0));
    // A recording of the point that only the server has.
    QJsonObject element{{"record_uuid", QUuid::createUuid().toString()}, {"file_name", "x.wav"}, {"size", 1}};
    remote->setRecordsSyncState(QJsonArray{element});
    QVERIFY(!remote->records.isEmpty());

    // An announced message is used up by one warning, so the line is repeated before each call.
    // Each refused call must warn exactly under its own method name.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[SYNC\\]\\[sync_controller\\] uploadRecord"));
    QVERIFY(!controller->uploadRecord(nullptr, p0->records.first()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[SYNC\\]\\[sync_controller\\] uploadRecord"));
    QVERIFY(!controller->uploadRecord(p0, nullptr));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[SYNC\\]\\[sync_controller\\] uploadRecord"));
    // Neither argument is null, but the recording exists on the server alone, so there is nothing
    // local to upload.
    QVERIFY(!controller->uploadRecord(remote, remote->records.first()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[SYNC\\]\\[sync_controller\\] downloadRecord"));
    QVERIFY(!controller->downloadRecord(p0, nullptr));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[SYNC\\]\\[sync_controller\\] dropRecord"));
    QVERIFY(!controller->dropRecord(nullptr, nullptr));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[SYNC\\]\\[sync_controller\\] postMigratorRecordMeta"));
    QVERIFY(!controller->postMigratorRecordMeta(item, nullptr));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[SYNC\\]\\[sync_controller\\] postMigratorRecordMeta"));
    // The same refusal with the arguments the other way round: a valid recording without its
    // point.
    QVERIFY(!controller->postMigratorRecordMeta(nullptr, item->recordsModel->items().first()));
    // Allows time for a process that was queued despite the null result to show up in either log.
    rec->settle(*peer);
    QVERIFY(rec->seen.isEmpty());
    QVERIFY(peer->requests().isEmpty());
    QVERIFY(controller->isIdle());
}

// Runs with a QCoreApplication, which supplies the event loop for the network without needing a
// display. The moc include after it is required because the Q_OBJECT class is defined in this
// source and not in a header.
QTEST_GUILESS_MAIN(tst_sync_controller)
#include "tst_sync_controller.moc"
