// The result transfer client's start checks, request shape and upload road
// against the in-memory results server: fresh and resumed uploads, status and
// receipt refusals, retries with their spacing and Retry-After, the stall and
// deadline watchdog, the JSON answer cap, stopping and credentials.
#include "tst_result_transfer_support.h"

#include "../data/sync/result_transfer_seams.h"
#include "../data/sync/sync_time_scale.h"
#include "../data/sync/url_redactor.h"

#include <QNetworkProxy>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>

using kvrd::data::sync::result_transfer_seams;
using kvrd::data::sync::sync_time_scale;
using kvrd::data::sync::url_redactor;
using namespace kvrd_test;

namespace {

const qint64 block = 8388608;

struct upload_files
{
    QByteArray result;
    QByteArray debug;
    QJsonObject manifest;
};

upload_files makeFiles(const QString& dir, qint64 resultSize, qint64 debugSize)
{
    upload_files out;
    out.result = pattern(resultSize, 'r');
    out.debug = pattern(debugSize, 'd');
    writeFile(QDir(dir).filePath("result.json"), out.result);
    writeFile(QDir(dir).filePath("debug.json"), out.debug);
    out.manifest = resultMetadata(out.result, out.debug);
    out.manifest.insert("upload_uuid", "u-1");
    return out;
}

QStringList puts(const transfer_fixture& f)
{
    QStringList out;
    for (const auto& request : f.requests("PUT"))
        out.append(QString::fromUtf8(request.path.mid(request.path.lastIndexOf('/') + 1)) + '@' +
                   QString::fromLatin1(request.query.mid(7)) + '+' + QString::number(request.bodySize));
    return out;
}

// The status answer with every key; a test replaces one of them.
QByteArray statusText(const QJsonObject& changes, qint64 resultOffset = 0, qint64 debugOffset = 0)
{
    QJsonObject status{{"content_uuid", "content-1"},
                       {"state", "RECEIVING"},
                       {"result_offset", double(resultOffset)},
                       {"debug_offset", double(debugOffset)}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isNull())
            status.remove(it.key());
        else
            status.insert(it.key(), it.value());
    }
    return QJsonDocument(status).toJson(QJsonDocument::Compact);
}

} // namespace

class tst_result_transfer_upload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        sync_time_scale::factor = 0.01;
    }
    void init() { sync_time_scale::factor = 0.01; }

    void startRefused_data()
    {
        QTest::addColumn<QString>("server");    // "peer" = the peer's base URL
        QTest::addColumn<QString>("directory"); // "ok", "missing" or "under-file"
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QString>("code");

        const QJsonObject none;
        QTest::newRow("ftp") << "ftp://127.0.0.1/api/"
                             << "missing" << none << "LOCAL_INPUT";
        QTest::newRow("https-empty-host") << "https:///api/"
                                          << "missing" << none << "LOCAL_INPUT";
        QTest::newRow("directory-under-file") << "peer"
                                              << "under-file" << none << "LOCAL_INPUT";
        QTest::newRow("size-0") << "peer"
                                << "ok" << QJsonObject{{"result_size", 0}} << "INVALID_MANIFEST";
        QTest::newRow("size-2^30+1") << "peer"
                                     << "ok" << QJsonObject{{"debug_size", 1073741825.0}}
                                     << "INVALID_MANIFEST";
        QTest::newRow("size-fraction") << "peer"
                                       << "ok" << QJsonObject{{"result_size", 12.5}} << "INVALID_MANIFEST";
        QTest::newRow("size-text") << "peer"
                                   << "ok" << QJsonObject{{"result_size", "1000"}} << "INVALID_MANIFEST";
        QTest::newRow("digest-upper")
            << "peer"
            << "ok" << QJsonObject{{"result_sha256", QString("AB").repeated(32)}} << "INVALID_MANIFEST";
        QTest::newRow("digest-short")
            << "peer"
            << "ok" << QJsonObject{{"debug_sha256", QString("ab").repeated(31)}} << "INVALID_MANIFEST";
        QTest::newRow("digest-not-hex")
            << "peer"
            << "ok" << QJsonObject{{"debug_sha256", QString("zz").repeated(32)}} << "INVALID_MANIFEST";
        QTest::newRow("content-empty") << "peer"
                                       << "ok" << QJsonObject{{"content_uuid", ""}} << "INVALID_MANIFEST";
        QTest::newRow("upload-uuid-missing")
            << "peer"
            << "ok" << QJsonObject{{"upload_uuid", QJsonValue()}} << "INVALID_MANIFEST";
        QTest::newRow("upload-uuid-dot-dot")
            << "peer"
            << "ok" << QJsonObject{{"upload_uuid", ".."}} << "INVALID_MANIFEST";
        QTest::newRow("content-quote") << "peer"
                                       << "ok" << QJsonObject{{"content_uuid", "c\"1"}} << "INVALID_MANIFEST";
        QTest::newRow("content-line-break")
            << "peer"
            << "ok" << QJsonObject{{"content_uuid", "c-1\r\nX-Other: 1"}} << "INVALID_MANIFEST";
    }
    void startRefused()
    {
        QFETCH(QString, server);
        QFETCH(QString, directory);
        QFETCH(QJsonObject, changes);
        QFETCH(QString, code);
        QTemporaryDir temp;
        transfer_fixture f;
        upload_files files = makeFiles(temp.path(), 1000, 500);
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isNull())
                files.manifest.remove(it.key());
            else
                files.manifest.insert(it.key(), it.value());
        }
        QString dir = temp.path();
        if (directory == "missing")
            dir = temp.filePath("not/yet");
        else if (directory == "under-file")
            dir = temp.filePath("result.json/sub");
        const QUrl url = server == "peer" ? f.serverUrl() : QUrl(server);

        f.client.upload(url, files.manifest, dir);
        QCOMPARE(f.failed.size(), 1);
        QCOMPARE(f.failed.first().at(0).toString(), code);
        QVERIFY(!f.client.isRunning());
        QTest::qWait(50);
        QVERIFY(f.peer.log.isEmpty());
        QVERIFY(f.finished.isEmpty());
        if (directory == "missing")
            QVERIFY(!QFileInfo::exists(dir)); // an invalid URL leaves the disk alone
    }

    // Fresh and resumed uploads: the server's status alone decides which
    // blocks go out, and what the server holds at the end is the two files.
    void uploadRoad_data()
    {
        QTest::addColumn<qint64>("resultSize");
        QTest::addColumn<QString>("state");
        QTest::addColumn<qint64>("resultHeld");
        QTest::addColumn<qint64>("debugHeld");
        QTest::addColumn<QStringList>("expectedPuts");
        QTest::addColumn<bool>("commit");

        const qint64 big = block + 100;
        QTest::newRow("fresh-two-blocks")
            << big << "" << qint64(-1) << qint64(-1)
            << QStringList{"result@0+8388608", "result@8388608+100", "debug@0+3000"} << true;
        QTest::newRow("resume-last-block") << big << "RECEIVING" << qint64(block) << qint64(1000)
                                           << QStringList{"result@8388608+100", "debug@1000+2000"} << true;
        QTest::newRow("resume-result-part") << qint64(20000) << "RECEIVING" << qint64(5000) << qint64(0)
                                            << QStringList{"result@5000+15000", "debug@0+3000"} << true;
        QTest::newRow("resume-debug-only") << qint64(20000) << "RECEIVING" << qint64(20000) << qint64(0)
                                           << QStringList{"debug@0+3000"} << true;
        QTest::newRow("verifying-complete")
            << qint64(20000) << "VERIFYING" << qint64(20000) << qint64(3000) << QStringList{} << true;
        QTest::newRow("committed") << qint64(20000) << "COMMITTED" << qint64(20000) << qint64(3000)
                                   << QStringList{} << false;
    }
    void uploadRoad()
    {
        QFETCH(qint64, resultSize);
        QFETCH(QString, state);
        QFETCH(qint64, resultHeld);
        QFETCH(qint64, debugHeld);
        QFETCH(QStringList, expectedPuts);
        QFETCH(bool, commit);
        // An 8 MiB block crosses the loopback in seconds under the sanitizers.
        sync_time_scale::factor = 0.1;
        QTemporaryDir temp;
        transfer_fixture f;
        const upload_files files = makeFiles(temp.path(), resultSize, 3000);
        if (resultHeld >= 0) {
            auto& held = f.server.uploads["u-1"];
            held.manifest = files.manifest;
            held.state = state;
            held.result = files.result.left(resultHeld);
            held.debug = files.debug.left(debugHeld);
        }

        f.client.upload(f.serverUrl(), files.manifest, temp.path());
        QVERIFY(f.client.isRunning());
        QVERIFY(f.wait());
        QString trace;
        for (const auto& request : f.peer.log)
            trace += QString("%1 %2 %3 %4 @%5\n")
                         .arg(request.method, request.path, request.query)
                         .arg(request.bodySize)
                         .arg(request.atMs);
        QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure() + "\n" + trace));
        QVERIFY(!f.client.isRunning());

        QCOMPARE(puts(f), expectedPuts);
        QCOMPARE(f.requests("POST", "/commit").size(), commit ? 1 : 0);
        const auto& held = f.server.uploads["u-1"];
        QCOMPARE(held.result, files.result);
        QCOMPARE(held.debug, files.debug);
        const QJsonObject receipt = f.finished.first().at(0).toJsonObject();
        QCOMPARE(receipt.value("state").toString(), QString("COMMITTED"));
        if (commit)
            QVERIFY(receipt.value("source_may_be_deleted").toBool()); // handed over whole

        // The request shape: a create with the whole manifest, then the status.
        const http_request& create = f.peer.log.first();
        QCOMPARE(create.method, QByteArray("POST"));
        QCOMPARE(create.path, QByteArray("/api/results/uploads"));
        QCOMPARE(QJsonDocument::fromJson(create.body).object(), files.manifest);
        QCOMPARE(create.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(f.peer.log.at(1).method, QByteArray("GET"));
        QCOMPARE(f.peer.log.at(1).path, QByteArray("/api/results/uploads/u-1"));
        for (const auto& request : f.peer.log) {
            QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
            QVERIFY(request.header("Authorization").isEmpty());
            if (request.method == "PUT")
                QCOMPARE(request.header("Content-Type"), QByteArray("application/octet-stream"));
        }
        // Progress: bytes never run backwards within the upload, never beyond the total.
        const qint64 total = files.result.size() + files.debug.size();
        for (const auto& row : f.progress) {
            QCOMPARE(row.at(1).toLongLong(), total);
            QVERIFY(row.at(0).toLongLong() <= total);
        }
        if (commit)
            QCOMPARE(f.stages().last(), QString("Verifying and publishing results"));
    }

    // Server answers the client refuses, each ending the upload at once.
    void answerRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("pathEnd");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");

        const QByteArray s = "GET";
        QTest::newRow("content-changed")
            << s << "/u-1" << 200 << statusText({{"content_uuid", "other"}}) << "CONTENT_CHANGED";
        QTest::newRow("content-missing")
            << s << "/u-1" << 200 << statusText({{"content_uuid", QJsonValue()}}) << "CONTENT_CHANGED";
        QTest::newRow("terminal") << s << "/u-1" << 200 << statusText({{"state", "EXPIRED"}})
                                  << "UPLOAD_TERMINAL";
        QTest::newRow("offset-negative")
            << s << "/u-1" << 200 << statusText({{"result_offset", -1}}) << "INVALID_OFFSET";
        QTest::newRow("offset-fraction")
            << s << "/u-1" << 200 << statusText({{"debug_offset", 0.5}}, 1000) << "INVALID_OFFSET";
        QTest::newRow("offset-too-large")
            << s << "/u-1" << 200 << statusText({{"result_offset", 1001}}) << "INVALID_OFFSET";
        QTest::newRow("offset-missing")
            << s << "/u-1" << 200 << statusText({{"debug_offset", QJsonValue()}}, 1000) << "INVALID_OFFSET";
        QTest::newRow("not-an-object") << s << "/u-1" << 200 << QByteArray("[1,2]") << "INVALID_RESPONSE";
        QTest::newRow("not-json") << s << "/u-1" << 200 << QByteArray("<html>") << "INVALID_RESPONSE";
        QTest::newRow("http-404-with-message")
            << s << "/u-1" << 404 << QByteArray(R"({"message":"gone"})") << "HTTP_404";
        QTest::newRow("http-500-plain") << s << "/u-1" << 500 << QByteArray() << "HTTP_500";
        QTest::newRow("create-409") << QByteArray("POST") << "/uploads" << 409 << QByteArray("{}")
                                    << "HTTP_409";
        QTest::newRow("receipt-not-committed")
            << QByteArray("POST") << "/commit" << 200
            << QByteArray(R"({"state":"VERIFYING","content_uuid":"content-1"})") << "INVALID_RECEIPT";
        QTest::newRow("receipt-other-content")
            << QByteArray("POST") << "/commit" << 200
            << QByteArray(R"({"state":"COMMITTED","content_uuid":"x"})") << "INVALID_RECEIPT";
    }
    void answerRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, pathEnd);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QTemporaryDir temp;
        transfer_fixture f;
        const upload_files files = makeFiles(temp.path(), 1000, 500);
        f.peer.tweak = [&](const http_request& request, http_response& response, int) {
            if (request.method == method && request.path.endsWith(pathEnd.toUtf8())) {
                response.status = status;
                response.body = body;
            }
        };
        f.client.upload(f.serverUrl(), files.manifest, temp.path());
        QVERIFY(f.wait());
        QCOMPARE(f.failed.first().at(0).toString(), code);
        QVERIFY(f.finished.isEmpty());
        // No retry and nothing after the refused answer.
        QVERIFY(f.peer.log.last().path.endsWith(pathEnd.toUtf8()));
        QVERIFY(!f.stages().contains("Waiting to retry"));
        QTest::qWait(50);
        QCOMPARE(f.failed.size(), 1);
        if (code.startsWith("HTTP_"))
            QVERIFY(f.failed.first().at(1).toString().startsWith(
                QStringLiteral("The server rejected the transfer (HTTP %1): ").arg(status)));
    }

    void redirectNotFollowed()
    {
        QTemporaryDir temp;
        transfer_fixture f;
        const upload_files files = makeFiles(temp.path(), 1000, 500);
        f.peer.tweak = [&](const http_request& request, http_response& response, int) {
            if (request.path.endsWith("/uploads")) {
                response.status = 307;
                response.setHeader("Location", f.peer.url("/elsewhere/results/uploads").toEncoded());
            }
        };
        f.client.upload(f.serverUrl(), files.manifest, temp.path());
        QVERIFY(f.wait());
        QCOMPARE(f.failed.first().at(0).toString(), QString("HTTP_307"));
        QCOMPARE(f.peer.log.size(), 1);
    }

    void shortLocalFile()
    {
        QTemporaryDir temp;
        transfer_fixture f;
        const upload_files files = makeFiles(temp.path(), 1000, 500);
        writeFile(temp.filePath("debug.json"), files.debug.left(499));
        f.client.upload(f.serverUrl(), files.manifest, temp.path());
        QVERIFY(f.wait());
        QCOMPARE(f.failed.first().at(0).toString(), QString("LOCAL_READ"));
        QCOMPARE(f.failed.first().at(1).toString(), QString("Cannot read the upload snapshot."));
        QCOMPARE(puts(f), QStringList{"result@0+1000"}); // the debug block never left
    }

    // A block or commit whose answer is lost is followed by a status request,
    // and the status decides: the lost block is not sent again, a commit that
    // went through is not repeated.
    void lostAnswerAsksStatus_data()
    {
        QTest::addColumn<QString>("pathEnd");
        QTest::addColumn<QStringList>("expectedPuts");
        QTest::addColumn<int>("commits");
        QTest::newRow("block") << "/result" << QStringList{"result@0+1000", "debug@0+500"} << 1;
        QTest::newRow("commit") << "/commit" << QStringList{"result@0+1000", "debug@0+500"} << 1;
    }
    void lostAnswerAsksStatus()
    {
        QFETCH(QString, pathEnd);
        QFETCH(QStringList, expectedPuts);
        QFETCH(int, commits);
        QTemporaryDir temp;
        transfer_fixture f;
        const upload_files files = makeFiles(temp.path(), 1000, 500);
        int failedAt = -1;
        f.peer.tweak = [&](const http_request& request, http_response& response, int index) {
            if (failedAt < 0 && request.path.endsWith(pathEnd.toUtf8())) {
                failedAt = index;
                response.status = 503;
            }
        };
        f.client.upload(f.serverUrl(), files.manifest, temp.path());
        QVERIFY(f.wait());
        QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure()));
        QCOMPARE(f.peer.log.at(failedAt + 1).method, QByteArray("GET"));
        QCOMPARE(f.peer.log.at(failedAt + 1).path, QByteArray("/api/results/uploads/u-1"));
        QCOMPARE(puts(f), expectedPuts);
        QCOMPARE(f.requests("POST", "/commit").size(), commits);
        QCOMPARE(f.finished.first().at(0).toJsonObject().value("state").toString(), QString("COMMITTED"));
    }

    // 1000, 2000 and 5000 ms under the time scale, then exhaustion.
    void retrySpacing()
    {
        sync_time_scale::factor = 0.05;
        QTemporaryDir temp;
        transfer_fixture f;
        const upload_files files = makeFiles(temp.path(), 1000, 500);
        f.peer.tweak = [](const http_request& request, http_response& response, int) {
            if (request.method == "GET")
                response.status = 503;
        };
        f.client.upload(f.serverUrl(), files.manifest, temp.path());
        QVERIFY(f.wait());
        QCOMPARE(f.failed.first().at(0).toString(), QString("RETRY_EXHAUSTED"));
        QCOMPARE(f.failed.first().at(1).toString(), QString("Transfer interrupted. Use Retry to continue."));
        const auto gets = f.requests("GET");
        QCOMPARE(gets.size(), 4);
        const qint64 delays[] = {50, 100, 250};
        for (int i = 0; i < 3; ++i) {
            const qint64 gap = gets[i + 1].atMs - gets[i].atMs;
            QVERIFY2(gap >= delays[i] * 94 / 100, qPrintable(QString::number(gap)));
        }
        // Each wait is longer than the one before: the sequence, not a constant.
        QVERIFY(gets[3].atMs - gets[2].atMs > gets[1].atMs - gets[0].atMs);
        QCOMPARE(f.stages().count("Waiting to retry"), 3);
    }

    void retryAfter_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<double>("factor");
        QTest::addColumn<qint64>("minGap");
        const QByteArray future =
            QDateTime::currentDateTimeUtc().addSecs(130).toString(Qt::RFC2822Date).toLatin1();
        // One factor scales the stall watchdog too: at 0.01 it is 600 ms, which a
        // sanitizer build on a loaded machine keeps to; at 0.001 (60 ms) a slow
        // request timed out and used up the retries.
        // The waits' upper ends are the rule's, checked exactly below; here
        // only that the header reaches it.
        QTest::newRow("seconds") << QByteArray("120") << 0.01 << qint64(1120);
        QTest::newRow("future-date") << future << 0.01 << qint64(1000);
        QTest::newRow("past-date") << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT") << 0.01 << qint64(9);
        QTest::newRow("garbage") << QByteArray("soon") << 0.01 << qint64(9);
    }
    void retryAfter()
    {
        QFETCH(QByteArray, header);
        QFETCH(double, factor);
        QFETCH(qint64, minGap);
        sync_time_scale::factor = factor;
        QTemporaryDir temp;
        transfer_fixture f;
        const upload_files files = makeFiles(temp.path(), 1000, 500);
        bool once = false;
        f.peer.tweak = [&](const http_request& request, http_response& response, int) {
            if (request.method == "GET" && !once) {
                once = true;
                response.status = 429;
                response.setHeader("Retry-After", header);
            }
        };
        f.client.upload(f.serverUrl(), files.manifest, temp.path());
        QVERIFY(f.wait());
        QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure()));
        const auto gets = f.requests("GET");
        QVERIFY(gets.size() >= 2);
        const qint64 gap = gets[1].atMs - gets[0].atMs;
        QVERIFY2(gap >= minGap, qPrintable(QString::number(gap)));
    }

    // The wait rule itself, exact to the millisecond, including the cap of a
    // day that no timed test can wait for.
    void retryDelayRule_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qint64>("delay");
        const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
        const auto date = [&](qint64 s) {
            return now.addSecs(s).toString(Qt::RFC2822Date).toLatin1();
        };
        QTest::newRow("first") << 1 << QByteArray() << qint64(1000);
        QTest::newRow("second") << 2 << QByteArray() << qint64(2000);
        QTest::newRow("third") << 3 << QByteArray() << qint64(5000);
        QTest::newRow("seconds-120") << 1 << QByteArray("120") << qint64(120000);
        QTest::newRow("seconds-below-backoff") << 3 << QByteArray("2") << qint64(5000);
        QTest::newRow("seconds-0") << 2 << QByteArray("0") << qint64(2000);
        QTest::newRow("seconds-capped") << 1 << QByteArray("999999") << qint64(86400000);
        QTest::newRow("negative") << 1 << QByteArray("-5") << qint64(1000);
        QTest::newRow("garbage") << 1 << QByteArray("soon") << qint64(1000);
        QTest::newRow("fraction") << 1 << QByteArray("1.5") << qint64(1000);
        QTest::newRow("date-ahead") << 1 << date(90) << qint64(90000);
        QTest::newRow("date-gmt") << 1 << QByteArray("Mon, 02 Mar 2026 10:00:30 GMT") << qint64(30000);
        QTest::newRow("date-past") << 2 << date(-600) << qint64(2000);
        QTest::newRow("date-capped") << 1 << date(3 * 86400) << qint64(86400000);
    }
    void retryDelayRule()
    {
        QFETCH(int, attempt);
        QFETCH(QByteArray, header);
        QFETCH(qint64, delay);
        const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
        QCOMPARE(result_transfer_seams::retryDelay(attempt, header, now), delay);
    }

    // The stall timer restarts on every piece; the deadline does not. Qt's
    // coarse timers may fire up to 5 % early, hence the lower bounds.
    void watchdog_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("dripBytes");
        QTest::addColumn<int>("dripMs");
        QTest::addColumn<qint64>("stallAfter");
        QTest::addColumn<int>("statusRequests"); // one after the create and after each block
        QTest::addColumn<qint64>("minGap");
        // stall 600 ms, deadline 3 s: 2 s of pieces 200 ms apart pass.
        QTest::newRow("drip-within-stall") << 0.01 << 100 << 200 << qint64(-1) << 3 << qint64(0);
        // 10 bytes, then silence: aborted after the stall and asked again.
        QTest::newRow("stall") << 0.01 << 0 << 0 << qint64(10) << 4 << qint64(560);
        // stall 300 ms, deadline 1.5 s: pieces 30 ms apart for 3 s still end at the
        // deadline (Qt reports download progress at most every 100 ms).
        QTest::newRow("deadline-despite-progress") << 0.005 << 10 << 30 << qint64(-1) << 4 << qint64(1400);
    }
    void watchdog()
    {
        QFETCH(double, factor);
        QFETCH(int, dripBytes);
        QFETCH(int, dripMs);
        QFETCH(qint64, stallAfter);
        QFETCH(int, statusRequests);
        QFETCH(qint64, minGap);
        sync_time_scale::factor = factor;
        QTemporaryDir temp;
        transfer_fixture f;
        const upload_files files = makeFiles(temp.path(), 1000, 500);
        bool once = false;
        f.peer.tweak = [&](const http_request& request, http_response& response, int) {
            if (request.method != "GET" || once)
                return;
            once = true;
            QJsonObject status = QJsonDocument::fromJson(response.body).object();
            status.insert("pad", QString(1000, ' '));
            response.body = QJsonDocument(status).toJson(QJsonDocument::Compact);
            response.dripBytes = dripBytes;
            response.dripMs = dripMs;
            response.stallAfter = stallAfter;
        };
        f.client.upload(f.serverUrl(), files.manifest, temp.path());
        QVERIFY(f.wait(30000));
        QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure()));
        const auto gets = f.requests("GET");
        QCOMPARE(gets.size(), statusRequests);
        if (statusRequests > 3) {
            const qint64 gap = gets[1].atMs - gets[0].atMs;
            QVERIFY2(gap >= minGap, qPrintable(QString::number(gap)));
        }
    }

    void jsonCap_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("at-cap") << 2097152 << true;
        QTest::newRow("one-over") << 2097153 << false;
    }
    void jsonCap()
    {
        QFETCH(int, size);
        QFETCH(bool, accepted);
        QTemporaryDir temp;
        transfer_fixture f;
        const upload_files files = makeFiles(temp.path(), 1000, 500);
        const QByteArray prefix = "{\"content_uuid\":\"content-1\",\"state\":\"COMMITTED\",\"pad\":\"";
        f.peer.tweak = [&](const http_request& request, http_response& response, int) {
            if (request.method != "GET")
                return;
            QByteArray body = prefix;
            body += QByteArray(size - prefix.size() - 2, 'x') + "\"}";
            response.body = body;
        };
        f.client.upload(f.serverUrl(), files.manifest, temp.path());
        QVERIFY(f.wait());
        if (accepted) {
            QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure()));
            QCOMPARE(f.finished.first().at(0).toJsonObject().value("pad").toString().size(),
                     size - prefix.size() - 2);
        } else {
            QCOMPARE(f.failed.first().at(0).toString(), QString("RESPONSE_TOO_LARGE"));
            QCOMPARE(f.failed.first().at(1).toString(), QString("Server metadata exceeds the allowed size."));
        }
    }

    // A second start while running changes nothing; `stop` in a retry wait or
    // during a request is silent and sends nothing more.
    void secondStartIgnored()
    {
        QTemporaryDir temp;
        transfer_fixture f;
        const upload_files files = makeFiles(temp.path(), 1000, 500);
        f.client.upload(f.serverUrl(), files.manifest, temp.path());
        QJsonObject other = files.manifest;
        other.insert("upload_uuid", "u-2");
        f.client.upload(f.serverUrl(), other, temp.path());
        f.client.download(QUrl("ftp://x/"), {}, temp.path());
        QVERIFY(f.failed.isEmpty());
        QVERIFY(f.wait());
        QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure()));
        QCOMPARE(std::count_if(f.peer.log.begin(), f.peer.log.end(),
                               [](const http_request& r) { return r.path == "/api/results/uploads"; }),
                 1);
        QCOMPARE(f.server.uploads.keys(), QStringList{"u-1"});
    }

    void stopIsSilent_data()
    {
        QTest::addColumn<bool>("inRetryWait");
        QTest::newRow("retry-wait") << true;
        QTest::newRow("request") << false;
    }
    void stopIsSilent()
    {
        QFETCH(bool, inRetryWait);
        QTemporaryDir temp;
        transfer_fixture f;
        const upload_files files = makeFiles(temp.path(), 1000, 500);
        f.peer.tweak = [&](const http_request& request, http_response& response, int) {
            if (request.method != "GET")
                return;
            if (inRetryWait) {
                response.status = 503;
                response.setHeader("Retry-After", "30"); // 300 ms under the scale
            } else {
                response.stallAfter = 0;
            }
        };
        f.client.upload(f.serverUrl(), files.manifest, temp.path());
        if (inRetryWait)
            QVERIFY(QTest::qWaitFor([&] { return f.stages().contains("Waiting to retry"); }, 5000));
        else
            QVERIFY(QTest::qWaitFor([&] { return !f.requests("GET").isEmpty(); }, 5000));
        const qsizetype sent = f.peer.log.size();
        f.client.stop();
        QVERIFY(!f.client.isRunning());
        QTest::qWait(900); // beyond the retry wait and the stall of 600 ms
        QCOMPARE(f.peer.log.size(), sent);
        QVERIFY(f.failed.isEmpty());
        QVERIFY(f.finished.isEmpty());
    }

    // User information in the server URL never reaches the wire or a message.
    void credentialsNeverSent()
    {
        QTemporaryDir temp;
        transfer_fixture f;
        const upload_files files = makeFiles(temp.path(), 1000, 500);
        f.peer.tweak = [](const http_request& request, http_response& response, int) {
            if (request.method == "GET") {
                response.status = 401;
                response.setHeader("WWW-Authenticate", "Basic realm=\"results\"");
            }
        };
        QUrl url = f.serverUrl();
        url.setUserName("operator");
        url.setPassword("s3cret-pass");
        url.setQuery("token=s3cret-query");
        f.client.upload(url, files.manifest, temp.path());
        QVERIFY(f.wait());
        QCOMPARE(f.failed.first().at(0).toString(), QString("HTTP_401"));
        for (const auto& request : f.peer.log) {
            QVERIFY(request.header("Authorization").isEmpty());
            QVERIFY(!request.query.contains("s3cret"));
        }
        for (const auto& row : f.failed)
            for (const auto& value : row)
                QVERIFY(!value.toString().contains("s3cret"));
        for (const auto& row : f.progress)
            QVERIFY(!row.at(2).toString().contains("s3cret"));
    }

    // TLS stays at Qt's defaults: a certificate nobody vouches for ends the
    // transfer as a connection failure, after the retries.
    void untrustedCertificate()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        QTemporaryDir temp;
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-keyout", temp.filePath("key.pem"), "-out",
                                  temp.filePath("cert.pem"), "-days", "1", "-subj", "/CN=127.0.0.1"});
        QVERIFY(openssl.waitForFinished(20000));
        QCOMPARE(openssl.exitCode(), 0);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(temp.filePath("cert.pem"));
        QCOMPARE(certs.size(), 1);
        config.setLocalCertificate(certs.first());
        QFile keyFile(temp.filePath("key.pem"));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        QSslServer server;
        server.setSslConfiguration(config);
        int handshakes = 0;
        QObject::connect(&server, &QSslServer::startedEncryptionHandshake, &server, [&] { ++handshakes; });
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                socket->setParent(&server);
        });
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));

        kvrd::data::sync::result_transfer_client client;
        QSignalSpy failures(&client, &kvrd::data::sync::result_transfer_client::failed);
        const upload_files files = makeFiles(temp.path(), 1000, 500);
        client.upload(QUrl(QString("https://127.0.0.1:%1/api/").arg(server.serverPort())), files.manifest,
                      temp.path());
        QVERIFY(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 20000));
        QCOMPARE(failures.first().at(0).toString(), QString("RETRY_EXHAUSTED"));
        QCOMPARE(handshakes, 4);
    }

    // Qt's error texts quote the request URL whole.
    void redactor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user-and-password")
            << "Error transferring http://op:s3cret@127.0.0.1:8080/api/results - server replied: Not Found"
            << "Error transferring http://127.0.0.1:8080/api/results - server replied: Not Found";
        QTest::newRow("user-only") << "https://op@results.example/x"
                                   << "https://results.example/x";
        QTest::newRow("at-in-password") << "http://op:p@ss@h/x"
                                        << "http://h/x";
        QTest::newRow("at-in-path-kept") << "http://h/a@b"
                                         << "http://h/a@b";
        QTest::newRow("two-urls") << "http://a:b@h1/ and https://c:d@h2/"
                                  << "http://h1/ and https://h2/";
        QTest::newRow("no-url") << "Connection refused"
                                << "Connection refused";
    }
    void redactor()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(url_redactor::redact(text), expected);
        QUrl url("http://op:s3cret@127.0.0.1:8080/api/");
        QVERIFY(!url_redactor::redact(url).contains("s3cret"));
    }

    void requestUrls_data()
    {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QByteArray>("statusPath");
        QTest::newRow("trailing-slash") << "/api/" << QByteArray("/api/results/uploads/u-1");
        QTest::newRow("many-slashes") << "/api///" << QByteArray("/api/results/uploads/u-1");
        QTest::newRow("no-slash") << "/api" << QByteArray("/api/results/uploads/u-1");
        QTest::newRow("query") << "/api/?x=1#frag" << QByteArray("/api/results/uploads/u-1");
        QTest::newRow("root") << "/" << QByteArray("/results/uploads/u-1");
    }
    // An identifier is one path segment: "/" and "?" in it are encoded, so it
    // can neither walk the server's paths nor add a query.
    void idsEncodedAsOneSegment()
    {
        QTemporaryDir temp;
        transfer_fixture f;
        f.server.base = "/api";
        upload_files files = makeFiles(temp.path(), 1000, 500);
        files.manifest.insert("upload_uuid", "a/../b?offset=7");
        f.client.upload(f.peer.url("/api/"), files.manifest, temp.path());
        QVERIFY(f.wait());
        QVERIFY(f.peer.log.size() >= 2);
        QCOMPARE(f.peer.log.at(1).target, QByteArray("/api/results/uploads/a%2F..%2Fb%3Foffset%3D7"));
        QVERIFY(f.peer.log.at(1).query.isEmpty());
    }

    void requestUrls()
    {
        QFETCH(QString, basePath);
        QFETCH(QByteArray, statusPath);
        QTemporaryDir temp;
        transfer_fixture f;
        f.server.base = basePath.startsWith("/api") ? "/api" : "";
        const upload_files files = makeFiles(temp.path(), 1000, 500);
        f.client.upload(f.peer.url(basePath), files.manifest, temp.path());
        QVERIFY(f.wait());
        QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure()));
        QCOMPARE(f.peer.log.at(1).path, statusPath);
        for (const auto& request : f.peer.log) {
            if (request.method == "PUT")
                QVERIFY(request.query == "offset=0");
            else
                QVERIFY(request.query.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(tst_result_transfer_upload)
#include "tst_result_transfer_upload.moc"
