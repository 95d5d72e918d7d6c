// The record inventory of the sync controller against the fake server: the
// requests in order, the all-or-nothing outcome when one answer is wrong or
// the project changes underneath, the abort of a silent server, and how the
// inventory takes its turn with the controller's queued work.

#include "../data/sync/sync_time_scale.h"
#include "sync_controller_test_support.h"

#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTest>

using kvrd::data::sync::r_base;
using kvrd::data::sync::r_project;
using kvrd::data::sync::sync_controller;
using kvrd::data::sync::sync_time_scale;
using kvrd_test::delivery_peer;
using namespace sync_controller_test;

namespace {

// The UUID text goes in as given, so a caller can spell the same record with or without braces.
QJsonObject recordElement(const QString& uuid)
{
    return {{"record_uuid", uuid}, {"file_name", "record_x.wav"}, {"size", 10}};
}

} // namespace

// The fake server lives through the whole run, while project, controller and recorder are made
// anew for every test. What the server has been told and asked is therefore cleared in init().
class tst_sync_inventory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void asksInOrderAndReconciles();
    void wrongAnswerChangesNothing_data();
    void wrongAnswerChangesNothing();
    void projectChangesUnderneath_data();
    void projectChangesUnderneath();
    void silentServerAborted();
    void noPoints();
    void waitsForQueuedWork();
    void requestedAgainWhileRunning();
    void runsAfterServerFailure();

private:
    // The controller hands its container out as const; the tests need it mutable to refresh it and
    // drop points behind the controller's back.
    r_project* container() const { return const_cast<r_project*>(controller->container()); }
    // Point keys in map order.
    QStringList keys() const { return controller->container()->points.keys(); }
    int changes() const { return changed; }
    // Connects to the point records that exist at the moment of the call. Records built later are
    // not counted, so a test that rebuilds them has to call this after the rebuild.
    void countChanges()
    {
        for (r_base* point : container()->points)
            connect(point, &r_base::changed, this, [this] { ++changed; });
    }
    // Turns each request the peer received into a line such as "/api/sync/getRecordsMeta
    // project_uuid={...} point_uuid={...}", so that one list comparison checks order and
    // parameters together.
    QStringList inventoryLines()
    {
        QStringList out;
        for (const QJsonObject& r : peer->requests()) {
            const QJsonObject params = r.value("params").toObject();
            QString line = r.value("path").toString();
            // The fixed key order keeps the line independent of the order inside the JSON object.
            // A parameter's value is an array, of which the first entry is taken.
            for (const char* key : {"project_uuid", "point_uuid"})
                if (params.contains(key))
                    line += QStringLiteral(" %1=%2").arg(key, params.value(key).toArray().at(0).toString());
            out << line;
        }
        return out;
    }

    // Declared so that destruction in reverse order ends the recorder before the controller it
    // listens to, the controller before its project, and the peer last.
    std::unique_ptr<delivery_peer> peer;
    std::unique_ptr<project_fixture> f;
    std::unique_ptr<sync_controller> controller;
    std::unique_ptr<recorder> rec;
    QJsonObject server;
    int changed = 0;
};

void tst_sync_inventory::initTestCase()
{
    // A proxy configured on the machine could otherwise take the requests meant for the local
    // peer.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    peer = std::make_unique<delivery_peer>();
    QVERIFY(peer->isListening());
}

void tst_sync_inventory::init()
{
    // The tests compare exact request totals, so nothing of the previous test may remain.
    QVERIFY(peer->forget());
    changed = 0;
    f = std::make_unique<project_fixture>(*peer);
    controller = std::make_unique<sync_controller>(f->get(), nullptr);
    rec = std::make_unique<recorder>(controller.get());
    // The mirror is taken from the container, so the controller has to exist by now.
    server = mirrorState(controller->container());
    // The server holds point 0's first recording and one of its own there.
    const auto* p0 = controller->container()->points.value(f->point(0));
    QJsonObject records = server.value("records").toObject();
    // Replaces the mirrored list of point 0, which has two local recordings: one is now on both
    // sides, one is local without a counterpart, and one is unknown to the project.
    records.insert(f->point(0), QJsonArray{recordElement(p0->records.first()->uuid),
                                           recordElement("{60000000-0000-0000-0000-000000000006}")});
    server.insert("records", records);
    QVERIFY(setServer(*peer, server));
}

void tst_sync_inventory::cleanup()
{
    // Runs after a failed test too, so a shortened time scale cannot leak into the next one.
    sync_time_scale::factor = 1.0;
    rec.reset();
    controller.reset();
    f.reset();
}

void tst_sync_inventory::asksInOrderAndReconciles()
{
    controller->refreshRecordInventory();
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    // The outcome has to be reported before workFinished, which ends the sequence.
    QCOMPARE(rec->seen, (QStringList{"recordInventoryFinished true", "workFinished"}));
    const QString project = "project_uuid=" + f->get()->projectUUID.toString();
    QStringList expected{"/api/sync/getProjectInfo " + project};
    for (const QString& key : keys())
        expected << "/api/sync/getRecordsMeta " + project + " point_uuid=" + key;
    QCOMPARE(inventoryLines(), expected);

    const auto* p0 = container()->points.value(f->point(0));
    // Two local recordings and two server elements share one UUID, so 2 + 2 - 1 = 3 records
    // remain, one in each state.
    QCOMPARE(p0->getRecordsCountBySyncState(kvrd::data::sync::BOTH), 1);
    QCOMPARE(p0->getRecordsCountBySyncState(kvrd::data::sync::LOCAL), 1);
    QCOMPARE(p0->getRecordsCountBySyncState(kvrd::data::sync::REMOTE), 1);
    QVERIFY(controller->isIdle());
}

void tst_sync_inventory::wrongAnswerChangesNothing_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QJsonArray>("answers");
    // How far the inventory gets before it stops. A wrong list for the second point makes one
    // project check and two lists, 3 requests; a failed project check makes 1; a refused
    // connection never reaches the peer, 0.
    QTest::addColumn<int>("requests");
    const QString a = QStringLiteral("{70000000-0000-0000-0000-000000000007}");
    const QJsonObject model{{"model", true}};
    // The text of a has 38 characters, and mid(1, 36) cuts off the braces. Both elements name one
    // UUID in different spellings, so the duplicate has to be found by value, not by text.
    QTest::newRow("the same record twice")
        << "getRecordsMeta"
        << QJsonArray{model, QJsonObject{{"status", 200},
                                         {"json", QJsonArray{recordElement(a), recordElement(a.mid(1, 36))}}}}
        << 3;
    // The body is a valid list; what is wrong is the type of its element.
    QTest::newRow("an element not an object")
        << "getRecordsMeta" << QJsonArray{model, QJsonObject{{"status", 200}, {"body", "[1]"}}} << 3;
    QTest::newRow("no record UUID")
        << "getRecordsMeta"
        << QJsonArray{model,
                      QJsonObject{{"status", 200}, {"json", QJsonArray{QJsonObject{{"record_uuid", "x"}}}}}}
        << 3;
    // This parses as JSON, unlike the next row, but an empty object must not pass for an empty
    // list.
    QTest::newRow("an object, not a list")
        << "getRecordsMeta" << QJsonArray{model, QJsonObject{{"status", 200}, {"body", "{}"}}} << 3;
    QTest::newRow("not JSON") << "getRecordsMeta"
                              << QJsonArray{model, QJsonObject{{"status", 200}, {"body", "[{"}}} << 3;
    QTest::newRow("HTTP 500 for a point")
        << "getRecordsMeta" << QJsonArray{model, QJsonObject{{"status", 500}}} << 3;
    QTest::newRow("project unknown (410)")
        << "getProjectInfo" << QJsonArray{QJsonObject{{"status", 410}}} << 1;
    QTest::newRow("project check a list")
        << "getProjectInfo" << QJsonArray{QJsonObject{{"status", 200}, {"body", "[]"}}} << 1;
    QTest::newRow("connection refused") << "nothing listens" << QJsonArray{} << 0;
}

void tst_sync_inventory::wrongAnswerChangesNothing()
{
    QFETCH(QString, endpoint);
    QFETCH(QJsonArray, answers);
    QFETCH(int, requests);
    // The controller was built in init() with the peer's URL. That no request reaches the peer
    // shows that the URL is read when the inventory runs.
    if (endpoint == "nothing listens")
        f->get()->syncURL = "http://127.0.0.1:1/api/sync";
    else
        QVERIFY(peer->script(endpoint, answers));
    // Connected before the start, so a changed() emitted ahead of the wrong answer would be
    // counted too.
    countChanges();
    controller->refreshRecordInventory();
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    QCOMPARE(rec->seen, (QStringList{"recordInventoryFinished false", "workFinished"}));
    QCOMPARE(peer->requests().size(), requests);
    // The first point's list was good, yet it is not applied.
    QCOMPARE(changes(), 0);
    // Had the good list been applied, the server's own recording would stand here as a third
    // record.
    QCOMPARE(container()->points.value(f->point(0))->records.size(), 2);
    QVERIFY(controller->isIdle());
}

void tst_sync_inventory::projectChangesUnderneath_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("sync URL changed") << "url";
    QTest::newRow("point records rebuilt") << "refresh";
    QTest::newRow("a point record dropped") << "drop";
}

void tst_sync_inventory::projectChangesUnderneath()
{
    QFETCH(QString, change);
    // Hold the first point's answer, change the project, let it go.
    const QString tag_point = uniqueTag("point");
    // With the answer held, the inventory is certain to be under way when the project changes;
    // otherwise the outcome would depend on timing.
    QVERIFY(peer->script("getRecordsMeta", QJsonObject{{"hold", tag_point}, {"model", true}}));
    controller->refreshRecordInventory();
    QVERIFY(peer->waitForHeld(tag_point));
    if (change == "url") {
        // One more slash is enough: the URL counts as changed by its text, even though the server
        // is the same.
        f->get()->syncURL = f->get()->syncURL + "/";
    } else if (change == "refresh") {
        container()->refresh();
    } else {
        // The last point is not the one whose answer is held, so losing a point still to be asked
        // has to end the inventory as well.
        container()->dropPoint(container()->points.value(keys().last()));
    }
    // Connected after the change, because the change itself may signal and a refresh replaces the
    // point records.
    countChanges();
    QVERIFY(peer->release(tag_point));
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    QCOMPARE(rec->seen, (QStringList{"recordInventoryFinished false", "workFinished"}));
    QCOMPARE(changes(), 0);
    // The project check and the held list of the first point make 2.
    if (change == "url") // the second point is not asked
        QCOMPARE(peer->requests().size(), 2);
}

void tst_sync_inventory::silentServerAborted()
{
    // At full scale the limit would be 60 ms / 0.002 = 30 s.
    sync_time_scale::factor = 0.002; // 60 ms
    const QString tag_silent = uniqueTag("silent");
    QVERIFY(peer->script("getProjectInfo", QJsonObject{{"hold", tag_silent}, {"model", true}}));
    controller->refreshRecordInventory();
    QVERIFY(rec->waitFor(*peer, "workFinished", 1, 10000));
    QCOMPARE(rec->seen, (QStringList{"recordInventoryFinished false", "workFinished"}));
    // The peer is shared, so the held answer is let go before the next test. It comes too late to
    // alter the outcome checked above.
    QVERIFY(peer->release(tag_silent));
    QCOMPARE(peer->requests().size(), 1);
}

void tst_sync_inventory::noPoints()
{
    // keys() returns a list of its own, so dropping points does not disturb the loop.
    for (const QString& key : keys())
        container()->dropPoint(container()->points.value(key));
    controller->refreshRecordInventory();
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    QCOMPARE(rec->seen, (QStringList{"recordInventoryFinished true", "workFinished"}));
    // The project is still checked when there is no point to ask about, and the inventory counts
    // as successful.
    QCOMPARE(inventoryLines().size(), 1);
    QVERIFY(inventoryLines().first().startsWith("/api/sync/getProjectInfo"));
}

void tst_sync_inventory::waitsForQueuedWork()
{
    controller->publishAfterSync = true;
    QVERIFY(peer->script("getConfigurationCapabilities",
                         QJsonObject{{"status", 200},
                                     {"json", QJsonObject{{"error", false},
                                                          {"success", true},
                                                          {"publication_api_version", 1},
                                                          {"snapshot_format_versions", QJsonArray{1}}}}}));
    QVERIFY(peer->script("publishProjectConfiguration",
                         QJsonObject{{"status", 200},
                                     {"json", QJsonObject{{"error", false},
                                                          {"success", true},
                                                          {"complete", true},
                                                          {"points", QJsonArray{}}}}}));
    const QString tag_work = uniqueTag("work");
    QVERIFY(peer->script("postObjectStructure", QJsonObject{{"hold", tag_work}, {"model", true}}));
    controller->postObjectStructure(nullptr);
    QVERIFY(peer->waitForHeld(tag_work));
    // Two calls while other work is running leave one inventory waiting, as the single
    // getProjectInfo below shows.
    controller->refreshRecordInventory();
    controller->refreshRecordInventory();
    // The one request is the held postObjectStructure; neither call has sent anything yet.
    QCOMPARE(peer->requests().size(), 1);
    QVERIFY(peer->release(tag_work));
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    // Gives a second, unwanted inventory the chance to show up before the list is compared.
    rec->settle(*peer);
    QCOMPARE(rec->seen, (QStringList{"processFinished 105", "publicationStarted", "publicationFinished",
                                     "recordInventoryFinished true", "workFinished"}));
    QCOMPARE(peer->endpoints().count("getProjectInfo"), 1);
}

void tst_sync_inventory::requestedAgainWhileRunning()
{
    const QString tag_first = uniqueTag("first");
    QVERIFY(peer->script("getProjectInfo", QJsonObject{{"hold", tag_first}, {"model", true}}));
    controller->refreshRecordInventory();
    QVERIFY(peer->waitForHeld(tag_first));
    // Operations meanwhile only queue.
    controller->postObjectStructure(nullptr);
    // Unlike a repeated call while the inventory still waits, a call during a running one is not
    // absorbed. It asks for a fresh inventory, which takes its place behind the queued operation.
    controller->refreshRecordInventory();
    // The condition is never true, so this runs for the full 100 ms, time in which a request sent
    // too early would reach the peer.
    peer->pump([] { return false; }, 100);
    QCOMPARE(peer->requests().size(), 1);
    QVERIFY(peer->release(tag_first));
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    rec->settle(*peer);
    QCOMPARE(rec->seen, (QStringList{"recordInventoryFinished true", "processFinished 105",
                                     "recordInventoryFinished true", "workFinished"}));
    QCOMPARE(peer->endpoints().count("getProjectInfo"), 2);
}

// A server failure discards the operations queued behind the failed one, here postProjectInfo, but
// not the waiting inventory, which still runs and succeeds.
void tst_sync_inventory::runsAfterServerFailure()
{
    QVERIFY(peer->script("postObjectStructure", QJsonObject{{"status", 500}}));
    controller->postObjectStructure(nullptr);
    controller->postProjectInfo();
    controller->refreshRecordInventory();
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    QCOMPARE(rec->seen, (QStringList{"requestFailed SYNC_REQUEST_FAILED", "serverFailed",
                                     "recordInventoryFinished true", "workFinished"}));
    QVERIFY(!peer->endpoints().contains("postProjectInfo"));
}

// The network code needs an event loop but no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(tst_sync_inventory)
#include "tst_sync_inventory.moc"
