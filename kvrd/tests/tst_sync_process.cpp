// Sync processes against the fake server's sync model: the request order of
// a project read, the remote options check, the server that does not know
// the project, the send that leaves states alone, and that a process ends
// exactly once however it is cancelled.

#include "sync_controller_test_support.h"

#include <QNetworkProxy>
#include <QTest>

using kvrd::data::sync::r_base;
using kvrd::data::sync::r_project;
using kvrd::data::sync::sync_process;
using kvrd::data::sync::syncState;
using kvrd_test::delivery_peer;
using namespace sync_controller_test;

// Lets QTest::addColumn() and QFETCH carry the two enums through QVariant in the projectSendStates
// table.
Q_DECLARE_METATYPE(sync_process::processType)
Q_DECLARE_METATYPE(kvrd::data::sync::syncState)

namespace {

// The end signals of one process, in order.
struct ends
{
    // The lambdas hold this with no context object, so an ends must stay where it was built and
    // outlive whatever the process still emits. The connections go away when the process is
    // deleted.
    explicit ends(sync_process* process) : process(process)
    {
        QObject::connect(process, &sync_process::processFinished, [this](sync_process::processType t) {
            // The type is logged as its number, so GET_PROJECT_INFO reads "finished 1" and
            // DROP_POINT_INFO "finished 203".
            seen << QStringLiteral("finished %1").arg(int(t));
        });
        QObject::connect(process, &sync_process::serverFailed, [this] { seen << "serverFailed"; });
        QObject::connect(process, &sync_process::processCanceled, [this] { seen << "canceled"; });
        // Logged, but not an end: the pattern in waitEnded() does not match it, because
        // serverFailed is still expected to follow.
        QObject::connect(process, &sync_process::requestFailed,
                         [this](const QString& code, const QString&) { seen << "requestFailed " + code; });
    }
    // Turns null when the process is deleted, which is how the tests see that it went away by
    // itself.
    QPointer<sync_process> process;
    QStringList seen;
};

// Counts changed() of every record of the container.
struct changes
{
    // Connects only to the records that exist now. Records a merge adds later are not counted, so
    // build it before the process starts.
    explicit changes(r_project* container)
    {
        QList<r_base*> all{container->objectStructure, container->projectOptions};
        for (auto* r : container->points)
            all << r;
        for (auto* r : container->devices)
            all << r;
        for (auto* r : container->scripts)
            all << r;
        for (auto* r : container->daemonConfigs)
            all << r;
        for (r_base* r : all)
            QObject::connect(r, &r_base::changed, [this] { ++count; });
    }
    int count = 0;
};

} // namespace

// One peer serves the whole run, while project and container are rebuilt for each test function
// and each data row. A test tells the peer what to answer, starts a process from make(), waits for
// its end and then compares three things: the signals, the request log and the record states.
class tst_sync_process : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void projectReadInOrder();
    void invalidRemoteOptionsStop_data();
    void invalidRemoteOptionsStop();
    void unknownProjectLeavesRecords();
    void projectSendStates_data();
    void projectSendStates();
    void endsOnce_data();
    void endsOnce();
    void unknownTypeDoesNothing();

private:
    // The process has no parent. After an end signal the tests expect it to delete itself; where
    // no end comes, the test has to delete it.
    sync_process* make(sync_process::processType type, const QJsonObject& options = {})
    {
        auto* process = new sync_process(type, container.get(), nullptr);
        process->options = options;
        return process;
    }
    // Returns whether an end signal came within ms. It keeps listening for another 150 ms either
    // way, so a second end would show up in seen and fail the comparison.
    bool waitEnded(ends& e, int ms = 15000)
    {
        const bool ok = peer->pump(
            [&] { return !e.seen.filter(QRegularExpression("^(finished|serverFailed|canceled)")).isEmpty(); },
            ms);
        // Late signals would arrive now.
        peer->pump([] { return false; }, 150);
        // Carries out pending deleteLater() calls now, so a test can check for a null e.process
        // right after the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ok;
    }
    std::unique_ptr<delivery_peer> peer;
    std::unique_ptr<project_fixture> f;
    // Built on the project held by f, hence declared after it and reset before it in cleanup().
    std::unique_ptr<r_project> container;
};

void tst_sync_process::initTestCase()
{
    // Keeps requests to the local peer from being sent through a proxy.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    peer = std::make_unique<delivery_peer>();
    QVERIFY(peer->isListening());
}

void tst_sync_process::init()
{
    // The tests compare the complete request list, so nothing from the previous row may be left in
    // it.
    QVERIFY(peer->forget());
    f = std::make_unique<project_fixture>(*peer);
    container = std::make_unique<r_project>(f->get(), nullptr);
}

void tst_sync_process::cleanup()
{
    // The container goes first because it was built on the project that f holds.
    container.reset();
    f.reset();
}

void tst_sync_process::projectReadInOrder()
{
    // The server knows the project as it is, plus a point of its own.
    QJsonObject state = mirrorState(container.get());
    const QString serverPoint = QUuid::createUuid().toString();
    // A copy of a real point's options with another uuid and label, so the element is well formed
    // and differs only in identity.
    QJsonObject options = container->points.first()->localJson;
    options.insert("uuid", serverPoint);
    options.insert("label", "Server only");
    QJsonArray points = state.value("points").toArray();
    points.append(QJsonObject{{"point_uuid", serverPoint}, {"point_options_json", options}});
    state.insert("points", points);
    QVERIFY(setServer(*peer, state));

    ends e(make(sync_process::GET_PROJECT_INFO));
    e.process->start();
    QVERIFY(waitEnded(e));
    QCOMPARE(e.seen, QStringList{"finished 1"});
    QVERIFY(e.process.isNull());

    QStringList keys{f->point(0), f->point(1), serverPoint};
    // Point keys are random uuids. The records are asked for in sorted key order, so the place of
    // the server's point is known only after sorting.
    keys.sort();
    QStringList expected{"getProjectInfo", "getPoints", "getDevices", "getFiles", "getObjectStructure"};
    // The point known only to the server is asked for its records as well, so the list has three
    // getRecordsMeta lines.
    for (const QString& k : keys)
        expected << "getRecordsMeta " + k;
    QCOMPARE(requestLines(*peer), expected);

    QCOMPARE(container->state, kvrd::data::sync::BOTH);
    QCOMPARE(container->projectOptions->state, kvrd::data::sync::BOTH);
    QCOMPARE(container->objectStructure->state, kvrd::data::sync::BOTH);
    QCOMPARE(container->points.value(f->point(0))->state, kvrd::data::sync::BOTH);
    QCOMPARE(container->points.value(serverPoint)->state, kvrd::data::sync::REMOTE);
    QCOMPARE(container->devices.first()->state, kvrd::data::sync::BOTH);
    QCOMPARE(container->scripts.value("libs/tools.KVRLIB")->state, kvrd::data::sync::BOTH);
    const auto* p0 = container->points.value(f->point(0));
    QCOMPARE(p0->getRecordsCountBySyncState(kvrd::data::sync::BOTH), 2);
}

void tst_sync_process::invalidRemoteOptionsStop_data()
{
    QTest::addColumn<QJsonObject>("answer");
    // Wraps the options in an otherwise successful answer, so that the options alone can cause the
    // refusal.
    const auto ok = [](const QJsonValue& options) {
        return QJsonObject{
            {"status", 200},
            {"json", QJsonObject{{"error", false}, {"success", true}, {"project_options_json", options}}}};
    };
    QTest::newRow("options not an object") << ok("title");
    QTest::newRow("title not text") << ok(QJsonObject{{"projectTitle", 5}});
    QTest::newRow("flag not bool") << ok(QJsonObject{{"vacuumOnStart", "yes"}});
    QTest::newRow("body not JSON") << QJsonObject{{"status", 200}, {"body", "<html>"}};
    // Valid JSON, but the top level is an array where an object is needed.
    QTest::newRow("body an array") << QJsonObject{{"status", 200}, {"body", "[]"}};
}

void tst_sync_process::invalidRemoteOptionsStop()
{
    QFETCH(QJsonObject, answer);
    QVERIFY(setServer(*peer, mirrorState(container.get())));
    QVERIFY(peer->script("getProjectInfo", answer));
    changes changed(container.get());
    // Has to be set before the process starts. Qt Test also fails the test if the announced
    // warning never comes.
    QTest::ignoreMessage(
        QtWarningMsg, "[SYNC][sync_process] Invalid remote project settings; synchronization was stopped.");

    ends e(make(sync_process::GET_PROJECT_INFO));
    e.process->start();
    QVERIFY(waitEnded(e));
    // The order matters: the reason comes first, then the end, and no "finished" follows.
    QCOMPARE(e.seen, (QStringList{"requestFailed INVALID_PROJECT_OPTIONS", "serverFailed"}));
    // The refusal comes before the points, devices and files are asked for, so no list can be
    // merged on top of bad options.
    QCOMPARE(requestLines(*peer), QStringList{"getProjectInfo"});
    QCOMPARE(changed.count, 0);
    QCOMPARE(container->state, kvrd::data::sync::LOCAL);
    QCOMPARE(container->projectOptions->state, kvrd::data::sync::LOCAL);
    QVERIFY(container->projectOptions->remoteJson.isEmpty());
}

void tst_sync_process::unknownProjectLeavesRecords()
{
    QJsonObject state = mirrorState(container.get());
    state.insert("project", QJsonValue::Null); // 410
    QVERIFY(setServer(*peer, state));
    changes changed(container.get());

    ends e(make(sync_process::GET_PROJECT_INFO));
    e.process->start();
    QVERIFY(waitEnded(e));
    // Unlike invalid options, an unknown project is a normal end: the process finishes, asks for
    // nothing more and leaves the records LOCAL.
    QCOMPARE(e.seen, QStringList{"finished 1"});
    QCOMPARE(requestLines(*peer), QStringList{"getProjectInfo"});
    QCOMPARE(changed.count, 0);
    QCOMPARE(container->state, kvrd::data::sync::LOCAL);
    for (const auto* point : container->points)
        QCOMPARE(point->state, kvrd::data::sync::LOCAL);
}

// Both types send the same request. They differ in what happens afterwards: only POST_PROJECT_INFO
// moves the container and its options from LOCAL to BOTH.
void tst_sync_process::projectSendStates_data()
{
    QTest::addColumn<sync_process::processType>("type");
    QTest::addColumn<syncState>("containerState");
    QTest::addColumn<syncState>("optionsState");
    QTest::newRow("POST_PROJECT_INFO takes the sent copy")
        << sync_process::POST_PROJECT_INFO << kvrd::data::sync::BOTH << kvrd::data::sync::BOTH;
    QTest::newRow("SEND_PROJECT_INFO changes nothing")
        << sync_process::SEND_PROJECT_INFO << kvrd::data::sync::LOCAL << kvrd::data::sync::LOCAL;
}

void tst_sync_process::projectSendStates()
{
    QFETCH(sync_process::processType, type);
    QFETCH(syncState, containerState);
    QFETCH(syncState, optionsState);
    QVERIFY(setServer(*peer, mirrorState(container.get())));
    const QJsonObject options{{"project_uuid", f->get()->projectUUID.toString()},
                              {"project_file_name", "pump"},
                              {"project_options_json", container->projectOptions->localJson}};
    ends e(make(type, options));
    e.process->start();
    QVERIFY(waitEnded(e));
    QCOMPARE(e.seen, QStringList{QStringLiteral("finished %1").arg(int(type))});
    const auto log = peer->requests();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].value("endpoint").toString(), "postProjectInfo");
    // The options given to the process are the request body as they stand, with nothing added or
    // dropped.
    QCOMPARE(log[0].value("json").toObject(), options);
    QCOMPARE(container->state, containerState);
    QCOMPARE(container->projectOptions->state, optionsState);
}

void tst_sync_process::endsOnce_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("sessionManaged");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("before start") << "before start" << false << QStringList{"canceled"};
    QTest::newRow("in flight") << "in flight" << false << QStringList{"canceled"};
    QTest::newRow("in flight, session-managed") << "in flight" << true << QStringList{"canceled"};
    QTest::newRow("refusal pending") << "refusal pending" << false << QStringList{"canceled"};
    QTest::newRow("refusal pending, session-managed") << "refusal pending" << true << QStringList{"canceled"};
    // Cancelling a process that has already finished must not add "canceled" behind the first end.
    QTest::newRow("after the end") << "after the end" << false << QStringList{"finished 203"};
}

void tst_sync_process::endsOnce()
{
    QFETCH(QString, when);
    QFETCH(bool, sessionManaged);
    QFETCH(QStringList, expected);
    QVERIFY(setServer(*peer, mirrorState(container.get())));
    QJsonObject options{{"point_uuid", f->point(0)}};
    const QString tag_drop = uniqueTag("drop");
    if (sessionManaged)
        options.insert("sessionManaged", true);
    // Holds the answer back, so that cancel() is sure to meet an open request.
    if (when == "in flight")
        QVERIFY(peer->script("dropPointInfo", QJsonObject{{"hold", tag_drop}, {"model", true}}));
    // With a null project uuid, and cancel() called straight after start() without an event loop
    // in between, the refusal has not been delivered yet. Only "canceled" may be seen, no
    // requestFailed or serverFailed.
    if (when == "refusal pending")
        f->get()->projectUUID = QUuid();

    ends e(make(sync_process::DROP_POINT_INFO, options));
    if (when != "before start")
        e.process->start();
    if (when == "in flight")
        QVERIFY(peer->waitForHeld(tag_drop));
    if (when == "after the end")
        QVERIFY(peer->pump([&] { return !e.seen.isEmpty(); }, 10000));
    // In the "after the end" row the process may already be deleted here.
    if (e.process)
        e.process->cancel();
    QVERIFY(waitEnded(e));
    // Lets the held answer go after the end; arriving late, it must not produce another signal.
    // The other rows held nothing, and the call is expected to succeed there too.
    QVERIFY(peer->release(tag_drop));
    peer->pump([] { return false; }, 200);
    QCOMPARE(e.seen, expected);
    QVERIFY(e.process.isNull());
}

void tst_sync_process::unknownTypeDoesNothing()
{
    // A number the tests use for no process type. Such a process sends nothing, signals nothing
    // and stays alive.
    ends e(make(sync_process::processType(999)));
    e.process->start();
    // A plain pause, since waitEnded() would sit out its full 15 seconds when no end comes.
    peer->pump([] { return false; }, 200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!e.process.isNull());
    QVERIFY(e.seen.isEmpty());
    QVERIFY(peer->requests().isEmpty());
    // Without an end the process does not delete itself, and it has no parent to do it.
    delete e.process.data();
}

QTEST_GUILESS_MAIN(tst_sync_process)
#include "tst_sync_process.moc"
