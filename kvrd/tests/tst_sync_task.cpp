// The sync request against the scripted fake server: what each kind sends,
// the reply envelope, the refusals of start(), the monitoring events, the
// retry classification, cancellation and the transfer timeout.

#include "../data/sync/sync_time_scale.h"
#include "sync_task_test_support.h"

#include <kvrd/storage/local_storage.h>

#include <QFile>
#include <QJsonArray>
#include <QNetworkProxy>
#include <QTest>

using kvrd::data::sync::sync_task;
using kvrd::data::sync::sync_time_scale;
using kvrd_test::delivery_peer;
using sync_task_test::recorder;

// Lets the kind of a request be a column type: addColumn() and QFETCH need it known to Qt's meta
// type system.
Q_DECLARE_METATYPE(sync_task::taskType)

namespace {

// A scripted reply whose body is this JSON object. raw() scripts the body as plain text instead,
// for empty bodies and bodies that are not JSON.
QJsonObject answer(int status, const QJsonObject& json)
{
    return QJsonObject{{"status", status}, {"json", json}};
}
QJsonObject raw(int status, const QString& body)
{
    return QJsonObject{{"status", status}, {"body", body}};
}
// Both keys are needed: for POST_FILE, success without error counts as unconfirmed (see
// envelope_data()).
const QJsonObject confirmed{{"success", true}, {"error", false}};

// Encodes like the expected queries: "{" becomes %7B and "}" becomes %7D, while hyphens and digits
// stay.
QString enc(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Expected in two places: when start() refuses a null project UUID, and when the server answers
// with the code INVALID_PROJECT_UUID, whose own message is replaced by this one.
const QString uuidMessage =
    "Project UUID is missing or invalid. Reopen the project to repair its identity before retrying.";

} // namespace

// The usual path of a case: script a reply on the peer, create a task, set its options, attach a
// recorder, start it, wait until the task has deleted itself, then compare what the recorder saw
// with what the peer received. Peer and fixture are shared by all cases, so whatever a case
// changes has to be undone, by init(), by cleanup() or by the case itself. The recorder outlives
// the task and is what the checks read.
class tst_sync_task : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void requestKinds_data();
    void requestKinds();
    void queryValuesReadBackUnchanged();
    void urlEndingInSlash();
    void envelope_data();
    void envelope();
    void refusedOnNextTurn_data();
    void refusedOnNextTurn();
    void monitoringEventsInOrder();
    void retryClassification_data();
    void retryClassification();
    void sessionErrorEvent_data();
    void sessionErrorEvent();
    void kindOutsideTable();
    void cancel_data();
    void cancel();
    void cancelBeforeStart();
    void cancelInsideStartSendsNothing_data();
    void cancelInsideStartSendsNothing();
    void cancelBeforeTheRequestRuns_data();
    void cancelBeforeTheRequestRuns();
    void abortWithoutCancelFlag();
    void stalledServerTimesOut_data();
    void stalledServerTimesOut();

private:
    // A request of `type` with `options`, started, run to its end.
    std::unique_ptr<recorder> run(sync_task::taskType type, const QJsonObject& options)
    {
        // No parent and no delete: a task that ends deletes itself, and waitDeleted() waits for
        // that.
        auto* task = new sync_task(type, f->container.get(), nullptr);
        task->options = options;
        // Attached before start(), because events such as requestStarted are emitted while start()
        // is still running.
        auto rec = std::make_unique<recorder>(task);
        task->start();
        // A request that hangs gives a warning here, and the caller's comparison of outcomes then
        // fails.
        if (!rec->waitDeleted(*peer))
            qWarning("the request did not end");
        return rec;
    }
    // Declared before the fixture that is built on it, so it is destroyed after it.
    std::unique_ptr<delivery_peer> peer;
    std::unique_ptr<sync_task_test::fixture> f;
    QUuid projectUuid;
};

void tst_sync_task::initTestCase()
{
    // A system proxy would otherwise stand between the requests and the fake server.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    peer = std::make_unique<delivery_peer>();
    // A failure in initTestCase() makes Qt Test skip the cases, which could do nothing without a
    // peer.
    QVERIFY(peer->isListening());
    // One project for every case; init() undoes what a case changed.
    f = std::make_unique<sync_task_test::fixture>(*peer);
    projectUuid = f->project()->projectUUID;
}

void tst_sync_task::init()
{
    // The cases index the request log from 0 and compare its whole size, so each has to start with
    // an empty one.
    QVERIFY(peer->forget());
    // urlEndingInSlash() changes the URL and refusedOnNextTurn() the UUID. Restoring them before
    // each case also covers one that stopped at a failed check.
    f->project()->syncURL = peer->url(QStringLiteral("/api/sync"));
    f->project()->projectUUID = projectUuid;
}

void tst_sync_task::cleanup()
{
    // stalledServerTimesOut() shortens the time limits. cleanup() runs after a failed case too, so
    // the short limits cannot leak into the next one.
    sync_time_scale::factor = 1.0;
}

void tst_sync_task::cleanupTestCase()
{
    f.reset();
}

void tst_sync_task::requestKinds_data()
{
    QTest::addColumn<sync_task::taskType>("type");
    QTest::addColumn<QJsonObject>("options");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query"); // "P" stands for the project's item
    // Every kind gets every key, so a row shows which of them its kind puts into the query and
    // which it leaves out.
    const QJsonObject ids{{"point_uuid", "{p}"},   {"device_uuid", "{d}"}, {"record_uuid", "{r}"},
                          {"project_uuid", "{o}"}, {"file_name", "f.js"},  {"location", "scripts"}};
    const QString P = "P";
    QTest::newRow("1") << sync_task::GET_PROJECT_INFO << ids << "GET"
                       << "/api/sync/getProjectInfo" << P;
    QTest::newRow("2") << sync_task::GET_DEVICES << ids << "GET"
                       << "/api/sync/getDevices" << P;
    QTest::newRow("3") << sync_task::GET_POINTS << ids << "GET"
                       << "/api/sync/getPoints" << P;
    QTest::newRow("4") << sync_task::GET_OBJECT_STRUCTURE << ids << "GET"
                       << "/api/sync/getObjectStructure" << P;
    QTest::newRow("5") << sync_task::GET_FILES << ids << "GET"
                       << "/api/sync/getFiles" << P;
    QTest::newRow("6") << sync_task::GET_RECORDS_META << ids << "GET"
                       << "/api/sync/getRecordsMeta" << P + "&point_uuid=%7Bp%7D";
    // The POST rows expect an empty query: their options travel in the body, which requestKinds()
    // compares.
    QTest::newRow("101") << sync_task::POST_PROJECT_INFO << ids << "POST"
                         << "/api/sync/postProjectInfo"
                         << "";
    QTest::newRow("102") << sync_task::POST_DEVICE_INFO << ids << "POST"
                         << "/api/sync/postDeviceInfo"
                         << "";
    QTest::newRow("103") << sync_task::POST_POINT_INFO << ids << "POST"
                         << "/api/sync/postPointInfo"
                         << "";
    QTest::newRow("104") << sync_task::POST_OBJECT_STRUCTURE << ids << "POST"
                         << "/api/sync/postObjectStructure"
                         << "";
    QTest::newRow("105") << sync_task::POST_FILE << ids << "POST"
                         << "/api/sync/postFile"
                         << "";
    QTest::newRow("106") << sync_task::POST_RECORD_META << ids << "POST"
                         << "/api/sync/postRecordMeta"
                         << "";
    QTest::newRow("202") << sync_task::DROP_DEVICE_INFO << ids << "DELETE"
                         << "/api/sync/dropDeviceInfo" << P + "&device_uuid=%7Bd%7D";
    QTest::newRow("203") << sync_task::DROP_POINT_INFO << ids << "DELETE"
                         << "/api/sync/dropPointInfo" << P + "&point_uuid=%7Bp%7D";
    QTest::newRow("204") << sync_task::DROP_OBJECT_STRUCTURE << ids << "DELETE"
                         << "/api/sync/dropObjectStructure" << P;
    // This row takes project_uuid from the options, "{o}", and not from the open project as the
    // rows with P do.
    QTest::newRow("205 uuid from options") << sync_task::DROP_FILE << ids << "DELETE"
                                           << "/api/sync/dropFile"
                                           << "project_uuid=%7Bo%7D&file_name=f.js&location=scripts";
    QTest::newRow("206") << sync_task::DROP_RECORD << ids << "DELETE"
                         << "/api/sync/dropRecord" << P + "&point_uuid=%7Bp%7D&record_uuid=%7Br%7D";
    // Missing options are still sent, as names with empty values, and in the same order.
    QTest::newRow("206 missing keys empty") << sync_task::DROP_RECORD << QJsonObject{} << "DELETE"
                                            << "/api/sync/dropRecord" << P + "&point_uuid=&record_uuid=";
}

void tst_sync_task::requestKinds()
{
    QFETCH(sync_task::taskType, type);
    QFETCH(QJsonObject, options);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    // Only a leading capital P is replaced: "P&point_uuid=%7Bp%7D" becomes "project_uuid=", the
    // encoded UUID and "&point_uuid=%7Bp%7D". The DROP_FILE row begins with a small p and stays as
    // it is.
    query.replace(QRegularExpression("^P"), "project_uuid=" + enc(f->project()->projectUUID.toString()));
    // The last part of the path is the endpoint's name: "/api/sync/getPoints" is scripted as
    // "getPoints".
    QVERIFY(peer->script(path.section('/', -1), answer(200, confirmed)));
    const auto rec = run(type, options);
    QCOMPARE(rec->outcomes(), QStringList{"taskFinished"});
    QCOMPARE(rec->status, 200);
    QCOMPARE(rec->finishedOptions, options);

    const auto log = peer->requests();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].value("method").toString(), method);
    QCOMPARE(log[0].value("path").toString(), path);
    QCOMPARE(log[0].value("query").toString(), query);
    QCOMPARE(log[0].value("content_type").toString(), "application/json");
    // The body is the whole options object as indented JSON, compared byte for byte. GET and
    // DELETE requests carry no body.
    if (method == "POST")
        QCOMPARE(log[0].value("body").toString().toUtf8(),
                 QJsonDocument(options).toJson(QJsonDocument::Indented));
    else
        QCOMPARE(log[0].value("body_size").toInt(), 0);
}

void tst_sync_task::queryValuesReadBackUnchanged()
{
    // "+" must not become a space, nor "&", "=", "#", "%" or ";" split or end the query.
    const QString name = QStringLiteral("a+b &=#%;Запись.js");
    const QJsonObject options{{"project_uuid", "{x+y}"}, {"file_name", name}, {"location", "скрипты;1"}};
    QVERIFY(peer->script("dropFile", answer(200, confirmed)));
    QCOMPARE(run(sync_task::DROP_FILE, options)->outcomes(), QStringList{"taskFinished"});
    // The peer gives a list of values for each name. One value equal to the original shows that
    // nothing was split off, doubled or decoded differently.
    const QJsonObject params = peer->requests().value(0).value("params").toObject();
    QCOMPARE(params.value("project_uuid").toArray(), QJsonArray{"{x+y}"});
    QCOMPARE(params.value("file_name").toArray(), QJsonArray{name});
    QCOMPARE(params.value("location").toArray(), QJsonArray{"скрипты;1"});

    // The migrator kind goes to the point's migrator URL.
    QVERIFY(peer->script("postMigratorRecordMeta", answer(200, confirmed)));
    // Needs a real point of the project, because the URL is taken from the point and not from
    // syncURL.
    const QJsonObject meta{{"point_uuid", f->point(0)}, {"record_uuid", "{r}"}};
    QCOMPARE(run(sync_task::POST_MIGRATOR_RECORD_META, meta)->outcomes(), QStringList{"taskFinished"});
    QCOMPARE(peer->requests().value(1).value("path").toString(), "/mig/postMigratorRecordMeta");
}

// The endpoint is joined with a slash of its own and the base URL is not trimmed, so a URL that
// ends in one gives "//".
void tst_sync_task::urlEndingInSlash()
{
    f->project()->syncURL = peer->url("/api/sync/");
    QVERIFY(peer->script("getPoints", answer(200, confirmed)));
    QCOMPARE(run(sync_task::GET_POINTS, {})->outcomes(), QStringList{"taskFinished"});
    QCOMPARE(peer->requests().value(0).value("path").toString(), "/api/sync//getPoints");
}

void tst_sync_task::envelope_data()
{
    // The rows differ by kind. POST_FILE wants an empty body or a full confirmation, and both
    // POST_FILE and POST_RECORD_META fail on success false, which GET_POINTS and DROP_FILE accept.
    // A code and message in the reply replace the general texts.
    QTest::addColumn<sync_task::taskType>("type");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("outcome"); // "" accepted, otherwise the failure's code
    QTest::addColumn<QString>("message");
    const QString failed = "The synchronization request failed.";
    const QString unconfirmed = "The server did not confirm the project configuration change.";
    QTest::newRow("POST_FILE empty body") << sync_task::POST_FILE << raw(200, "") << ""
                                          << "";
    QTest::newRow("POST_FILE success without error")
        << sync_task::POST_FILE << answer(200, {{"success", true}}) << "INVALID_SYNC_RESPONSE" << unconfirmed;
    QTest::newRow("POST_FILE not json")
        << sync_task::POST_FILE << raw(200, "ok") << "INVALID_SYNC_RESPONSE" << unconfirmed;
    // The number 0 is not the boolean false, so the change is unconfirmed, but the reply's own
    // code and message are passed on.
    QTest::newRow("POST_FILE unconfirmed with code")
        << sync_task::POST_FILE
        << answer(200, {{"error", 0}, {"success", true}, {"code", "C"}, {"message", "M"}}) << "C"
        << "M";
    QTest::newRow("DROP_FILE confirmed") << sync_task::DROP_FILE << answer(200, confirmed) << ""
                                         << "";
    QTest::newRow("DROP_FILE success false")
        << sync_task::DROP_FILE << answer(200, {{"success", false}, {"error", false}}) << ""
        << "";
    QTest::newRow("POST_FILE success false")
        << sync_task::POST_FILE << answer(200, {{"success", false}, {"error", false}})
        << "SYNC_REQUEST_FAILED" << failed;
    QTest::newRow("POST_RECORD_META success false")
        << sync_task::POST_RECORD_META << answer(200, {{"success", false}}) << "SYNC_REQUEST_FAILED"
        << failed;
    QTest::newRow("GET_POINTS success false")
        << sync_task::GET_POINTS << answer(200, {{"success", false}}) << ""
        << "";
    QTest::newRow("GET_POINTS error true coded")
        << sync_task::GET_POINTS << answer(200, {{"error", true}, {"code", "BUSY"}, {"message", "later"}})
        << "BUSY"
        << "later";
    // Only the boolean true marks an error; the text "true" does not.
    QTest::newRow("GET_POINTS error as text")
        << sync_task::GET_POINTS << answer(200, {{"error", "true"}}) << ""
        << "";
    // For the project info and the object structure 410 is an accepted answer, even with error
    // true in the body. For GET_POINTS below it is a failure.
    QTest::newRow("GET_PROJECT_INFO gone")
        << sync_task::GET_PROJECT_INFO << answer(410, {{"error", true}}) << ""
        << "";
    QTest::newRow("GET_OBJECT_STRUCTURE gone") << sync_task::GET_OBJECT_STRUCTURE << raw(410, "") << ""
                                               << "";
    QTest::newRow("GET_POINTS gone") << sync_task::GET_POINTS << raw(410, "") << "SYNC_REQUEST_FAILED"
                                     << failed;
    // The status is judged before the body: a confirming body does not rescue a 503.
    QTest::newRow("503 whatever the body")
        << sync_task::GET_POINTS << answer(503, confirmed) << "SYNC_REQUEST_FAILED" << failed;
    QTest::newRow("400 coded") << sync_task::POST_POINT_INFO
                               << answer(400, {{"code", "BAD_POINT"}, {"message", "no such device"}})
                               << "BAD_POINT"
                               << "no such device";
    // The code is kept, but the server's "unknown" gives way to the fixed text.
    QTest::newRow("server INVALID_PROJECT_UUID")
        << sync_task::GET_DEVICES << answer(404, {{"code", "INVALID_PROJECT_UUID"}, {"message", "unknown"}})
        << "INVALID_PROJECT_UUID" << uuidMessage;
}

void tst_sync_task::envelope()
{
    QFETCH(sync_task::taskType, type);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, outcome);
    QFETCH(QString, message);
    QVERIFY(peer->script("getPoints", reply)); // scripted for every endpoint below
    for (const char* e : {"postFile", "dropFile", "postRecordMeta", "getProjectInfo", "getObjectStructure",
                          "getDevices", "postPointInfo"})
        QVERIFY(peer->script(e, reply));
    // POST_RECORD_META looks into the local migration data before it sends, so the queue has to
    // exist. It is set up before the log capture begins.
    f->project()->localStorage->_ensureMigrationQueue();
    storage_test::log_capture log;
    const auto rec = run(type, {{"point_uuid", f->point(0)}, {"record_uuid", "{r}"}});
    // A failure logs one warning with its time, kind, status and network error.
    const QString failedLine =
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[SYNC\\]\\[sync_task\\] Request failed "
                       "\\[task: %1\\] \\[HTTP: %2\\] \\[network error: %3\\]$");
    // The expected log line needs the network error of this run, so it is read from the
    // requestFinished event; -1 stands for a missing event.
    const int error = rec->named("requestFinished").value(0).value("networkError").toInt(-1);
    QCOMPARE(
        log.matching(QtWarningMsg, failedLine.arg(int(type)).arg(reply.value("status").toInt()).arg(error))
            .size(),
        outcome.isEmpty() ? 0 : 1);
    // Counts failure lines of whatever form. Together with the check above, it shows that the one
    // well-formed line is also the only one.
    QCOMPARE(log.matching(QtWarningMsg, "Request failed \\[").size(), outcome.isEmpty() ? 0 : 1);
    if (outcome.isEmpty()) {
        QCOMPARE(rec->outcomes(), QStringList{"taskFinished"});
        // The envelope check leaves the whole body to the handlers.
        if (reply.contains("body"))
            QCOMPARE(rec->body, reply.value("body").toString().toUtf8());
        else
            QCOMPARE(QJsonDocument::fromJson(rec->body).object(), reply.value("json").toObject());
        QCOMPARE(rec->status, reply.value("status").toInt());
    } else {
        // A failure is reported twice, first with its code and then as serverFailed, and never
        // together with taskFinished.
        QCOMPARE(rec->outcomes(), QStringList({"requestFailed " + outcome, "serverFailed"}));
        QCOMPARE(rec->message, message);
    }
}

void tst_sync_task::refusedOnNextTurn_data()
{
    QTest::addColumn<sync_task::taskType>("type");
    QTest::addColumn<int>("fault"); // 0 null project UUID, 1 quarantined recording, 2 no database
    QTest::newRow("null uuid") << sync_task::GET_POINTS << 0;
    QTest::newRow("null uuid before quarantine") << sync_task::UPLOAD_RECORD << 0;
    QTest::newRow("quarantined meta") << sync_task::POST_RECORD_META << 1;
    QTest::newRow("quarantined migrator meta") << sync_task::POST_MIGRATOR_RECORD_META << 1;
    QTest::newRow("quarantined upload") << sync_task::UPLOAD_RECORD << 1;
    QTest::newRow("no database") << sync_task::POST_RECORD_META << 2;
}

void tst_sync_task::refusedOnNextTurn()
{
    QFETCH(sync_task::taskType, type);
    QFETCH(int, fault);
    const QString record = QUuid::createUuid().toString();
    auto* storage = f->project()->localStorage;
    if (fault == 0)
        f->project()->projectUUID = QUuid();
    if (fault == 1) {
        QVERIFY(storage->_ensureMigrationQueue());
        // The quarantine is found by point and record, so both must be the ones put into the
        // options below. The flag decides, not the state "pending".
        QVERIFY(storage->insertMigration(
            f->point(0), record,
            {{"record_uuid", record}, {"state", "pending"}, {"identity_quarantine", true}}));
    }
    if (fault == 2)
        f->project()->localStorage = nullptr;

    auto* task = new sync_task(type, f->container.get(), nullptr);
    task->options = {{"point_uuid", f->point(0)}, {"record_uuid", record}, {"file_name", "x.wav"}};
    task->start();
    recorder rec(task); // connected after start(): the refusal still arrives
    QVERIFY(rec.waitDeleted(*peer));
    // Put back before the comparisons below, which leave the function when they fail. init() does
    // not restore the storage, and later cases share this project.
    f->project()->localStorage = storage;

    if (fault == 0) {
        // A null UUID is refused without a monitoring event. The identity refusal emits one error
        // event first, marked as not retryable. Neither reaches requestStarted.
        QCOMPARE(rec.seen, QStringList({"requestFailed INVALID_PROJECT_UUID", "serverFailed"}));
        QCOMPARE(rec.message, uuidMessage);
    } else {
        const QString m =
            "This record is retained locally because its previous delivery or project identity is "
            "unresolved. Resolve its migration identity before sending it again.";
        QCOMPARE(rec.seen, QStringList({"monitoring error", "requestFailed MIGRATION_IDENTITY_QUARANTINED",
                                        "serverFailed"}));
        QCOMPARE(rec.events.first(), QJsonObject({{"event", "error"}, {"message", m}, {"retryable", false}}));
        QCOMPARE(rec.message, m);
    }
    // Leaves time for a request sent by mistake to arrive before the log is counted.
    QTest::qWait(50);
    QCOMPARE(peer->requests().size(), 0);
}

void tst_sync_task::monitoringEventsInOrder()
{
    // The 40 spaces are legal white space before the JSON. Sent slowly, they spread the reply over
    // time, so that requestActivity can be seen between start and end.
    QVERIFY(peer->script("getFiles",
                         QJsonObject{{"status", 200}, {"body", QString(40, ' ') + "{}"}, {"drip_ms", 2}}));
    const QJsonObject options{{"point_uuid", "{p}"}, {"file_name", "a.js"}, {"location", "scripts"}};
    const auto rec = run(sync_task::GET_FILES, options);
    QCOMPARE(rec->outcomes(), QStringList{"taskFinished"});
    // At least one requestActivity: with requestStarted, requestTimeout, requestFinished and
    // taskFinished that makes five entries. The last is taskFinished, which is why requestFinished
    // is looked for at size - 2.
    QVERIFY(rec->seen.size() >= 5);
    QCOMPARE(rec->seen.first(), "monitoring requestStarted");
    QCOMPARE(rec->seen.at(1), "monitoring requestTimeout");
    QCOMPARE(rec->seen.at(rec->seen.size() - 2), "monitoring requestFinished");
    for (int i = 2; i < rec->seen.size() - 2; ++i)
        QCOMPARE(rec->seen.at(i), "monitoring requestActivity");
    // This event repeats the kind and the naming options but has no requestId yet; the events from
    // index 1 on share one.
    QCOMPARE(rec->events.first(), QJsonObject({{"event", "requestStarted"},
                                               {"taskType", 5},
                                               {"point_uuid", "{p}"},
                                               {"location", "scripts"},
                                               {"file_name", "a.js"}}));
    const QJsonObject timeout = rec->events.at(1);
    // The full limit with the time scale at 1.0; stalledServerTimesOut() scales this value down.
    QCOMPARE(timeout.value("timeoutMs").toInt(), 60000);
    const QString id = timeout.value("requestId").toString();
    // The id must parse as a UUID and is written without braces.
    QVERIFY(!QUuid(id).isNull() && !id.startsWith('{'));
    for (const QJsonObject& e : rec->events.mid(1))
        QCOMPARE(e.value("requestId").toString(), id);
    const QJsonObject finished = rec->events.last();
    QCOMPARE(finished.value("httpStatus").toInt(), 200);
    QCOMPARE(finished.value("networkError").toInt(), 0);
    // 40 spaces at 2 ms each take 80 ms; 5 ms are allowed for timer rounding.
    QVERIFY(finished.value("elapsedMs").toDouble() >= 40 * 2 - 5);
    // No error event without "sessionManaged", even for a failure.
    QVERIFY(peer->script("getFiles", raw(503, "")));
    QVERIFY(run(sync_task::GET_FILES, {})->named("error").isEmpty());
}

void tst_sync_task::retryClassification_data()
{
    // The numbers are values of QNetworkReply::NetworkError. A cancelled operation (5) is
    // retryable whatever the status. Otherwise a status, if there is one, decides: 408, 429 and
    // 5xx are retryable, other codes are not. With status 0 the network error decides.
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("retryable");
    QTest::newRow("canceled") << 5 << 404 << true;
    QTest::newRow("400") << 0 << 400 << false;
    QTest::newRow("404") << 203 << 404 << false;
    QTest::newRow("408") << 0 << 408 << true;
    QTest::newRow("429") << 0 << 429 << true;
    QTest::newRow("410 gone") << 207 << 410 << false;
    QTest::newRow("500") << 0 << 500 << true;
    QTest::newRow("599") << 0 << 599 << true;
    QTest::newRow("302") << 0 << 302 << false;
    // Among them a refused connection (1), a closed connection (2), an unknown host (3) and a
    // timeout (4), which may pass by themselves.
    for (int e : {1, 2, 3, 4, 7, 8, 99})
        QTest::addRow("network %d", e) << e << 0 << true;
    // Here a failed TLS handshake (6), and one value each from Qt's groups for proxy, content,
    // protocol and server errors.
    for (int e : {6, 101, 201, 301, 401})
        QTest::addRow("network %d not", e) << e << 0 << false;
    // The status wins: error 1 alone would be retryable, as in the row "network 1".
    QTest::newRow("refused with 404 status") << 1 << 404 << false;
}

void tst_sync_task::retryClassification()
{
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(bool, retryable);
    QCOMPARE(sync_task::sessionRetryable(QNetworkReply::NetworkError(error), status), retryable);
}

void tst_sync_task::sessionErrorEvent_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("retryable");
    QTest::newRow("503") << 503 << true;
    QTest::newRow("404") << 404 << false;
    QTest::newRow("429") << 429 << true;
}

void tst_sync_task::sessionErrorEvent()
{
    QFETCH(int, status);
    QFETCH(bool, retryable);
    QVERIFY(peer->script("getPoints", raw(status, "")));
    const auto rec = run(sync_task::GET_POINTS, {{"sessionManaged", true}});
    // Cut from requestFinished on, because the number of requestActivity events before it is not
    // fixed.
    const QStringList tail = rec->seen.mid(rec->seen.indexOf("monitoring requestFinished"));
    // The error event comes before the failure signals, so a listener knows whether to retry by
    // the time requestFailed arrives.
    QCOMPARE(tail, QStringList({"monitoring requestFinished", "monitoring error",
                                "requestFailed SYNC_REQUEST_FAILED", "serverFailed"}));
    const QJsonObject error = rec->named("error").value(0);
    QCOMPARE(error.value("retryable").toBool(), retryable);
    QCOMPARE(error.value("httpStatus").toInt(), status);
    QVERIFY2(error.value("message").toString().startsWith(QString("Request failed (HTTP %1): ").arg(status)),
             qPrintable(error.value("message").toString()));
}

void tst_sync_task::kindOutsideTable()
{
    auto* task = new sync_task(sync_task::taskType(7), f->container.get(), nullptr);
    // Becomes null if the task deletes itself. With no request there is no reply to end it, so it
    // is still there and the case deletes it.
    QPointer<sync_task> guard(task);
    recorder rec(task);
    task->start();
    QTest::qWait(100);
    QCOMPARE(rec.seen, QStringList{"monitoring requestStarted"});
    QVERIFY(guard);
    QCOMPARE(peer->requests().size(), 0);
    delete task;
}

void tst_sync_task::cancel_data()
{
    QTest::addColumn<bool>("sessionManaged");
    QTest::newRow("plain") << false;
    QTest::newRow("session managed") << true;
}

void tst_sync_task::cancel()
{
    QFETCH(bool, sessionManaged);
    // A tag for each data row, so that waitForHeld() cannot match a request of the row before.
    const QString tag = QStringLiteral("cancel ") + QTest::currentDataTag();
    QVERIFY(peer->script("getPoints", QJsonObject{{"hold", tag}}));
    auto* task = new sync_task(sync_task::GET_POINTS, f->container.get(), nullptr);
    task->options = {{"sessionManaged", sessionManaged}};
    recorder rec(task);
    task->start();
    // Cancel only when the server has the request and holds its answer, so that a request really
    // under way is stopped.
    QVERIFY(peer->waitForHeld(tag));
    task->cancel();
    QVERIFY(rec.waitDeleted(*peer));
    QCOMPARE(rec.outcomes(), QStringList{"taskFailed"});
    // A cancellation is not an error to the session: no error event in either row.
    QVERIFY(rec.named("error").isEmpty());
    // 5 is OperationCanceledError, which Qt sets on an aborted reply.
    QCOMPARE(rec.named("requestFinished").value(0).value("networkError").toInt(), 5);
    QVERIFY(peer->release(tag));
}

void tst_sync_task::cancelBeforeStart()
{
    auto* task = new sync_task(sync_task::GET_POINTS, f->container.get(), nullptr);
    recorder rec(task);
    // There is no reply to abort, so the task just deletes itself, without an outcome or a
    // monitoring event.
    task->cancel();
    QVERIFY(rec.waitDeleted(*peer, 2000));
    QCOMPARE(rec.seen, QStringList());
}

void tst_sync_task::cancelInsideStartSendsNothing_data()
{
    QTest::addColumn<sync_task::taskType>("type");
    QTest::addColumn<bool>("sessionManaged");
    QTest::newRow("drop") << sync_task::DROP_FILE << false;
    QTest::newRow("session-managed drop") << sync_task::DROP_RECORD << true;
    QTest::newRow("upload") << sync_task::UPLOAD_RECORD << false;
    QTest::newRow("download") << sync_task::DOWNLOAD_RECORD << false;
}

void tst_sync_task::cancelInsideStartSendsNothing()
{
    QFETCH(sync_task::taskType, type);
    QFETCH(bool, sessionManaged);
    QVERIFY(peer->script("getPoints", answer(200, confirmed)));
    // Otherwise the kinds that work on a record could be refused for their identity before they
    // reach requestStarted.
    f->project()->localStorage->_ensureMigrationQueue();
    auto* task = new sync_task(type, f->container.get(), nullptr);
    task->options = {{"point_uuid", f->point(0)},
                     {"record_uuid", QUuid::createUuid().toString()},
                     {"file_name", "x.wav"},
                     {"location", "scripts"},
                     {"sessionManaged", sessionManaged}};
    // Attached before the cancelling connection. Slots run in the order of connection, so the
    // event is recorded before the task is cancelled.
    recorder rec(task);
    // The slot runs inside start(), between the event and the creation of the request. start() has
    // to notice the cancel when the signal returns.
    QObject::connect(task, &sync_task::monitoring, task, [task](const QJsonObject& event) {
        if (event.value("event").toString() == "requestStarted")
            task->cancel();
    });
    task->start();
    // The task is still there although cancel() has run, because its deletion waits for the event
    // loop. A null reply shows that no request was created.
    QVERIFY(!task->reply);
    QVERIFY(rec.waitDeleted(*peer));
    QCOMPARE(rec.seen, QStringList{"monitoring requestStarted"});
    // A request sent after it is the first the peer sees.
    QCOMPARE(run(sync_task::GET_POINTS, {})->outcomes(), QStringList{"taskFinished"});
    QCOMPARE(peer->endpoints(), QStringList{"getPoints"});
}

void tst_sync_task::cancelBeforeTheRequestRuns_data()
{
    QTest::addColumn<sync_task::taskType>("type");
    QTest::addColumn<QJsonObject>("options");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("held"); // a request with a body, whose start Qt queues
    const QJsonObject record{{"record_uuid", QUuid::createUuid().toString()}, {"file_name", "x.wav"}};
    QTest::newRow("post") << sync_task::POST_RECORD_META << record << "postRecordMeta" << true;
    QJsonObject managed = record;
    managed.insert("sessionManaged", true);
    QTest::newRow("session-managed post")
        << sync_task::POST_RECORD_META << managed << "postRecordMeta" << true;
    QTest::newRow("upload") << sync_task::UPLOAD_RECORD << record << "uploadRecord" << true;
    QTest::newRow("drop") << sync_task::DROP_RECORD << record << "dropRecord" << false;
}

// Cancelled in the turn it started, before its reply has run: the task ends
// once, as cancelled. Qt holds the start of a request with a body in this
// thread's queue, and the cancel takes it out, so it never goes. A request
// without a body is handed to Qt's network thread at once and may be out
// before the cancel; its answer is not handled.
void tst_sync_task::cancelBeforeTheRequestRuns()
{
    QFETCH(sync_task::taskType, type);
    QFETCH(QJsonObject, options);
    QFETCH(QString, endpoint);
    QFETCH(bool, held);
    QVERIFY(peer->script(endpoint, answer(200, confirmed)));
    f->project()->localStorage->_ensureMigrationQueue();
    // The upload reads this file from the point's folder, so it has to exist before start();
    // without it no request would be made.
    QFile source(f->pointFolder(0) + "x.wav");
    QVERIFY(source.open(QIODevice::WriteOnly) && source.write("RIFF") == 4);
    source.close();
    options.insert("point_uuid", f->point(0));
    auto* task = new sync_task(type, f->container.get(), nullptr);
    task->options = options;
    recorder rec(task);
    task->start();
    // Unlike in cancelInsideStartSendsNothing(), the request exists by now, so this cancel has a
    // reply to abort.
    QVERIFY(task->reply);
    task->cancel();
    // The task stays alive (its deletion waits for an event loop), so a
    // request that went out would be answered and handled here.
    const bool reached = peer->pump([&] { return !peer->requests().isEmpty(); }, 500);
    // For a request with a body, half a second without an arrival is the proof. For the drop,
    // either result is accepted.
    if (held)
        QVERIFY2(!reached, qPrintable(peer->endpoints().join(u' ')));
    else if (reached)
        peer->pump([] { return false; }, 200); // time for its answer to come back
    QVERIFY(rec.waitDeleted(*peer));
    QCOMPARE(rec.outcomes(), QStringList{"taskFailed"});
    // Exactly one end, even if the server's answer comes in after the cancel.
    QCOMPARE(rec.named("requestFinished").size(), 1);
    QCOMPARE(rec.named("requestFinished").value(0).value("networkError").toInt(), 5);
    // The folder belongs to the shared fixture, so the file must not stay for the next row.
    QVERIFY(source.remove());
}

void tst_sync_task::abortWithoutCancelFlag()
{
    // An abort that cancel() did not ask for fails a session-managed request
    // (retryable) and cancels a plain one.
    for (bool sessionManaged : {true, false}) {
        const QString tag = sessionManaged ? QStringLiteral("abort managed") : QStringLiteral("abort plain");
        QVERIFY(peer->script("getPoints", QJsonObject{{"hold", tag}}));
        auto* task = new sync_task(sync_task::GET_POINTS, f->container.get(), nullptr);
        task->options = {{"sessionManaged", sessionManaged}};
        recorder rec(task);
        task->start();
        // Waits until the request has arrived and its reply is still running, so that abort() hits
        // a live request.
        QVERIFY(peer->pump(
            [&] { return task->reply && task->reply->isRunning() && peer->requests().size() > 0; }, 10000));
        // Qt reports the same error 5 as after cancel(). Only the flag set by cancel() lets the
        // task tell the two apart.
        task->reply->abort();
        QVERIFY(rec.waitDeleted(*peer));
        QVERIFY(peer->release(tag));
        // init() does not run between the two rounds. Without this, the first round's request
        // would satisfy the size check of the second at once.
        QVERIFY(peer->forget());
        if (!sessionManaged) {
            QCOMPARE(rec.outcomes(), QStringList{"taskFailed"});
            continue;
        }
        QCOMPARE(rec.outcomes(), QStringList({"requestFailed SYNC_REQUEST_FAILED", "serverFailed"}));
        const QJsonObject error = rec.named("error").value(0);
        QCOMPARE(error.value("networkError").toInt(), 5);
        QCOMPARE(error.value("retryable").toBool(), true);
    }
}

void tst_sync_task::stalledServerTimesOut_data()
{
    QTest::addColumn<bool>("sessionManaged");
    QTest::newRow("plain") << false;
    QTest::newRow("session managed") << true;
}

void tst_sync_task::stalledServerTimesOut()
{
    QFETCH(bool, sessionManaged);
    // The limit of 60000 ms times 0.002 gives the 120 ms.
    sync_time_scale::factor = 0.002; // 120 ms without data
    const QString tag = QStringLiteral("stall ") + QTest::currentDataTag();
    QVERIFY(peer->script("getPoints", QJsonObject{{"hold", tag}}));
    // The held answer never comes: only the timeout can end the request.
    const auto rec = run(sync_task::GET_POINTS, {{"sessionManaged", sessionManaged}});
    // Shows that the task ended by itself and that run() did not just give up waiting.
    QVERIFY(rec->task.isNull());
    // Released before the comparisons, so a failed one does not leave the answer held for the next
    // case.
    QVERIFY(peer->release(tag));
    // A timeout is a retryable failure, never a cancellation.
    QCOMPARE(rec->outcomes(), QStringList({"requestFailed SYNC_REQUEST_FAILED", "serverFailed"}));
    // 4 is TimeoutError. An abort would show 5, which for a plain request ends in taskFailed.
    QCOMPARE(rec->named("requestFinished").value(0).value("networkError").toInt(), 4);
    if (sessionManaged) {
        const QJsonObject error = rec->named("error").value(0);
        QCOMPARE(error.value("networkError").toInt(), 4);
        QCOMPARE(error.value("retryable").toBool(), true);
    }
}

// A core application is enough: the requests need an event loop but no GUI.
QTEST_GUILESS_MAIN(tst_sync_task)
#include "tst_sync_task.moc"
