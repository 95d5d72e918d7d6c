// The identity delivery recovery: which held recordings it asks about, the
// request it sends, which answers it trusts and what the database records.
#include "../data/sync/sync_time_scale.h"
#include "http_test_peer.h"
#include "identity_recovery_test_support.h"
#include "point_config_test_support.h"
#include "project_test_support.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/sync/identity_delivery_recovery.h>
#include <kvrd/storage/local_storage.h>

#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using kvrd::data::sync::identity_delivery_recovery;
using kvrd::data::sync::sync_time_scale;
using kvrd_test::http_request;
using kvrd_test::http_response;
using namespace identity_recovery_test;
using storage_test::log_capture;

using entry_edit = std::function<void(QJsonObject&)>;
// Lets a std::function travel in a QVariant, which is how addColumn and QFETCH carry the edit of a
// scanFilters row. It has to stand at global scope and ahead of the first use of the type as test
// data.
Q_DECLARE_METATYPE(entry_edit)

namespace {

// Tests that want a failing destination pass an empty object with status 500; the default 200 fits
// a status answer that is to be judged by its fields.
http_response answerWith(const QJsonObject& object, int status = 200)
{
    return http_response::json(object, status);
}

// Builds a pattern for a whole log line: a time such as 12:34:56, the two tags, then the text. The
// text is escaped because messages hold dots and point UUIDs hold braces, and the anchors keep a
// longer message from matching.
QString identityLine(const QString& text)
{
    return "^\\d\\d:\\d\\d:\\d\\d \\[SYNC\\]\\[IDENTITY\\] " + QRegularExpression::escape(text) + "$";
}

// The warnings of the recovery and the project, less one of Qt's own: an abort
// that meets the end of the transfer in Qt's HTTP thread can make the reply
// set an error twice and say so ("QNetworkReplyImplPrivate::error: Internal
// problem, this method must only be called once."), now and then on a loaded
// machine.
QStringList ownWarnings(const log_capture& log)
{
    QStringList warnings = log.all(QtWarningMsg);
    warnings.removeIf([](const QString& text) {
        return text.startsWith(QLatin1String("QNetworkReplyImplPrivate::error: Internal problem"));
    });
    return warnings;
}

} // namespace

// A test puts entries into the project's migration queue, sets the peer's handler and then
// constructs the recovery, which starts asking without a call to scan(). The handler has to be in
// place first. What the recovery did is then read from three places: the peer's request log, the
// captured messages and the stored entry.
class tst_identity_delivery_recovery : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this pair around each test function and around each data row, so that a row
    // never sees the queue or the requests of the row before.
    void init();
    void cleanup();

    void heldByTheRepairAndConfirmed();
    void fencedRecordingIsReleased();
    void refusedReleaseIsLogged();
    void scanFilters_data();
    void scanFilters();
    void pointsInUuidOrder();
    void requestUrlAndBody_data();
    void requestUrlAndBody();
    void answers_data();
    void answers();
    void oneRequestAtATime();
    void unansweredRequestIsAbortedAndAskedAgain();
    void destroyedWhileAsking();
    void projectWithoutHeldRecordings();
    void generatedProjectEndToEnd();

private:
    // A project with the given number of points, loaded from its files.
    void openProject(int points);
    QString projectDir() const { return dir->path() + "/"; }
    // An index past the end gives a null UUID's text instead of an assertion, because value() is
    // used and not operator[].
    QString pointText(int index = 0) const { return content->pointUuids.value(index).toString(); }
    // Reads the entry afresh from the database on each call, so it can be polled. Returns an empty
    // object when the point has no entry with this record UUID.
    QJsonObject stored(const QString& point, const QString& record) const;
    // Holds one sent recording through the landed identity repair.
    recording holdThroughRepair(QString& repaired);
    // True once at least `count` requests have come. More may have come by then, so a test that
    // needs an exact number checks the log as well.
    bool waitForRequests(int count, int timeoutMs = 5000);
    // Waits until a request to `path` has come; its index in the log, or -1.
    int waitForPath(const QByteArray& path, int timeoutMs = 5000);

    // Declared first, so that even implicit destruction, which runs in reverse order, ends the
    // project before the directory with its files is removed.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<log_capture> log;
    std::unique_ptr<kvrd_test::http_test_peer> peer;
    std::unique_ptr<project_test::content> content;
    std::unique_ptr<kvrd::data::project> project;
    // The delivery URL that most tests store in their entries; it points at the peer's /records,
    // so the recovery's question goes to /records/getRecordDeliveryStatus.
    QString destination;
};

void tst_identity_delivery_recovery::init()
{
    // The factor is global state read by the code under test: 60 s times 0.01 gives the 600 ms, 40
    // s gives the 400 ms. It is set before a recovery exists.
    sync_time_scale::factor = 0.01; // a scan every 600 ms, an abort after 400 ms
    dir = std::make_unique<QTemporaryDir>();
    log = std::make_unique<log_capture>();
    peer = std::make_unique<kvrd_test::http_test_peer>();
    // A check that fails in init() makes Qt Test skip the test function, so the tests themselves
    // can rely on a listening peer.
    QVERIFY(peer->start());
    // Taken after start(), because the URL contains the port the peer listens on.
    destination = peer->url("/records").toString();
    openProject(1);
}

void tst_identity_delivery_recovery::cleanup()
{
    // The project goes first because its files and database lie in the temporary directory, which
    // goes last.
    project.reset();
    peer.reset();
    content.reset();
    log.reset();
    dir.reset();
    // Put back here because the factor outlives the fixture.
    sync_time_scale::factor = 1.0;
}

// A test may call this again to replace the project from init() with one of another size. A
// QVERIFY that fails in here records the failure but returns from this helper alone, not from the
// calling test.
void tst_identity_delivery_recovery::openProject(int points)
{
    // The old project is closed before its files are written over: the new one has the same
    // directory and the same name.
    project.reset();
    content = std::make_unique<project_test::content>(points);
    QVERIFY(content->write(projectDir(), "pump", QJsonDocument(project_test::props()).toJson()));
    project = std::make_unique<kvrd::data::project>(projectDir(), "pump");
    QVERIFY(project->loadProject());
}

QJsonObject tst_identity_delivery_recovery::stored(const QString& point, const QString& record) const
{
    QJsonArray entries;
    project->localStorage->loadMigrations(point, entries);
    for (const QJsonValue& value : entries)
        if (value.toObject().value("record_uuid").toString() == record)
            return value.toObject();
    // With an empty object, value(...).toBool() is false and toString() is empty, so a caller that
    // polls simply goes on waiting.
    return {};
}

// Queues the recording as one being sent, then lets the identity repair put it on hold. `repaired`
// receives the new project UUID, which a released entry later carries in its payload. Problems are
// reported with qWarning, since QVERIFY expands to a plain return and does not fit a function that
// returns a value.
recording tst_identity_delivery_recovery::holdThroughRepair(QString& repaired)
{
    recording r(projectDir(), pointText());
    if (!project->localStorage->insertMigration(r.point, r.record, r.sending(destination)))
        qWarning("insert failed");
    int quarantined = 0;
    QString error;
    // This is the first half of the repair. finishProjectIdentityRepair() is left to the test,
    // because releasing a recording depends on it. Exactly one held entry is expected, the one
    // inserted above.
    if (!project->localStorage->prepareProjectIdentityRepair(projectDir(), {r.point}, "", repaired,
                                                             quarantined, error) ||
        quarantined != 1)
        qWarning("repair failed: %s (%d held)", qPrintable(error), quarantined);
    return r;
}

bool tst_identity_delivery_recovery::waitForRequests(int count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // qWait runs the event loop between two looks at the log; a sleep would keep the recovery,
    // which lives in this thread, from sending anything.
    while (peer->log.size() < count && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    return peer->log.size() >= count;
}

// The index is itself evidence: it equals the number of requests that came before. An index of 1
// for a sentinel, for example, means that exactly one other request was sent first.
int tst_identity_delivery_recovery::waitForPath(const QByteArray& path, int timeoutMs)
{
    const auto index = [&] {
        for (qsizetype i = 0; i < peer->log.size(); ++i)
            if (peer->log[i].path == path)
                return int(i);
        return -1;
    };
    // The search is repeated after the wait to fetch the index; the log only grows, so the first
    // match stays where it was found.
    return QTest::qWaitFor([&] { return index() >= 0; }, timeoutMs) ? index() : -1;
}

void tst_identity_delivery_recovery::heldByTheRepairAndConfirmed()
{
    QString repaired;
    const recording r = holdThroughRepair(repaired);
    // The precondition of the test: the repair has really held the entry, so the recovery has
    // something to ask about.
    QVERIFY(stored(r.point, r.record).value("identity_quarantine").toBool());
    peer->handler = [](const http_request&) {
        return answerWith(statusAnswer("COMMITTED"));
    };

    // Being a local made after the project, the recovery is destroyed at the end of the test,
    // before cleanup() resets the project it points to.
    identity_delivery_recovery recovery(project.get(), nullptr);
    QVERIFY(waitForRequests(1));
    // The request reaching the peer is not enough, because the answer still has to travel back and
    // be stored; hence the second wait, on the database.
    QTRY_VERIFY_WITH_TIMEOUT(stored(r.point, r.record).value("identity_delivery_confirmed").toBool(), 5000);
    const QJsonObject entry = stored(r.point, r.record);
    QCOMPARE(
        entry.value("last_error").toString(),
        QString("Delivery under the previous project identity is confirmed. This local recording must not be "
                "sent again."));
    // Confirmation adds a flag and a text but lifts nothing: the entry stays held and keeps its
    // old destination, so it cannot go back into normal sending.
    QVERIFY(entry.value("identity_quarantine").toBool());
    QCOMPARE(entry.value("delivery_url").toString(), destination);
    QCOMPARE(log->matching(QtInfoMsg, identityLine("Previous delivery outcome verified for recording " +
                                                   r.record + ": COMMITTED"))
                 .size(),
             1);
    // A confirmed entry is never asked about again: a scan by hand passes
    // over it to a held entry behind it.
    recording sentinel(projectDir(), pointText());
    QVERIFY(project->localStorage->insertMigration(sentinel.point, sentinel.record,
                                                   sentinel.held(peer->url("/sentinel").toString())));
    // The scan by hand saves waiting for the timer. Either way the sentinel must be request 1,
    // straight after the single request 0 to /records.
    recovery.scan();
    QCOMPARE(waitForPath("/sentinel/getRecordDeliveryStatus"), 1);
    QCOMPARE(peer->log.first().path, QByteArray("/records/getRecordDeliveryStatus"));
}

void tst_identity_delivery_recovery::fencedRecordingIsReleased()
{
    QString repaired;
    const recording r = holdThroughRepair(repaired);
    QString error;
    // The repair is completed before the recovery starts; refusedReleaseIsLogged() shows what the
    // same FENCED answer leads to without this step.
    QVERIFY(project->localStorage->finishProjectIdentityRepair(repaired, error));
    peer->handler = [](const http_request&) {
        return answerWith(statusAnswer("FENCED"));
    };

    identity_delivery_recovery recovery(project.get(), nullptr);
    // FENCED means the old delivery can no longer take effect at the destination, so the recording
    // is released: it becomes pending again under the repaired project UUID.
    QTRY_COMPARE_WITH_TIMEOUT(stored(r.point, r.record).value("state").toString(), QString("pending"), 5000);
    const QJsonObject entry = stored(r.point, r.record);
    QCOMPARE(entry.value("payload").toObject().value("project_uuid").toString(), repaired);
    // The default of -1 tells a stored 0 from a missing key, which toInt() would otherwise also
    // report as 0. The same goes for next_attempt.
    QCOMPARE(entry.value("attempts").toInt(-1), 0);
    QCOMPARE(entry.value("next_attempt").toInt(-1), 0);
    QCOMPARE(entry.value("last_error").toString(), QString());
    // The keys must be gone altogether; a flag left at false or an emptied URL would fail here.
    QVERIFY(!entry.contains("identity_quarantine"));
    QVERIFY(!entry.contains("delivery_url"));
    QCOMPARE(log->matching(QtInfoMsg, identityLine("Previous delivery outcome verified for recording " +
                                                   r.record + ": FENCED"))
                 .size(),
             1);
}

void tst_identity_delivery_recovery::refusedReleaseIsLogged()
{
    QString repaired;
    const recording r = holdThroughRepair(repaired); // the repair is not completed
    // The whole entry is kept, so the comparisons below catch a change to any field, not just to
    // the state.
    const QJsonObject before = stored(r.point, r.record);
    peer->handler = [](const http_request&) {
        return answerWith(statusAnswer("FENCED"));
    };

    identity_delivery_recovery recovery(project.get(), nullptr);
    const QString refused =
        identityLine("Cannot release held recording: The project identity repair has not been completed.");
    QTRY_COMPARE_WITH_TIMEOUT(log->matching(QtWarningMsg, refused).size(), 1, 5000);
    QCOMPARE(stored(r.point, r.record), before);

    // A WAV changed since the delivery intent is refused as well, at the next scan.
    QString error;
    // With the repair finished, the first reason for refusal is gone. The entry is still held, so
    // the next scan asks again, gets FENCED again and now comes as far as checking the file.
    QVERIFY(project->localStorage->finishProjectIdentityRepair(repaired, error));
    QByteArray wav = wavBytes();
    // Flips one bit and leaves the length as it was, so a check of the file size alone would not
    // notice the change.
    wav[130] = wav[130] ^ 1;
    QVERIFY(writeFile(projectDir() + r.relative, wav));
    const QString mismatch =
        identityLine("Cannot release held recording: Cannot release the held recording: its "
                     "SHA-256 does not match the original delivery intent.");
    QTRY_COMPARE_WITH_TIMEOUT(log->matching(QtWarningMsg, mismatch).size(), 1, 5000);
    QCOMPARE(stored(r.point, r.record), before);
}

// Each row starts from a valid held entry and changes one thing. `asked` says whether the changed
// entry may still lead to a request.
void tst_identity_delivery_recovery::scanFilters_data()
{
    QTest::addColumn<entry_edit>("edit");
    QTest::addColumn<bool>("asked");
    // Makes an edit that overwrites one field. The inner lambda copies key and value, because it
    // is run later, from the row's stored data, when this call has long returned.
    const auto set = [](const char* key, const QJsonValue& value) {
        return entry_edit([key, value](QJsonObject& entry) { entry.insert(QLatin1String(key), value); });
    };
    QTest::newRow("held") << entry_edit([](QJsonObject&) {}) << true;
    QTest::newRow("https destination") << entry_edit([](QJsonObject& entry) {
        entry.insert("delivery_url", entry.value("delivery_url").toString().replace("http:", "https:"));
    }) << true;
    QTest::newRow("not held") << set("identity_quarantine", false) << false;
    QTest::newRow("held flag absent")
        << entry_edit([](QJsonObject& entry) { entry.remove("identity_quarantine"); }) << false;
    // The flag has to be a JSON boolean; the text "true" does not hold an entry.
    QTest::newRow("held flag a string") << set("identity_quarantine", "true") << false;
    QTest::newRow("already confirmed") << set("identity_delivery_confirmed", true) << false;
    // The digest is accepted in lower case alone, although the upper-case form names the same
    // bytes.
    QTest::newRow("digest upper case") << entry_edit([](QJsonObject& entry) {
        entry.insert("file_sha256", entry.value("file_sha256").toString().toUpper());
    }) << false;
    // One character less than the 64 hex digits of a SHA-256.
    QTest::newRow("digest short") << set("file_sha256", QString(63, 'a')) << false;
    QTest::newRow("url with fragment") << entry_edit([](QJsonObject& entry) {
        entry.insert("delivery_url", entry.value("delivery_url").toString() + "#x");
    }) << false;
    // Three slashes leave the host empty, and /records becomes the path.
    QTest::newRow("url without host") << set("delivery_url", "http:///records") << false;
    QTest::newRow("ftp url") << set("delivery_url", "ftp://127.0.0.1/records") << false;
    QTest::newRow("url absent") << entry_edit([](QJsonObject& entry) { entry.remove("delivery_url"); })
                                << false;
}

void tst_identity_delivery_recovery::scanFilters()
{
    QFETCH(entry_edit, edit);
    QFETCH(bool, asked);
    recording r(projectDir(), pointText());
    QJsonObject entry = r.held(destination);
    edit(entry);
    // Inserted before the second entry, so that it stands first in the queue; the index checked
    // below depends on this order.
    QVERIFY(project->localStorage->insertMigration(r.point, r.record, entry));
    // A held entry behind it shows that the scan went on past the first.
    recording second(projectDir(), pointText());
    QVERIFY(project->localStorage->insertMigration(second.point, second.record,
                                                   second.held(peer->url("/second").toString())));
    peer->handler = [](const http_request&) {
        // A 500 leaves both entries as they are, so the test sees the choice of entries and not
        // the effect of an answer.
        return answerWith(QJsonObject{}, 500);
    };

    identity_delivery_recovery recovery(project.get(), nullptr);
    // The entry behind is asked after the first one's request ended: what
    // came before its request is the whole first part of the scan.
    const int behind = waitForPath("/second/getRecordDeliveryStatus", 10000);
    const bool https = entry.value("delivery_url").toString().startsWith("https:");
    // The plain peer cannot read a TLS request: it only sees the connection
    // (its own, as another scheme), which the request's abort then ends.
    QCOMPARE(behind, asked && !https ? 1 : 0);
    if (asked && !https)
        QCOMPARE(peer->log.first().path, QByteArray("/records/getRecordDeliveryStatus"));
    // One connection is the TLS attempt that never became a logged request, the other carried the
    // question to /second. This is how the https row shows that its entry was asked about.
    if (https)
        QCOMPARE(peer->connections(), 2);
}

void tst_identity_delivery_recovery::pointsInUuidOrder()
{
    openProject(4);
    QList<QUuid> ascending = content->pointUuids;
    // Sorted with QUuid's own ordering, which is also what the model and the recovery are compared
    // with below.
    std::sort(ascending.begin(), ascending.end());
    // Queued in reverse order; asked point by point in ascending UUID order.
    for (int i = 3; i >= 0; --i) {
        // The path carries the rank: the smallest UUID gets /p0, the largest /p3. The order of
        // paths in the log is then the order of the points.
        recording r(projectDir(), ascending[i].toString());
        QVERIFY(project->localStorage->insertMigration(
            r.point, r.record, r.held(peer->url("/p" + QString::number(i)).toString())));
    }
    // The model's order is checked on its own first, so that a failure further down points at the
    // recovery and not at the model.
    QList<kvrd::data::pointModels::points_item*> points = project->pointsModel->pointsInUuidOrder();
    QCOMPARE(points.size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(points[i]->uuid, ascending[i]);

    peer->handler = [](const http_request&) {
        return answerWith(QJsonObject{}, 500);
    };
    identity_delivery_recovery recovery(project.get(), nullptr);
    QVERIFY(waitForRequests(4));
    QStringList paths;
    // Only the first four requests are compared; nothing gets confirmed here, so later scans may
    // add more.
    for (int i = 0; i < 4; ++i)
        paths.append(QString::fromLatin1(peer->log[i].path));
    QCOMPARE(paths, QStringList({"/p0/getRecordDeliveryStatus", "/p1/getRecordDeliveryStatus",
                                 "/p2/getRecordDeliveryStatus", "/p3/getRecordDeliveryStatus"}));
}

// The method name is appended to the path of the stored delivery URL. The rows fix how slashes, a
// query and percent encoding come through that.
void tst_identity_delivery_recovery::requestUrlAndBody_data()
{
    QTest::addColumn<QString>("suffix"); // after http://127.0.0.1:port
    QTest::addColumn<QString>("target");
    QTest::newRow("path") << "/records"
                          << "/records/getRecordDeliveryStatus";
    // All trailing slashes are dropped before the name is added, so no empty path segments are
    // left.
    QTest::newRow("trailing slashes") << "/records///"
                                      << "/records/getRecordDeliveryStatus";
    QTest::newRow("bare host") << ""
                               << "/getRecordDeliveryStatus";
    QTest::newRow("root") << "/"
                          << "/getRecordDeliveryStatus";
    // The name goes at the end of the path and the query follows unchanged; %20 must neither be
    // decoded nor encoded a second time.
    QTest::newRow("query kept") << "/api/v2/?site=7&k=a%20b"
                                << "/api/v2/getRecordDeliveryStatus?site=7&k=a%20b";
    QTest::newRow("encoded path") << "/a%20b/"
                                  << "/a%20b/getRecordDeliveryStatus";
}

void tst_identity_delivery_recovery::requestUrlAndBody()
{
    QFETCH(QString, suffix);
    QFETCH(QString, target);
    recording r(projectDir(), pointText());
    // The suffix is put in last, so that no later arg() can take the %20 inside it for a place
    // marker.
    QJsonObject entry = r.held(QString("http://127.0.0.1:%1%2").arg(peer->port()).arg(suffix));
    QVERIFY(project->localStorage->insertMigration(r.point, r.record, entry));
    peer->handler = [](const http_request&) {
        return answerWith(QJsonObject{}, 500);
    };

    identity_delivery_recovery recovery(project.get(), nullptr);
    QVERIFY(waitForRequests(1));
    // A copy, since the log can still grow while the checks run.
    const http_request request = peer->log.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(QString::fromLatin1(request.target), target);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QJsonObject expected = r.payload();
    // The body is the recording's original payload with the digest added. Comparing bytes works
    // because QJsonObject keeps its keys sorted, whatever the order of insertion.
    expected.insert("file_sha256", r.sha256);
    QCOMPARE(request.body, QJsonDocument(expected).toJson(QJsonDocument::Compact));
}

// Most rows take a correct answer and spoil one thing, so a row that is wrongly acted on names the
// check that failed. `acted` means that the entry ends up confirmed.
void tst_identity_delivery_recovery::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("acted");
    const auto json = [](QJsonObject object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    // Takes the correct answer for `status` and replaces one field; an undefined value stands for
    // removing the field.
    const auto changed = [&json](const char* status, const char* key, const QJsonValue& value) {
        QJsonObject answer = statusAnswer(status);
        if (value.isUndefined())
            answer.remove(key);
        else
            answer.insert(key, value);
        return json(answer);
    };
    QTest::newRow("committed") << 200 << json(statusAnswer("COMMITTED")) << true;
    QTest::newRow("retained out") << 200 << json(statusAnswer("RETAINED_OUT")) << true;
    // The answer counts only with `error` present and a real boolean false; this row and the next
    // three try missing, null, true and a string.
    QTest::newRow("error missing") << 200 << changed("COMMITTED", "error", QJsonValue::Undefined) << false;
    QTest::newRow("error null") << 200 << changed("COMMITTED", "error", QJsonValue::Null) << false;
    QTest::newRow("error true") << 200 << changed("COMMITTED", "error", true) << false;
    QTest::newRow("error the string false") << 200 << changed("COMMITTED", "error", "false") << false;
    QTest::newRow("success missing") << 200 << changed("COMMITTED", "success", QJsonValue::Undefined)
                                     << false;
    QTest::newRow("success the string true") << 200 << changed("COMMITTED", "success", "true") << false;
    // The two safety flags must agree with the status: COMMITTED needs source_delete_safe true and
    // destination_change_safe false, FENCED the reverse. An answer that contradicts itself is
    // ignored.
    QTest::newRow("committed, delete unsafe")
        << 200 << changed("COMMITTED", "source_delete_safe", false) << false;
    QTest::newRow("committed, change safe")
        << 200 << changed("COMMITTED", "destination_change_safe", true) << false;
    QTest::newRow("committed, flag a string")
        << 200 << changed("COMMITTED", "source_delete_safe", "true") << false;
    QTest::newRow("committed, flag a number")
        << 200 << changed("COMMITTED", "source_delete_safe", 1) << false;
    // False would be the right value here, but a missing flag is not read as false.
    QTest::newRow("committed, flag missing")
        << 200 << changed("COMMITTED", "destination_change_safe", QJsonValue::Undefined) << false;
    QTest::newRow("fenced, change unsafe")
        << 200 << changed("FENCED", "destination_change_safe", false) << false;
    QTest::newRow("fenced, delete safe") << 200 << changed("FENCED", "source_delete_safe", true) << false;
    QTest::newRow("status lower case") << 200 << changed("COMMITTED", "status", "committed") << false;
    QTest::newRow("unknown status") << 200 << changed("LOST", "source_delete_safe", false) << false;
    // The body is a perfect answer in this row and the next, so it is the HTTP status alone that
    // rules it out.
    QTest::newRow("redirect") << 302 << json(statusAnswer("COMMITTED")) << false;
    QTest::newRow("server error") << 500 << json(statusAnswer("COMMITTED")) << false;
    QTest::newRow("not JSON") << 200 << QByteArray("{\"success\": true,") << false;
    QTest::newRow("an array") << 200 << QByteArray("[]") << false;
    QByteArray padded = json(statusAnswer("COMMITTED"));
    // JSON allows white space after the value, so the padded body still parses and its size is the
    // only thing under test: 65536 bytes pass, 65537 do not.
    padded.append(QByteArray(65536 - padded.size(), ' '));
    QTest::newRow("64 KiB") << 200 << padded << true;
    QTest::newRow("64 KiB and a byte") << 200 << padded + " " << false;
}

void tst_identity_delivery_recovery::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, acted);
    recording r(projectDir(), pointText());
    QVERIFY(project->localStorage->insertMigration(r.point, r.record, r.held(destination)));
    const QJsonObject before = stored(r.point, r.record);
    // Asked about only after the answer under test was handled.
    recording sentinel(projectDir(), pointText());
    QVERIFY(project->localStorage->insertMigration(sentinel.point, sentinel.record,
                                                   sentinel.held(peer->url("/sentinel").toString())));
    // Status and body are copied, as the handler is called from the event loop for as long as the
    // peer has it.
    peer->handler = [status, body, this](const http_request& request) {
        http_response out;
        // The sentinel always gets a 500, so it is never confirmed and adds no info line to the
        // log that is checked for emptiness below.
        out.status = request.path.startsWith("/sentinel") ? 500 : status;
        out.body =
            request.path.startsWith("/moved") ? QJsonDocument(statusAnswer("COMMITTED")).toJson() : body;
        if (status == 302)
            out.setHeader("Location", peer->url("/moved/getRecordDeliveryStatus").toString().toLatin1());
        return out;
    };

    identity_delivery_recovery recovery(project.get(), nullptr);
    // Requests go out one at a time, so the arrival of the second shows that the first answer has
    // been dealt with. That gives the negative rows a definite moment to look at the database,
    // without a fixed delay.
    QVERIFY(waitForRequests(2));
    QCOMPARE(peer->log[1].path, QByteArray("/sentinel/getRecordDeliveryStatus"));
    if (acted) {
        QVERIFY(stored(r.point, r.record).value("identity_delivery_confirmed").toBool());
    } else {
        // A rejected answer leaves no trace: the entry is unchanged, and neither a warning nor an
        // identity message is logged.
        QCOMPARE(stored(r.point, r.record), before);
        QVERIFY2(ownWarnings(*log).isEmpty(), qPrintable(ownWarnings(*log).join('\n')));
        QCOMPARE(log->matching(QtInfoMsg, "\\[SYNC\\]\\[IDENTITY\\]"), QStringList());
    }
    QCOMPARE(peer->log.first().path, QByteArray("/records/getRecordDeliveryStatus"));
    for (const auto& request : peer->log)
        QVERIFY(!request.path.startsWith("/moved")); // a redirect is never followed
}

void tst_identity_delivery_recovery::oneRequestAtATime()
{
    recording first(projectDir(), pointText());
    recording second(projectDir(), pointText());
    recording third(projectDir(), pointText());
    QVERIFY(project->localStorage->insertMigration(first.point, first.record,
                                                   first.held(peer->url("/a").toString())));
    QVERIFY(project->localStorage->insertMigration(second.point, second.record,
                                                   second.held(peer->url("/b").toString())));
    QVERIFY(project->localStorage->insertMigration(third.point, third.record,
                                                   third.held(peer->url("/c").toString())));
    // The first is never answered (the request's own abort ends it), the
    // second is confirmed, the third fails.
    peer->handler = [](const http_request& request) {
        http_response out =
            http_response::json(statusAnswer("COMMITTED"), request.path.startsWith("/c") ? 500 : 200);
        // No byte of the answer is sent, which keeps the first request open until the recovery
        // aborts it.
        if (request.path.startsWith("/a"))
            out.stallAfter = 0;
        return out;
    };
    identity_delivery_recovery recovery(project.get(), nullptr);
    QCOMPARE(waitForPath("/a/getRecordDeliveryStatus"), 0);
    // While the first is asked, neither a scan nor next() sends another.
    recovery.scan();
    recovery.scan();
    // next() normally moves on to the following entry; with a request still open it must not, or
    // /b would arrive while /a is unanswered.
    recovery.next();
    const int last = waitForPath("/c/getRecordDeliveryStatus", 10000);
    // Index 2 means that /a and /b came once each before it. A request sent twice by the extra
    // calls would push /c further back.
    QCOMPARE(last, 2);
    QCOMPARE(peer->log[1].path, QByteArray("/b/getRecordDeliveryStatus"));
}

void tst_identity_delivery_recovery::unansweredRequestIsAbortedAndAskedAgain()
{
    recording first(projectDir(), pointText());
    recording second(projectDir(), pointText());
    QVERIFY(project->localStorage->insertMigration(first.point, first.record,
                                                   first.held(peer->url("/a").toString())));
    QVERIFY(project->localStorage->insertMigration(second.point, second.record,
                                                   second.held(peer->url("/b").toString())));
    // The first destination never answers; the second fails every time.
    peer->handler = [](const http_request& request) {
        http_response out =
            http_response::json(statusAnswer("COMMITTED"), request.path.startsWith("/b") ? 500 : 200);
        if (request.path.startsWith("/a"))
            out.stallAfter = 0;
        return out;
    };
    identity_delivery_recovery recovery(project.get(), nullptr);
    // The third request belongs to the next scan. Roughly: /a at 0 ms, its abort and /b at 400 ms,
    // /a again at 600 ms.
    QVERIFY(waitForRequests(3, 10000));
    QCOMPARE(peer->log[0].path, QByteArray("/a/getRecordDeliveryStatus"));
    QCOMPARE(peer->log[1].path, QByteArray("/b/getRecordDeliveryStatus"));
    QCOMPARE(peer->log[2].path, QByteArray("/a/getRecordDeliveryStatus")); // the next scan asks again
    // The second request waits for the end of the first, so the gap between the two arrivals
    // measures the abort time. The bound of 350 ms leaves 50 ms for the spread between sending and
    // arrival.
    const qint64 abortAfter = peer->log[1].atMs - peer->log[0].atMs;
    QVERIFY2(abortAfter >= 350, qPrintable(QString::number(abortAfter))); // 40 s scaled to 400 ms
    QVERIFY(!stored(first.point, first.record).value("identity_delivery_confirmed").toBool());
}

void tst_identity_delivery_recovery::destroyedWhileAsking()
{
    recording r(projectDir(), pointText());
    QVERIFY(project->localStorage->insertMigration(r.point, r.record, r.held(destination)));
    peer->handler = [](const http_request&) {
        http_response out = http_response::json(statusAnswer("COMMITTED"));
        out.stallAfter = 0;
        return out;
    };
    // Held by pointer so that the test can destroy it in the middle of a request.
    auto recovery = std::make_unique<identity_delivery_recovery>(project.get(), nullptr);
    QVERIFY(waitForRequests(1));
    recovery.reset();
    // The abort reaches the peer as the connection's end; nothing else comes.
    QVERIFY(QTest::qWaitFor([&] { return peer->openConnections() == 0; }, 5000));
    // Delivers what is still queued after the abort, so that a late reaction shows up before the
    // final checks.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(peer->log.size(), 1);
    QVERIFY(!stored(r.point, r.record).value("identity_delivery_confirmed").toBool());
}

void tst_identity_delivery_recovery::projectWithoutHeldRecordings()
{
    openProject(2);
    // An entry that is not held, and a point whose queue cannot be read.
    recording r(projectDir(), pointText(0));
    // A normal entry being sent: readable, but without the hold that the scan looks for.
    QVERIFY(project->localStorage->insertMigration(r.point, r.record, r.sending(destination)));
    // The content does not matter, since it is overwritten below; the row has to exist for the
    // UPDATE to find it.
    QVERIFY(project->localStorage->insertMigration(pointText(1), QUuid::createUuid().toString(), {{"n", 1}}));
    {
        // A connection under its own name leaves the project's connection alone. The inner block
        // ends the life of both the database handle and the query before removeDatabase(), which
        // Qt requires.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw_recovery");
        raw.setDatabaseName(storage_test::databasePath(dir->path()));
        QVERIFY(raw.open());
        QSqlQuery query(raw);
        // The text is not valid JSON, so loading this point's queue fails while the other point's
        // can still be read.
        QVERIFY(query.prepare("UPDATE daemon_migration_queue SET entryJSON='[broken' WHERE pointUUID=?"));
        query.addBindValue(pointText(1));
        QVERIFY(query.exec());
        query.finish();
        raw.close();
    }
    QSqlDatabase::removeDatabase("raw_recovery");
    peer->handler = [](const http_request&) {
        return answerWith(statusAnswer("COMMITTED"));
    };
    // At full scale the next timed scan is a minute away, so the count below cannot be raised by
    // the timer.
    sync_time_scale::factor = 1.0; // the scan right after construction, then by hand
    identity_delivery_recovery recovery(project.get(), nullptr);
    const QString unreadable = identityLine("Cannot inspect held recordings for point " + pointText(1) + ".");
    QVERIFY(QTest::qWaitFor([&] { return !log->matching(QtWarningMsg, unreadable).isEmpty(); }, 5000));
    // A scan that had asked about something would leave the next one idle.
    recovery.scan();
    recovery.scan();
    // One warning from the scan after construction and two from the calls by hand. This also shows
    // that an unreadable queue does not leave the recovery busy.
    QCOMPARE(log->matching(QtWarningMsg, unreadable).size(), 3);
    QCOMPARE(peer->log.size(), 0);
    QCOMPARE(log->matching(QtWarningMsg, QRegularExpression::escape(pointText(0))), QStringList());
}

// The same release as in fencedRecordingIsReleased(), but on a project built by the configuration
// client, with its own directory, storage and point. The fixture supplies just the peer, the log
// and the temporary directory.
void tst_identity_delivery_recovery::generatedProjectEndToEnd()
{
    // A point runtime's applied configuration, served as a generated project.
    const QString work = dir->path() + "/work";
    const QUuid projectId = QUuid::createUuid();
    const QUuid pointId = QUuid::createUuid();
    point_config_test::point_config_client client;
    QString error;
    QVERIFY2(client.initialize(work, projectId, pointId, &error), qPrintable(error));
    const point_config_test::publication p(projectId, pointId);
    // The order is fixed: the publication is prepared, then committed, and after that the applied
    // project can be loaded.
    QVERIFY2(
        point_config_test::point_config_client_test_access(client).prepare(p.head("1"), p.bytes(), error),
        qPrintable(error));
    QVERIFY2(client.commitPrepared(&error), qPrintable(error));
    // The returned project belongs to the test. It is declared before the recovery, so it outlives
    // it.
    std::unique_ptr<kvrd::data::project> generated(client.loadAppliedProject(&error));
    QVERIFY2(generated, qPrintable(error));

    const QString point = pointId.toString();
    // The file goes into the generated project's own directory, where the repair below is told to
    // look, and not into the fixture's.
    recording r(generated->projectDir, point);
    QVERIFY(generated->localStorage->insertMigration(point, r.record, r.sending(destination)));
    QString repaired;
    int quarantined = 0;
    QVERIFY2(generated->localStorage->prepareProjectIdentityRepair(generated->projectDir, {point}, "",
                                                                   repaired, quarantined, error),
             qPrintable(error));
    QCOMPARE(quarantined, 1);
    QVERIFY(generated->localStorage->finishProjectIdentityRepair(repaired, error));
    peer->handler = [](const http_request&) {
        return answerWith(statusAnswer("FENCED"));
    };

    identity_delivery_recovery recovery(generated.get(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!log->matching(QtInfoMsg, "verified for recording " +
                                                           QRegularExpression::escape(r.record) + ": FENCED$")
                                  .isEmpty(),
                             5000);
    // Read from the generated project's storage directly, because stored() looks into the
    // fixture's project.
    QJsonArray entries;
    QVERIFY(generated->localStorage->loadMigrations(point, entries));
    // The release changes the entry in place; it must not leave a second one beside it.
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().toObject().value("state").toString(), QString("pending"));
    QCOMPARE(entries.first().toObject().value("payload").toObject().value("project_uuid").toString(),
             repaired);
}

// Supplies main() with an application object, which the event loop, timers and network access
// need. The moc output is included after it because the class with Q_OBJECT is defined in a source
// file.
QTEST_MAIN(tst_identity_delivery_recovery)
#include "tst_identity_delivery_recovery.moc"
