// The configuration publication client against the scripted fake server:
// URL checks, the capabilities / ping / publish sequence, failure answers,
// the size and time guards, and the per-point validation of the answer.

#include "../data/sync/sync_time_scale.h"
#include "peers/delivery_peer.h"

#include <kvrd/data/sync/point_publication_client.h>

#include <QJsonArray>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

using kvrd::data::sync::point_publication_client;
using kvrd::data::sync::sync_time_scale;
using kvrd_test::delivery_peer;

namespace {

// The publish request carries this value as QUuid::toString() gives it, lower case and with
// braces, and publishesAfterCapabilities compares the request body with that exact text.
const QUuid project(QStringLiteral("{5a0c4e2e-9f43-4b1c-8d1e-2b7f00c0ffee}"));
// All digits, so changing its case would change nothing. The upper case row in
// pointValidation_data therefore has to use pointB, which contains letters.
const QString pointA = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
const QString pointB = QStringLiteral("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}");
// Sixty-four lower case characters, the form the client accepts. The digest rows depart from it
// one way at a time: 63 characters, or 64 upper case ones.
const QString digest = QString(64, QLatin1Char('a'));

// Wraps a payload in the success envelope of a scripted HTTP 200 answer. The two inserts overwrite
// equal keys in extra, so an answer with a false success or a numeric error can't be made here and
// is written out by hand in its row.
QJsonObject ok(QJsonObject extra = {})
{
    extra.insert("error", false);
    extra.insert("success", true);
    return QJsonObject{{"status", 200}, {"json", extra}};
}

// The smallest answer that lets the client go on to publish: API version 1 and a format list
// containing 1. Listing 2 first shows that 1 is looked for in the whole list, not just at its
// head.
const QJsonObject capabilities =
    ok({{"publication_api_version", 1}, {"snapshot_format_versions", QJsonArray{2, 1}}});

// A point entry that passes every check, so a row can spoil one field and be sure that field
// decides the verdict. The revision is a string on purpose; the same value as a JSON number is
// refused.
QJsonObject published(const QString& uuid, const QString& revision = "7")
{
    return {{"point_uuid", uuid},
            {"result", "PUBLISHED"},
            {"revision", revision},
            {"digest", digest},
            {"state", "ACTIVE"}};
}

// Records the three signals that can end a publish. Create it before calling publish(), since a
// refused call emits failed before it returns. The spies count from their own construction, so a
// second outcome on the same client starts at zero, while one that is kept adds up over several
// runs.
struct outcome
{
    explicit outcome(point_publication_client& client)
        : finished(&client, &point_publication_client::finished),
          unsupported(&client, &point_publication_client::unsupported),
          failed(&client, &point_publication_client::failed)
    {
    }
    // Sums all three signals, so a comparison with 1 also catches a client that reports two
    // endings for one request.
    int count() const { return int(finished.size() + unsupported.size() + failed.size()); }
    // Reads the first failure only. With an outcome used for several runs, this keeps returning
    // the oldest code.
    QString code() const { return failed.isEmpty() ? QString() : failed.first().at(0).toString(); }
    QString message() const { return failed.isEmpty() ? QString() : failed.first().at(1).toString(); }
    QSignalSpy finished;
    QSignalSpy unsupported;
    QSignalSpy failed;
};

} // namespace

// Each test scripts the answers of one shared fake server, makes its own client and outcome,
// publishes, then checks the signals and often the server's request log. Slots ending in _data
// supply the rows for the slot of the same name, which runs once per row.
class tst_sync_publication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void publishesAfterCapabilities();
    void unsupportedAfterPing();
    void failureAnswers_data();
    void failureAnswers();
    void redirectNotFollowed();
    void errorTextRedacted();
    void oversizedAnswerAbortedWhileStreaming();
    void deadlineEndsRequest();
    void pointValidation_data();
    void pointValidation();
    void busyPublishIgnoredAndReuse();

private:
    // Publishes and pumps events until one more ending is recorded. An empty url stands for the
    // default /sync address, so an empty URL can't be tested through here; refusedBeforeSending
    // calls publish() itself for that.
    bool run(point_publication_client& client, outcome& spy, const QString& url = QString())
    {
        // Taken before publish() because a refusal is emitted inside that call. Comparing with the
        // old count instead of zero lets the same outcome serve several runs.
        const int before = spy.count();
        client.publish(url.isEmpty() ? peer->url(QStringLiteral("/sync")) : url, project);
        return peer->pump([&] { return spy.count() > before; }, 20000);
    }
    std::unique_ptr<delivery_peer> peer;
};

void tst_sync_publication::initTestCase()
{
    // Requests go to a local address, so a proxy configured on the machine must not get between
    // client and peer.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    peer = std::make_unique<delivery_peer>();
    QVERIFY(peer->isListening());
}

void tst_sync_publication::init()
{
    // Runs before every test and every data row. The peer outlives them all, and the tests compare
    // absolute request counts, so leftovers of an earlier row would break them.
    QVERIFY(peer->forget());
}

void tst_sync_publication::cleanup()
{
    // The factor is global. QVERIFY and QCOMPARE leave a test early on failure, so the reset
    // belongs here, where it runs in either case; otherwise the tiny factor of deadlineEndsRequest
    // would shorten the time limits of later tests.
    sync_time_scale::factor = 1.0;
}

void tst_sync_publication::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QUuid>("uuid");
    QTest::addColumn<QString>("code");
    // Both arguments are bad, and the expected code shows that the UUID is checked before the URL.
    QTest::newRow("null uuid before a bad url") << "ftp://x/" << QUuid() << "INVALID_PROJECT_UUID";
    QTest::newRow("ftp scheme") << "ftp://127.0.0.1/sync" << project << "INVALID_SYNC_URL";
    QTest::newRow("no host") << "http:///sync" << project << "INVALID_SYNC_URL";
    QTest::newRow("fragment") << "http://127.0.0.1/sync#x" << project << "INVALID_SYNC_URL";
    QTest::newRow("empty") << "" << project << "INVALID_SYNC_URL";
}

void tst_sync_publication::refusedBeforeSending()
{
    QFETCH(QString, url);
    QFETCH(QUuid, uuid);
    QFETCH(QString, code);
    point_publication_client client;
    outcome spy(client);
    client.publish(url, uuid);
    // No event loop has run since publish(), so this holds only if the failure is emitted during
    // the call.
    QCOMPARE(spy.failed.size(), 1);
    QCOMPARE(spy.code(), code);
    QCOMPARE(spy.message(), code == "INVALID_SYNC_URL" ? QString("The synchronization URL is invalid.")
                                                       : QString("Project UUID is missing or invalid."));
    QVERIFY(!client.isBusy());
    // Gives a request sent by mistake time to arrive; without the wait, the zero below would prove
    // little.
    QTest::qWait(50);
    QCOMPARE(peer->requests().size(), 0);
}

void tst_sync_publication::publishesAfterCapabilities()
{
    // The unknown key extra must not cause a refusal, and finished must hand over the whole JSON
    // object with it included.
    const QJsonObject answer =
        ok({{"complete", true}, {"points", QJsonArray{published(pointA)}}, {"extra", 3}});
    QVERIFY(peer->script("getConfigurationCapabilities", capabilities));
    QVERIFY(peer->script("publishProjectConfiguration", answer));
    point_publication_client client;
    outcome spy(client);
    // Covers URL joining. The path /a%20b/// becomes /a b/ plus the endpoint name in the log, so
    // the trailing slashes shrink to one and the space isn't encoded twice. The query must arrive
    // as k=v+w with its plus sign intact.
    QVERIFY(run(client, spy, peer->url(QStringLiteral("/a%20b///?k=v+w"))));
    QCOMPARE(spy.finished.size(), 1);
    QCOMPARE(spy.finished.first().at(0).toJsonObject(), answer.value("json").toObject());
    QVERIFY(!client.isBusy());

    const auto log = peer->requests();
    // Also guards the indexing below, because a mismatch returns from the test at once.
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].value("method").toString(), "GET");
    QCOMPARE(log[0].value("path").toString(), "/a b/getConfigurationCapabilities");
    QCOMPARE(log[0].value("query").toString(), "k=v+w");
    QCOMPARE(log[0].value("content_type").toString(), "application/json");
    QCOMPARE(log[1].value("method").toString(), "POST");
    QCOMPARE(log[1].value("path").toString(), "/a b/publishProjectConfiguration");
    // Compared as text, so the body must be compact JSON with this single key.
    QCOMPARE(log[1].value("body").toString(), "{\"project_uuid\":\"" + project.toString() + "\"}");
    QCOMPARE(log[1].value("content_type").toString(), "application/json");
}

void tst_sync_publication::unsupportedAfterPing()
{
    QVERIFY(peer->script("getConfigurationCapabilities", QJsonObject{{"status", 404}, {"body", "nope"}}));
    // A ping answered with 200 is enough to report an unsupported server; its body needn't be
    // JSON.
    QVERIFY(peer->script("ping", QJsonObject{{"status", 200}, {"body", "not json"}}));
    point_publication_client client;
    outcome spy(client);
    QVERIFY(run(client, spy));
    QCOMPARE(spy.unsupported.size(), 1);
    QCOMPARE(spy.unsupported.first().at(0).toString(),
             "Project data was synchronized, but this server does not support configuration publication. "
             "Running daemons will not receive these changes.");
    QVERIFY(!client.isBusy());
    QCOMPARE(peer->endpoints(), QStringList({"getConfigurationCapabilities", "ping"}));
}

void tst_sync_publication::failureAnswers_data()
{
    QTest::addColumn<QJsonObject>("capabilitiesAnswer");
    QTest::addColumn<QJsonObject>("lastAnswer"); // ping or publish, as the sequence goes
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // An empty object means that the sequence ends at the capabilities request, so no second
    // answer is scripted.
    const QJsonObject none;
    const QJsonObject notFound{{"status", 404}};
    // Code and message come from the JSON body of the failed answer, and the HTTP status is put in
    // front of the message.
    QTest::newRow("ping 503 coded") << notFound
                                    << QJsonObject{{"status", 503},
                                                   {"json", QJsonObject{{"code", "C"}, {"message", "M"}}}}
                                    << "C"
                                    << "Configuration publication request failed (HTTP 503): M";
    // With no body to take a code or message from, the client falls back to its general code and
    // the network error text. The expected text stops before the port, which is why the test
    // compares only the start of the message.
    QTest::newRow("capabilities 500 without body")
        << QJsonObject{{"status", 500}, {"body", ""}} << none << "PUBLICATION_REQUEST_FAILED"
        << "Configuration publication request failed (HTTP 500): Error transferring http://127.0.0.1:";
    // For this code the server's own message, x, is replaced by a fixed text with advice.
    QTest::newRow("server INVALID_PROJECT_UUID")
        << capabilities
        << QJsonObject{{"status", 400},
                       {"json", QJsonObject{{"code", "INVALID_PROJECT_UUID"}, {"message", "x"}}}}
        << "INVALID_PROJECT_UUID"
        << "Project UUID is missing or invalid. Reopen the project to repair its identity before retrying.";
    // Valid JSON, yet refused because the top level is an array and not an object.
    QTest::newRow("capabilities not json")
        << QJsonObject{{"status", 200}, {"body", "[1]"}} << none << "INVALID_PUBLICATION_RESPONSE"
        << "The server returned an invalid publication response.";
    // The number 0 doesn't count as false: the envelope fields must be real booleans.
    QTest::newRow("capabilities error as number")
        << QJsonObject{{"status", 200}, {"json", QJsonObject{{"error", 0}, {"success", true}}}} << none
        << "INVALID_PUBLICATION_RESPONSE"
        << "The server returned an invalid publication response.";
    QTest::newRow("no version 1") << ok({{"publication_api_version", 1},
                                         {"snapshot_format_versions", QJsonArray{2}}})
                                  << none << "PUBLICATION_FORMAT_UNSUPPORTED"
                                  << "The server's configuration publication format is not supported.";
    QTest::newRow("api version 2") << ok({{"publication_api_version", 2},
                                          {"snapshot_format_versions", QJsonArray{1}}})
                                   << none << "PUBLICATION_FORMAT_UNSUPPORTED"
                                   << "The server's configuration publication format is not supported.";
    QTest::newRow("publish success false")
        << capabilities
        << QJsonObject{{"status", 200}, {"json", QJsonObject{{"error", false}, {"success", false}}}}
        << "INVALID_PUBLICATION_RESPONSE"
        << "The server returned an invalid publication response.";
}

void tst_sync_publication::failureAnswers()
{
    QFETCH(QJsonObject, capabilitiesAnswer);
    QFETCH(QJsonObject, lastAnswer);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QVERIFY(peer->script("getConfigurationCapabilities", capabilitiesAnswer));
    if (!lastAnswer.isEmpty()) {
        // Mirrors the client's own branch: a 404 on capabilities leads to ping, a usable answer
        // leads to publish.
        const bool toPing = capabilitiesAnswer.value("status").toInt() == 404;
        QVERIFY(peer->script(toPing ? "ping" : "publishProjectConfiguration", lastAnswer));
    }
    point_publication_client client;
    outcome spy(client);
    QVERIFY(run(client, spy));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.code(), code);
    QVERIFY2(spy.message().startsWith(message), qPrintable(spy.message()));
    QVERIFY(!client.isBusy());
}

void tst_sync_publication::redirectNotFollowed()
{
    // The target lies on the same peer, so a followed redirect would show up as a second entry in
    // the request log.
    QVERIFY(peer->script("getConfigurationCapabilities",
                         QJsonObject{{"status", 302}, {"location", peer->url("/other/x")}, {"body", ""}}));
    point_publication_client client;
    outcome spy(client);
    QVERIFY(run(client, spy));
    QCOMPARE(spy.code(), "PUBLICATION_REQUEST_FAILED");
    QVERIFY2(spy.message().startsWith("Configuration publication request failed (HTTP 302): "),
             qPrintable(spy.message()));
    QTest::qWait(100);
    QCOMPARE(peer->requests().size(), 1);
}

void tst_sync_publication::errorTextRedacted()
{
    // The empty body makes the client use the network error text, which quotes the request URL and
    // could expose the credentials placed in it below.
    QVERIFY(peer->script("getConfigurationCapabilities", QJsonObject{{"status", 500}, {"body", ""}}));
    point_publication_client client;
    outcome spy(client);
    QVERIFY(run(client, spy, peer->url("/sync").replace("http://", "http://user:secret@")));
    QCOMPARE(spy.code(), "PUBLICATION_REQUEST_FAILED");
    // Makes sure the URL is still in the message; otherwise the next check would also pass if the
    // text had simply been dropped.
    QVERIFY2(spy.message().contains("/sync/getConfigurationCapabilities"), qPrintable(spy.message()));
    QVERIFY2(!spy.message().contains("secret"), qPrintable(spy.message()));
}

void tst_sync_publication::oversizedAnswerAbortedWhileStreaming()
{
    // One byte over the limit, the smallest size that must be refused.
    QVERIFY(peer->script(
        "getConfigurationCapabilities",
        QJsonObject{{"status", 200}, {"body_size", double(point_publication_client::maxAnswerBytes + 1)}}));
    point_publication_client client;
    outcome spy(client);
    QVERIFY(run(client, spy));
    QCOMPARE(spy.code(), "INVALID_PUBLICATION_RESPONSE");
    QCOMPARE(spy.message(), "The publication response is too large.");

    // Exactly the limit is still read and judged.
    QVERIFY(peer->script(
        "getConfigurationCapabilities",
        QJsonObject{{"status", 200}, {"body_size", double(point_publication_client::maxAnswerBytes)}}));
    // A fresh outcome is needed because code() on the first one would still return the earlier
    // failure.
    outcome second(client);
    QVERIFY(run(client, second));
    // This code comes from the format check, so the answer got past the size guard.
    QCOMPARE(second.code(), "PUBLICATION_FORMAT_UNSUPPORTED");
}

void tst_sync_publication::deadlineEndsRequest()
{
    // 120 ms in total and 60 ms without data; the answer drips a byte every
    // 20 ms, so only the total deadline can end it.
    sync_time_scale::factor = 0.001;
    // 62 bytes at 20 ms each take about 1240 ms, far beyond the 120 ms total, while each 20 ms gap
    // stays well under the 60 ms idle limit.
    QVERIFY(peer->script("getConfigurationCapabilities",
                         QJsonObject{{"status", 200}, {"body", QString(60, ' ') + "{}"}, {"drip_ms", 20}}));
    point_publication_client client;
    outcome spy(client);
    QVERIFY(run(client, spy));
    // The whole answer would have been accepted: only the deadline fails it.
    QCOMPARE(spy.code(), "PUBLICATION_REQUEST_FAILED");
    // The status is 200 because the headers had already arrived when the deadline struck.
    QVERIFY2(spy.message().startsWith("Configuration publication request failed (HTTP 200): "),
             qPrintable(spy.message()));
}

void tst_sync_publication::pointValidation_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<bool>("accepted");
    // The empty message is allowed, whereas an empty code is refused in a row further down.
    const QJsonObject failedPoint{
        {"point_uuid", pointB}, {"result", "FAILED"}, {"code", "E"}, {"message", ""}};
    // Takes the point by value, so the shared base entry stays unchanged and calls can be nested
    // to alter two fields.
    auto with = [](QJsonObject point, const QString& key, const QJsonValue& value) {
        point.insert(key, value);
        return point;
    };
    auto answer = [](bool complete, const QJsonArray& points) {
        return QJsonObject{{"complete", complete}, {"points", points}};
    };
    // This row and the next ones tie complete to the entries: it must be true when no point failed
    // and false when at least one did. An empty list with false is therefore refused, and so is a
    // failed point with true.
    QTest::newRow("empty complete") << answer(true, {}) << true;
    QTest::newRow("empty incomplete") << answer(false, {}) << false;
    QTest::newRow("published and failed, incomplete")
        << answer(false, {published(pointA), failedPoint}) << true;
    QTest::newRow("failed but complete") << answer(true, {failedPoint}) << false;
    QTest::newRow("unchanged deleted")
        << answer(true, {with(with(published(pointA), "result", "UNCHANGED"), "state", "DELETED")}) << true;
    QTest::newRow("listed twice") << answer(true, {published(pointA), published(pointA)}) << false;
    // Duplicates are refused for failed points as well, not just for published ones.
    QTest::newRow("failed listed twice") << answer(false, {failedPoint, failedPoint}) << false;
    // The UUID text is 38 characters long with its braces; mid(1, 36) keeps only what lies between
    // them.
    QTest::newRow("no braces") << answer(true, {published(pointA.mid(1, 36))}) << false;
    QTest::newRow("upper case") << answer(true, {published(pointB.toUpper())}) << false;
    QTest::newRow("revision zero") << answer(true, {published(pointA, "0")}) << false;
    QTest::newRow("revision leading zero") << answer(true, {published(pointA, "07")}) << false;
    // The largest signed 64-bit value is accepted, and the next row, one higher, is refused. The
    // revision must fit that range although it travels as text.
    QTest::newRow("revision int64 max") << answer(true, {published(pointA, "9223372036854775807")}) << true;
    QTest::newRow("revision above int64")
        << answer(true, {published(pointA, "9223372036854775808")}) << false;
    QTest::newRow("revision as number") << answer(true, {with(published(pointA), "revision", 7)}) << false;
    QTest::newRow("digest 63") << answer(true, {with(published(pointA), "digest", QString(63, 'a'))})
                               << false;
    QTest::newRow("digest upper") << answer(true, {with(published(pointA), "digest", QString(64, 'A'))})
                                  << false;
    QTest::newRow("state lower case") << answer(true, {with(published(pointA), "state", "active")}) << false;
    QTest::newRow("unknown result") << answer(true, {with(published(pointA), "result", "DONE")}) << false;
    QTest::newRow("failed without code") << answer(false, {with(failedPoint, "code", "")}) << false;
    QTest::newRow("failed message number") << answer(false, {with(failedPoint, "message", 1)}) << false;
    QTest::newRow("point not object") << answer(true, {QJsonValue(1)}) << false;
    QTest::newRow("complete not bool") << QJsonObject{{"complete", 1}, {"points", QJsonArray{}}} << false;
    QTest::newRow("points missing") << QJsonObject{{"complete", true}} << false;
}

void tst_sync_publication::pointValidation()
{
    QFETCH(QJsonObject, answer);
    QFETCH(bool, accepted);
    QVERIFY(peer->script("getConfigurationCapabilities", capabilities));
    // ok() supplies a valid envelope, so a refusal can only come from the fields under test.
    QVERIFY(peer->script("publishProjectConfiguration", ok(answer)));
    point_publication_client client;
    outcome spy(client);
    QVERIFY(run(client, spy));
    QCOMPARE(spy.finished.size(), accepted ? 1 : 0);
    if (!accepted) {
        QCOMPARE(spy.code(), "INVALID_PUBLICATION_RESPONSE");
        QCOMPARE(spy.message(), "The server returned inconsistent point publication results.");
    }
}

void tst_sync_publication::busyPublishIgnoredAndReuse()
{
    // An array scripts one answer per request, in order: a held 503 for the first publish, then
    // capabilities for a success, a 404 that leads to ping, and capabilities again for the last
    // run.
    QVERIFY(peer->script("getConfigurationCapabilities",
                         QJsonArray{QJsonObject{{"hold", "first"}, {"status", 503}, {"body", ""}},
                                    capabilities, QJsonObject{{"status", 404}}, capabilities}));
    QVERIFY(peer->script("ping", QJsonObject{{"status", 200}}));
    QVERIFY(peer->script("publishProjectConfiguration", ok({{"complete", true}, {"points", QJsonArray{}}})));
    point_publication_client client;
    outcome spy(client);
    client.publish(peer->url("/sync"), project);
    QVERIFY(client.isBusy());
    // Waits until the request is parked at the server, so the second publish() surely meets a
    // client in mid-request.
    QVERIFY(peer->waitForHeld("first"));
    client.publish(peer->url("/sync"), QUuid()); // dropped: would fail at once otherwise
    QCOMPARE(spy.count(), 0);
    QVERIFY(peer->release("first"));
    QVERIFY(peer->pump([&] { return spy.count() > 0; }, 10000));
    QCOMPARE(spy.failed.size(), 1);
    // Still one request after the first has ended, so the dropped call was not queued for later
    // either.
    QCOMPARE(peer->requests().size(), 1);

    // The same client after a failure, a success and an unsupported server.
    QVERIFY(run(client, spy));
    QCOMPARE(spy.finished.size(), 1);
    QVERIFY(run(client, spy));
    QCOMPARE(spy.unsupported.size(), 1);
    QVERIFY(run(client, spy)); // the publish has no further script: a 404
    QCOMPARE(spy.failed.size(), 2);
    // The outcome has collected everything since the start: two failures, one success and one
    // unsupported server. A stray extra signal would raise the sum.
    QCOMPARE(spy.count(), 4);
}

// Supplies main() with a core application and no GUI, enough for the event loop that the network
// code and the waits need.
QTEST_GUILESS_MAIN(tst_sync_publication)
#include "tst_sync_publication.moc"
