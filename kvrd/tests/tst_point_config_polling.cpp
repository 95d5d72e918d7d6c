// The point configuration client against a scripted publication service on
// 127.0.0.1: the request protocol, answers, retries, status and probes.
#include "../data/sync/sync_time_scale.h"
#include "point_config_service_fixture.h"

#include <kvrd/data/project.h>

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace point_config_test;
using kvrd_test::http_request;
using kvrd_test::http_response;
using storage_test::log_capture;

class tst_point_config_polling : public QObject, private publication_service_fixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void configureTimeouts_data();
    void configureTimeouts();
    void startRefusals_data();
    void startRefusals();
    void startBeforeInitializeAndTwice();
    void publishCommitAndWait();
    void answerSequences_data();
    void answerSequences();
    void unchangedPublicationIsNotWrittenAgain();
    void missingDirectoryIsWrittenAgain();
    void retryDoublingAndRecovery();
    void retryDelaysWithTheDefaults();
    void panelStatusStates();
    void stopDuringLongPoll();
    void pingUrls();
    void pingTimeout();

private:
    bool waitForRequests(int count, int timeoutMs = 10000);
};

void tst_point_config_polling::init()
{
    QVERIFY(startService());
}

void tst_point_config_polling::cleanup()
{
    kvrd::data::sync::sync_time_scale::factor = 1.0;
    stopService();
}

bool tst_point_config_polling::waitForRequests(int count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (peer->log.size() < count && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    return peer->log.size() >= count;
}

void tst_point_config_polling::configureTimeouts_data()
{
    QTest::addColumn<QList<int>>("given");
    QTest::addColumn<QList<int>>("expected"); // request timeout, retry delay, its bound
    QTest::newRow("all zero") << QList<int>{0, 0, 0} << QList<int>{1000, 1000, 1000};
    QTest::newRow("bound below the delay") << QList<int>{500, 20000, 10000} << QList<int>{1000, 20000, 20000};
    QTest::newRow("as given") << QList<int>{30000, 2000, 8000} << QList<int>{30000, 2000, 8000};
    QTest::newRow("negative") << QList<int>{-5, -5, -5} << QList<int>{1000, 1000, 1000};
}

void tst_point_config_polling::configureTimeouts()
{
    QFETCH(QList<int>, given);
    QFETCH(QList<int>, expected);
    point_config_client c;
    point_config_client_test_access access(c);
    QCOMPARE(access.requestTimeout(), 60000);
    QCOMPARE(access.retryDelay(), 5000);
    QCOMPARE(access.maxRetryDelay(), 60000);
    c.configureTimeouts(given[0], given[1], given[2]);
    QCOMPARE(QList<int>({access.requestTimeout(), access.retryDelay(), access.maxRetryDelay()}), expected);
}

void tst_point_config_polling::startRefusals_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("query") << "http://127.0.0.1:1/api?x=1";
    QTest::newRow("fragment") << "http://127.0.0.1:1/api#f";
    QTest::newRow("ftp") << "ftp://127.0.0.1/api";
    QTest::newRow("no host") << "http:///api";
    QTest::newRow("not a URL") << "publication service";
    QTest::newRow("empty") << "";
}

void tst_point_config_polling::startRefusals()
{
    QFETCH(QString, url);
    auto c = client();
    QSignalSpy diagnostics(c.get(), &point_config_client::diagnostic);
    c->start(url);
    QCOMPARE(diagnostics.size(), 1);
    QCOMPARE(diagnostics.first().first().toString(),
             QString("[SYNC][CONFIG] The configuration URL is invalid."));
    const QJsonObject status = c->panelStatus();
    QCOMPARE(status.value("state").toString(), QString("error"));
    QCOMPARE(status.value("lastError").toString(), QString("The configuration URL is invalid."));
    QVERIFY(status.value("lastSuccessMs").isNull());
    QCOMPARE(status.value("inFlight").toBool(), false);
    QTest::qWait(50);
    QCOMPARE(peer->log.size(), 0);
}

void tst_point_config_polling::startBeforeInitializeAndTwice()
{
    point_config_client early;
    QSignalSpy diagnostics(&early, &point_config_client::diagnostic);
    early.start(api());
    QCOMPARE(early.panelStatus().value("state").toString(), QString("stopped"));
    QCOMPARE(diagnostics.size(), 0);
    QCOMPARE(log->all(QtInfoMsg), QStringList());

    auto c = client();
    c->start(api() + "///");
    QVERIFY(waitForRequests(2));
    c->start(api());
    QTest::qWait(100);
    // One probe of the configuration URL and one publication request; the
    // path has one "/" before the endpoint however many the URL ends with.
    QStringList paths;
    for (const auto& request : peer->log)
        paths.append(QString::fromLatin1(request.path));
    paths.sort();
    QCOMPARE(paths, QStringList({"/api/getPointPublication", "/api/ping"}));
}

void tst_point_config_polling::publishCommitAndWait()
{
    const publication p(projectId, pointId);
    script({http_response::json(p.answer("1"))});
    auto c = client();
    QSignalSpy prepared(c.get(), &point_config_client::publicationPrepared);
    peer->handler = [this, inner = peer->handler](const http_request& request) {
        return request.path.endsWith("/ping") ? status(200) : inner(request);
    };
    c->start(api());
    QVERIFY(prepared.wait(10000));
    QCOMPARE(c->preparedRevision(), QString("1"));
    QCOMPARE(
        log->matching(QtInfoMsg, configLine("Prepared point configuration revision 1, state ACTIVE.")).size(),
        1);

    const auto publicationRequests = [this] {
        QList<http_request> out;
        for (const auto& request : peer->log)
            if (!request.path.endsWith("/ping"))
                out.append(request);
        return out;
    };
    QCOMPARE(publicationRequests().size(), 1);
    const http_request get = publicationRequests().first();
    QCOMPARE(get.method, QByteArray("GET"));
    QCOMPARE(get.path, QByteArray("/api/getPointPublication"));
    QCOMPARE(queryKeys(get), QStringList({"project_uuid", "point_uuid"}));
    QCOMPARE(queryValue(get, "project_uuid"), projectId.toString());
    QCOMPARE(queryValue(get, "point_uuid"), pointId.toString());
    QCOMPARE(get.bodySize, 0);

    // Nothing is asked while a revision waits for its commit.
    QTest::qWait(300);
    QCOMPARE(publicationRequests().size(), 1);
    QString error;
    QVERIFY2(c->commitPrepared(&error), qPrintable(error));
    QVERIFY(waitForRequests(int(peer->log.size()) + 1));
    const http_request wait = publicationRequests().last();
    QCOMPARE(wait.path, QByteArray("/api/waitPointPublication"));
    QCOMPARE(queryKeys(wait), QStringList({"project_uuid", "point_uuid", "after_revision", "after_digest"}));
    QCOMPARE(queryValue(wait, "after_revision"), QString("1"));
    QCOMPARE(queryValue(wait, "after_digest"), sha256(p.bytes()));
    QCOMPARE(c->panelStatus().value("state").toString(), QString("connected"));
    QCOMPARE(c->panelStatus().value("inFlight").toBool(), true);
    QCOMPARE(prepared.size(), 1);
}

void tst_point_config_polling::answerSequences_data()
{
    QTest::addColumn<QList<int>>("statuses"); // 0: the publication of revision 1, -2: a changed head
    QTest::addColumn<QStringList>("paths");   // the endpoints asked, in order
    QTest::addColumn<QString>("state");       // panelStatus after the script ran out
    QTest::addColumn<bool>("prepared");
    QTest::newRow("410, then 204 waits again")
        << QList<int>{410, 204, 204} << QStringList{"get", "wait", "wait", "wait"} << "waiting_publication"
        << false;
    QTest::newRow("410, 409 fetches at once")
        << QList<int>{410, 409, 0} << QStringList{"get", "wait", "get"} << "connected" << true;
    QTest::newRow("410, a changed head fetches at once")
        << QList<int>{410, -2, 0} << QStringList{"get", "wait", "get"} << "connected" << true;
    QTest::newRow("204 on get is a failure")
        << QList<int>{204} << QStringList{"get", "get"} << "retrying" << false;
    QTest::newRow("409 on get is a failure")
        << QList<int>{409} << QStringList{"get", "get"} << "retrying" << false;
    QTest::newRow("410 on wait is a failure")
        << QList<int>{410, 410} << QStringList{"get", "wait", "get"} << "retrying" << false;
    QTest::newRow("500 then 410") << QList<int>{500, 410} << QStringList{"get", "get", "wait"}
                                  << "waiting_publication" << false;
}

void tst_point_config_polling::answerSequences()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QStringList, paths);
    QFETCH(QString, state);
    QFETCH(bool, prepared);
    const publication p(projectId, pointId);
    QList<http_response> list;
    for (int code : statuses) {
        if (code == 0) {
            list.append(http_response::json(p.answer("1")));
        } else if (code == -2) {
            QJsonObject head = p.head("1");
            head.insert("success", true);
            head.insert("error", false);
            list.append(http_response::json(head));
        } else {
            list.append(status(code));
        }
    }
    script(list);
    peer->handler = [this, inner = peer->handler](const http_request& request) {
        return request.path.endsWith("/ping") ? status(200) : inner(request);
    };
    auto c = client();
    QSignalSpy preparedSpy(c.get(), &point_config_client::publicationPrepared);
    c->start(api());
    QStringList asked;
    QElapsedTimer clock;
    clock.start();
    while (asked.size() < paths.size() && clock.elapsed() < 10000) {
        QTest::qWait(10);
        asked.clear();
        for (const auto& request : peer->log) {
            if (request.path.endsWith("getPointPublication"))
                asked.append("get");
            else if (request.path.endsWith("waitPointPublication"))
                asked.append("wait");
        }
    }
    QTest::qWait(50);
    QCOMPARE(asked, paths);
    QCOMPARE(c->panelStatus().value("state").toString(), state);
    QCOMPARE(preparedSpy.size(), prepared ? 1 : 0);
    if (statuses.first() == 410) {
        QCOMPARE(log->matching(QtInfoMsg,
                               configLine("The point has not been published; waiting for synchronization."))
                     .size(),
                 statuses.count(410) >= 1 ? 1 : 0);
        for (const auto& request : peer->log) {
            if (request.path.endsWith("waitPointPublication")) {
                QCOMPARE(queryKeys(request), QStringList({"project_uuid", "point_uuid", "after_revision"}));
                QCOMPARE(queryValue(request, "after_revision"), QString("0"));
            }
        }
    }
}

void tst_point_config_polling::unchangedPublicationIsNotWrittenAgain()
{
    const publication p(projectId, pointId);
    script({http_response::json(p.answer("1")), status(409), http_response::json(p.answer("1"))});
    peer->handler = [this, inner = peer->handler](const http_request& request) {
        return request.path.endsWith("/ping") ? status(200) : inner(request);
    };
    auto c = client();
    QSignalSpy prepared(c.get(), &point_config_client::publicationPrepared);
    c->start(api());
    QVERIFY(prepared.wait(10000));
    QString error;
    QVERIFY(c->commitPrepared(&error));
    const QString mainScript =
        dir->path() + "/work/config/revisions/1-" + sha256(p.bytes()) + "/scripts/main.js";
    const QDateTime written = QFileInfo(mainScript).lastModified();
    // wait (409) -> get (the same publication) -> wait, held
    QVERIFY(waitForRequests(5));
    QTest::qWait(100);
    QCOMPARE(peer->log.last().path, QByteArray("/api/waitPointPublication"));
    QCOMPARE(prepared.size(), 1);
    QCOMPARE(QFileInfo(mainScript).lastModified(), written);

    // After a restart the applied head comes from the database: the same
    // publication is still recognised as the one in force.
    c.reset();
    peer->log.clear();
    script({http_response::json(p.answer("1"))});
    c = client();
    QSignalSpy again(c.get(), &point_config_client::publicationPrepared);
    c->start(api());
    QVERIFY(waitForRequests(3)); // ping, get, held wait
    QTest::qWait(100);
    QCOMPARE(peer->log.last().path, QByteArray("/api/waitPointPublication"));
    QCOMPARE(again.size(), 0);
    QCOMPARE(c->preparedRevision(), QString());
}

void tst_point_config_polling::missingDirectoryIsWrittenAgain()
{
    const publication p(projectId, pointId);
    {
        auto first = client();
        QString error;
        QVERIFY(point_config_client_test_access(*first).prepare(p.head("1"), p.bytes(), error));
        QVERIFY(first->commitPrepared(&error));
    }
    const QString root = dir->path() + "/work/config/revisions/1-" + sha256(p.bytes());
    QVERIFY(QDir(root).removeRecursively());
    auto c = client();
    QVERIFY(!point_config_client_test_access(*c).appliedIntact());
    script({http_response::json(p.answer("1"))});
    peer->handler = [this, inner = peer->handler](const http_request& request) {
        return request.path.endsWith("/ping") ? status(200) : inner(request);
    };
    QSignalSpy prepared(c.get(), &point_config_client::publicationPrepared);
    c->start(api());
    QVERIFY(prepared.wait(10000));
    QVERIFY(QFileInfo(root + "/scripts/main.js").isFile());
    QString error;
    QVERIFY2(c->commitPrepared(&error), qPrintable(error));
    std::unique_ptr<kvrd::data::project> loaded(c->loadAppliedProject(&error));
    QVERIFY2(loaded, qPrintable(error));
}

void tst_point_config_polling::retryDoublingAndRecovery()
{
    script({status(500), status(503), status(410)});
    peer->handler = [this, inner = peer->handler](const http_request& request) {
        return request.path.endsWith("/ping") ? status(200) : inner(request);
    };
    auto c = client();
    c->configureTimeouts(5000, 1000, 8000);
    QSignalSpy diagnostics(c.get(), &point_config_client::diagnostic);
    c->start(api());
    QTRY_COMPARE_WITH_TIMEOUT(c->panelStatus().value("state").toString(), QString("waiting_publication"),
                              10000);
    QStringList lines;
    for (const auto& arguments : diagnostics)
        lines.append(arguments.first().toString());
    const int internal = int(QNetworkReply::InternalServerError);
    const int unavailable = int(QNetworkReply::ServiceUnavailableError);
    QCOMPARE(lines,
             QStringList({
                 QString("[SYNC][CONFIG] Configuration request deferred: HTTP 500, network error %1; retry "
                         "in 1000 ms.")
                     .arg(internal),
                 QString("[SYNC][CONFIG] Configuration request deferred: HTTP 503, network error %1; retry "
                         "in 2000 ms.")
                     .arg(unavailable),
                 "[SYNC][CONFIG] The point has not been published; waiting for synchronization.",
             }));
    // The retries came after the delays they announced.
    QList<qint64> times;
    for (const auto& request : peer->log)
        if (request.path.endsWith("getPointPublication"))
            times.append(request.atMs);
    QCOMPARE(times.size(), 3);
    QVERIFY(times[1] - times[0] >= 900);
    QVERIFY(times[2] - times[1] >= 1900);
    QCOMPARE(point_config_client_test_access(*c).retryDelay(), 4000); // 410 does not reset it

    // A good wait answer after a failure restores the connection.
    c->stop();
    peer->log.clear();
    script({status(500), status(410), status(204)});
    c->start(api());
    QTRY_VERIFY_WITH_TIMEOUT(
        !log->matching(QtInfoMsg, configLine("Configuration connection restored.")).isEmpty(), 5000);
    QCOMPARE(point_config_client_test_access(*c).retryDelay(), 1000);
}

void tst_point_config_polling::retryDelaysWithTheDefaults()
{
    point_config_client c; // not running: the timer stays stopped
    point_config_client_test_access access(c);
    QSignalSpy diagnostics(&c, &point_config_client::diagnostic);
    for (int i = 0; i < 7; ++i)
        access.retry("x");
    QStringList delays;
    for (const auto& arguments : diagnostics)
        delays.append(arguments.first().toString().section("retry in ", 1).section(' ', 0, 0));
    QCOMPARE(delays, QStringList({"5000", "10000", "20000", "40000", "60000", "60000", "60000"}));
    QCOMPARE(c.panelStatus().value("state").toString(), QString("error"));

    // An odd bound: the doubling stops at it.
    point_config_client odd;
    odd.configureTimeouts(1000, 3000, 7000);
    point_config_client_test_access oddAccess(odd);
    QList<int> next;
    for (int i = 0; i < 3; ++i) {
        oddAccess.retry("x");
        next.append(oddAccess.retryDelay());
    }
    QCOMPARE(next, QList<int>({6000, 7000, 7000}));
}

void tst_point_config_polling::panelStatusStates()
{
    script({status(500), status(410), status(204)});
    peer->handler = [this, inner = peer->handler](const http_request& request) {
        return request.path.endsWith("/ping") ? status(200) : inner(request);
    };
    auto c = client();
    QJsonObject status = c->panelStatus();
    QCOMPARE(status.value("state").toString(), QString("stopped"));
    QCOMPARE(status.value("lastError").toString(), QString(""));
    QVERIFY(status.value("lastError").isString());
    QVERIFY(status.value("lastSuccessMs").isNull());
    QCOMPARE(status.size(), 4);

    c->start(api());
    status = c->panelStatus();
    QCOMPARE(status.value("state").toString(), QString("connecting"));
    QCOMPARE(status.value("inFlight").toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(c->panelStatus().value("state").toString(), QString("retrying"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(c->panelStatus().value("state").toString(), QString("waiting_publication"),
                              5000);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QTRY_VERIFY_WITH_TIMEOUT(peer->log.size() >= 4, 5000); // the 204 was answered, the next wait is held
    status = c->panelStatus();
    QVERIFY(status.value("lastSuccessMs").isDouble());
    QVERIFY(qint64(status.value("lastSuccessMs").toDouble()) <= QDateTime::currentMSecsSinceEpoch());
    QVERIFY(qint64(status.value("lastSuccessMs").toDouble()) >= before - 5000);
    c->stop();
    QCOMPARE(c->panelStatus().value("state").toString(), QString("stopped"));
    QVERIFY(c->panelStatus().value("lastSuccessMs").isDouble()); // stop keeps it
}

void tst_point_config_polling::stopDuringLongPoll()
{
    script({status(410)});
    peer->handler = [this, inner = peer->handler](const http_request& request) {
        return request.path.endsWith("/ping") ? status(200) : inner(request);
    };
    auto c = client();
    c->start(api());
    QTRY_VERIFY_WITH_TIMEOUT(peer->log.size() >= 3, 5000); // ping, get, held wait
    QCOMPARE(c->panelStatus().value("inFlight").toBool(), true);
    QSignalSpy diagnostics(c.get(), &point_config_client::diagnostic);
    c->stop();
    QCOMPARE(c->panelStatus().value("inFlight").toBool(), false);
    QCOMPARE(c->panelStatus().value("state").toString(), QString("stopped"));
    const qsizetype asked = peer->log.size();
    QTest::qWait(1500); // past a retry delay
    QCOMPARE(peer->log.size(), asked);
    QCOMPARE(diagnostics.size(), 0);

    // A later start resumes where it was: still waiting for a publication.
    c->start(api());
    QTRY_VERIFY_WITH_TIMEOUT(peer->log.size() >= asked + 1, 5000);
}

void tst_point_config_polling::pingUrls()
{
    peer->handler = [](const http_request& request) {
        return status(request.path.startsWith("/up") ? 404 : 200);
    };
    const QString base = peer->url().toString();
    const QString secretUrl =
        QString("http://operator:s3cret@127.0.0.1:%1/cfg/?token=abc#frag").arg(peer->port());
    QObject parent;
    point_config_client::pingUrls(&parent, QString(),
                                  {{"daemonConfigSyncUrl", secretUrl},
                                   {"daemonDebugCustomUrl", ""},
                                   {"migratorUrl", "ftp://127.0.0.1/x"},
                                   {"syncUploadCustomUrl", base + "/up"}});
    QTRY_COMPARE_WITH_TIMEOUT(log->matching(QtInfoMsg, "\\[SYNC\\]\\[PING\\]").size(), 4, 5000);
    QStringList lines;
    for (const QString& line : log->matching(QtInfoMsg, "\\[SYNC\\]\\[PING\\]"))
        lines.append(line.mid(9)); // the time of day
    const QString shown = QString("http://127.0.0.1:%1/cfg/").arg(peer->port());
    QCOMPARE(lines[0], QString("[SYNC][PING] debug: not checked (not configured)."));
    QCOMPARE(lines[1], QString("[SYNC][PING] migrator: not checked (invalid URL)."));
    QStringList probes = lines.mid(2);
    probes.sort();
    QVERIFY2(QRegularExpression("^\\[SYNC\\]\\[PING\\] configuration-setting " +
                                QRegularExpression::escape(shown) +
                                ": HTTP 200, network error 0, \\d+ ms\\.$")
                 .match(probes[0])
                 .hasMatch(),
             qPrintable(probes[0]));
    QVERIFY2(QRegularExpression("^\\[SYNC\\]\\[PING\\] upload " + QRegularExpression::escape(base + "/up") +
                                QString(": HTTP 404, network error %1, \\d+ ms\\.$")
                                    .arg(int(QNetworkReply::ContentNotFoundError)))
                 .match(probes[1])
                 .hasMatch(),
             qPrintable(probes[1]));
    for (const QString& line : log->all(QtInfoMsg))
        QVERIFY(!line.contains("s3cret") && !line.contains("token") && !line.contains("operator"));
    // The probe itself keeps the query and credentials.
    QCOMPARE(peer->log.size(), 2);
    QStringList targets{QString::fromLatin1(peer->log[0].target), QString::fromLatin1(peer->log[1].target)};
    targets.sort();
    QCOMPARE(targets, QStringList({"/cfg/ping?token=abc", "/up/ping"}));

    // With no options only the configuration URL is probed; the manager goes when done.
    log->clear();
    point_config_client::pingUrls(&parent, QString(), QJsonObject());
    QCOMPARE(log->matching(QtInfoMsg, "\\[SYNC\\]\\[PING\\]").size(), 1);
    QVERIFY(log->matching(QtInfoMsg, "\\[SYNC\\]\\[PING\\]")
                .first()
                .endsWith("configuration: not checked (not configured)."));
    QTRY_COMPARE_WITH_TIMEOUT(parent.findChildren<QNetworkAccessManager*>().size(), 0, 5000);
}

void tst_point_config_polling::pingTimeout()
{
    kvrd::data::sync::sync_time_scale::factor = 0.02; // 300 ms instead of 15 s
    peer->handler = [](const http_request&) {
        return held();
    };
    QObject parent;
    QElapsedTimer clock;
    clock.start();
    point_config_client::pingUrls(&parent, peer->url("/api").toString(), QJsonObject());
    QTRY_COMPARE_WITH_TIMEOUT(log->matching(QtInfoMsg, "\\[SYNC\\]\\[PING\\]").size(), 1, 5000);
    const QString line = log->matching(QtInfoMsg, "\\[SYNC\\]\\[PING\\]").first();
    QVERIFY2(
        QRegularExpression(QString("\\[SYNC\\]\\[PING\\] configuration http://127.0.0.1:%1/api: HTTP 200, "
                                   "network error %2, \\d+ ms \\(timeout\\)\\.$")
                               .arg(peer->port())
                               .arg(int(QNetworkReply::OperationCanceledError)))
            .match(line)
            .hasMatch(),
        qPrintable(line));
    QVERIFY(clock.elapsed() >= 250);
}

QTEST_MAIN(tst_point_config_polling)
#include "tst_point_config_polling.moc"
