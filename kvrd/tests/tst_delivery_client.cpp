// The record delivery protocol client against the scripted fake delivery
// server: endpoint URLs, refusals, the requests of every operation, the
// validity of answers, the multipart upload and its link, hashing.

#include "../data/sync/delivery_seams.h"
#include "peers/delivery_peer.h"

#include <kvrd/data/sync/record_upload_client.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QNetworkProxy>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using kvrd::data::sync::delivery_seams;
using kvrd::data::sync::record_upload_client;
using kvrd_test::delivery_peer;

namespace {

const QString sha = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

QJsonObject payloadFor(qint64 fileSize)
{
    return QJsonObject{{"project_uuid", "{11111111-1111-1111-1111-111111111111}"},
                       {"point_uuid", "{22222222-2222-2222-2222-222222222222}"},
                       {"record_uuid", "{33333333-3333-3333-3333-333333333333}"},
                       {"file_name", "record.wav"},
                       {"record_date", 1700000000},
                       {"record_options_json", QJsonObject{{"recordFileSize", double(fileSize)}}},
                       {"record_info_json", QJsonObject{{"comment", "x"}}}};
}

QByteArray fileBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131) ^ (i >> 9));
    return bytes;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

QJsonObject answer(const QJsonObject& json, int status = 200)
{
    return QJsonObject{{"status", status}, {"json", json}};
}

const QJsonObject okAnswer{{"error", false}, {"success", true}};

} // namespace

class tst_delivery_client : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void endpointUrls_data();
    void endpointUrls();
    void sendRefusals_data();
    void sendRefusals();
    void requestsOfEveryOperation_data();
    void requestsOfEveryOperation();
    void answerValidity_data();
    void answerValidity();
    void oversizeAnswerIsAbortedWhileArriving();
    void slowAnswerIsAbortedByTheLimit();
    void redirectIsAFailureAndNotFollowed();
    void uploadAfterPreparedMetadata();
    void linkRule_data();
    void linkRule();
    void uploadRefusesAChangedFile_data();
    void uploadRefusesAChangedFile();
    void stopDuringRequestIsSilent();
    void credentialsNeverReachTheErrorText();
    void hashEqualsReference();
    void hashRefusals_data();
    void hashRefusals();
    void fileAppendedBetweenStepsIsDetected();
    void stopDuringHashingIsSilent();

private:
    // Sends and waits for finished (or uploadPrepared); false on a refusal or timeout.
    bool run(record_upload_client& client, record_upload_client::Operation op, const QString& transport,
             bool daemonWork, const QJsonObject& payload, const QString& url = QString());

    std::unique_ptr<delivery_peer> peer;
    QTemporaryDir dir;
};

void tst_delivery_client::initTestCase()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QVERIFY(dir.isValid());
}

void tst_delivery_client::init()
{
    delivery_seams::timeScale = 1.0;
    peer = std::make_unique<delivery_peer>();
    QVERIFY(peer->isListening());
}

void tst_delivery_client::cleanup()
{
    peer.reset();
    delivery_seams::timeScale = 1.0;
}

bool tst_delivery_client::run(record_upload_client& client, record_upload_client::Operation op,
                              const QString& transport, bool daemonWork, const QJsonObject& payload,
                              const QString& url)
{
    QSignalSpy finished(&client, &record_upload_client::finished);
    QSignalSpy prepared(&client, &record_upload_client::uploadPrepared);
    if (!client.send(op, transport, url.isEmpty() ? peer->url() : url, daemonWork, payload, sha, QString(),
                     QString()))
        return false;
    return peer->pump([&] { return finished.count() + prepared.count() > 0; }, 10000);
}

void tst_delivery_client::endpointUrls_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trailing slash") << "http://h.example/api/"
                                    << "http://h.example/api/postRecordMeta";
    QTest::newRow("no trailing slash") << "http://h.example/api"
                                       << "http://h.example/api/postRecordMeta";
    QTest::newRow("several slashes") << "http://h.example/api///"
                                     << "http://h.example/api/postRecordMeta";
    QTest::newRow("no path") << "https://h.example:8443"
                             << "https://h.example:8443/postRecordMeta";
    QTest::newRow("query kept") << "http://h.example/api/?site=7&k=a%20b"
                                << "http://h.example/api/postRecordMeta?site=7&k=a%20b";
    QTest::newRow("fragment dropped") << "http://h.example/api/#top"
                                      << "http://h.example/api/postRecordMeta";
    QTest::newRow("encoded path") << "http://h.example/a%20b/"
                                  << "http://h.example/a%20b/postRecordMeta";
}

void tst_delivery_client::endpointUrls()
{
    QFETCH(QString, base);
    QFETCH(QString, expected);
    QCOMPARE(record_upload_client::endpointUrl(base, "postRecordMeta").toString(QUrl::FullyEncoded),
             expected);
}

void tst_delivery_client::sendRefusals_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("fingerprint");
    const QString good = "http://127.0.0.1:9/api/";
    QTest::newRow("ftp") << "ftp://127.0.0.1/api/"
                         << "HTTP_UPLOAD" << sha;
    QTest::newRow("no host") << "http:///api/"
                             << "HTTP_UPLOAD" << sha;
    QTest::newRow("not strict") << "http://127.0.0.1/a b"
                                << "HTTP_UPLOAD" << sha;
    QTest::newRow("empty url") << ""
                               << "HTTP_UPLOAD" << sha;
    QTest::newRow("unknown transport") << good << "LOCAL" << sha;
    QTest::newRow("lower-case transport") << good << "http_upload" << sha;
    QTest::newRow("upper-case fingerprint") << good << "HTTP_UPLOAD" << sha.toUpper();
    QTest::newRow("short fingerprint") << good << "HTTP_UPLOAD" << sha.left(63);
    QTest::newRow("empty fingerprint") << good << "MIGRATOR_SHARED" << QString();
}

void tst_delivery_client::sendRefusals()
{
    QFETCH(QString, url);
    QFETCH(QString, transport);
    QFETCH(QString, fingerprint);
    record_upload_client client;
    QSignalSpy finished(&client, &record_upload_client::finished);
    QVERIFY(!client.send(record_upload_client::Status, transport, url, false, payloadFor(1), fingerprint,
                         QString(), QString()));
    QVERIFY(!client.isBusy());
    QTest::qWait(20);
    QCOMPARE(finished.count(), 0);
}

void tst_delivery_client::requestsOfEveryOperation_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("transport");
    QTest::addColumn<bool>("daemonWork");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("withHash");
    using C = record_upload_client;
    QTest::newRow("send shared daemon")
        << int(C::Send) << "MIGRATOR_SHARED" << true << "postDaemonWorkRecordMeta" << true;
    QTest::newRow("send shared") << int(C::Send) << "MIGRATOR_SHARED" << false << "postMigratorRecordMeta"
                                 << true;
    QTest::newRow("send upload") << int(C::Send) << "HTTP_UPLOAD" << true << "postRecordMeta" << false;
    QTest::newRow("cancel upload") << int(C::Cancel) << "HTTP_UPLOAD" << true << "cancelPendingRecordUpload"
                                   << true;
    QTest::newRow("cancel shared daemon")
        << int(C::Cancel) << "MIGRATOR_SHARED" << true << "cancelDaemonWorkRecordMeta" << true;
    QTest::newRow("cancel shared") << int(C::Cancel) << "MIGRATOR_SHARED" << false
                                   << "cancelMigratorRecordMeta" << true;
    QTest::newRow("status upload") << int(C::Status) << "HTTP_UPLOAD" << false << "getRecordDeliveryStatus"
                                   << true;
    QTest::newRow("status shared") << int(C::Status) << "MIGRATOR_SHARED" << true << "getRecordDeliveryStatus"
                                   << true;
}

void tst_delivery_client::requestsOfEveryOperation()
{
    QFETCH(int, operation);
    QFETCH(QString, transport);
    QFETCH(bool, daemonWork);
    QFETCH(QString, endpoint);
    QFETCH(bool, withHash);
    record_upload_client client;
    QJsonObject payload = payloadFor(10);
    payload.insert("file_sha256", "stale"); // replaced, never sent twice
    QVERIFY(run(client, record_upload_client::Operation(operation), transport, daemonWork, payload,
                peer->url("/api/v2/?site=7")));
    QCOMPARE(peer->requests().size(), 1);
    const QJsonObject r = peer->requests().first();
    QCOMPARE(r.value("method").toString(), "POST");
    QCOMPARE(r.value("path").toString(), "/api/v2/" + endpoint);
    QCOMPARE(r.value("query").toString(), "site=7");
    QCOMPARE(r.value("content_type").toString(), "application/json");
    QJsonObject expected = payload;
    if (withHash)
        expected.insert("file_sha256", sha);
    QCOMPARE(r.value("json").toObject(), expected);
    // Compact JSON text.
    QVERIFY(!r.value("body").toString().contains(": "));
}

void tst_delivery_client::answerValidity_data()
{
    QTest::addColumn<QJsonObject>("scripted");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("status");
    const QJsonObject extra{{"error", false}, {"success", true}, {"status", "COMMITTED"}, {"x", 1}};
    QTest::newRow("valid, members handed over") << answer(extra) << true << 200;
    QTest::newRow("500 with a valid body") << answer(okAnswer, 500) << false << 500;
    QTest::newRow("201") << answer(okAnswer, 201) << false << 201;
    QTest::newRow("no error member") << answer({{"success", true}}) << false << 200;
    QTest::newRow("error null") << answer({{"error", QJsonValue::Null}, {"success", true}}) << false << 200;
    QTest::newRow("error true") << answer({{"error", true}, {"success", true}}) << false << 200;
    QTest::newRow("success missing") << answer({{"error", false}}) << false << 200;
    QTest::newRow("success as text") << answer({{"error", false}, {"success", "true"}}) << false << 200;
    QTest::newRow("success as 1") << answer({{"error", false}, {"success", 1}}) << false << 200;
    QTest::newRow("not JSON") << QJsonObject{{"body", "<html>ok</html>"}} << false << 200;
    QTest::newRow("JSON array") << QJsonObject{{"body", "[false, true]"}} << false << 200;
    QTest::newRow("empty body") << QJsonObject{{"body", ""}} << false << 200;
    QTest::newRow("exactly 65536 bytes") << QJsonObject{{"body_size", 65536}} << true << 200;
    QTest::newRow("connection reset") << QJsonObject{{"reset", true}} << false << 0;
}

void tst_delivery_client::answerValidity()
{
    QFETCH(QJsonObject, scripted);
    QFETCH(bool, valid);
    QFETCH(int, status);
    // Qt resends a request once when its connection is reset: every try is reset.
    QVERIFY(peer->script("getRecordDeliveryStatus", scripted.contains("reset")
                                                        ? QJsonArray{scripted, scripted, scripted}
                                                        : QJsonArray{scripted}));
    record_upload_client client;
    QSignalSpy finished(&client, &record_upload_client::finished);
    QVERIFY(run(client, record_upload_client::Status, "HTTP_UPLOAD", false, payloadFor(1)));
    QCOMPARE(finished.count(), 1);
    const QList<QVariant> args = finished.first();
    QCOMPARE(args.at(0).toBool(), valid);
    QCOMPARE(args.at(1).toInt(), status);
    QVERIFY(!client.isBusy());
    const QString error = args.at(3).toString();
    if (valid) {
        QVERIFY(error.isEmpty());
        if (scripted.contains("json"))
            QCOMPARE(args.at(2).toJsonObject(), scripted.value("json").toObject());
    } else {
        QVERIFY2(error.startsWith(QStringLiteral("Record delivery request failed (HTTP %1): ").arg(status)),
                 qPrintable(error));
        // The object is handed over when there is one, also with an invalid answer.
        if (scripted.contains("json"))
            QCOMPARE(args.at(2).toJsonObject(), scripted.value("json").toObject());
        else
            QVERIFY(args.at(2).toJsonObject().isEmpty());
    }
}

void tst_delivery_client::oversizeAnswerIsAbortedWhileArriving()
{
    // Four MiB announced: the client stops reading after 65537 bytes.
    QVERIFY(peer->script("getRecordDeliveryStatus", QJsonObject{{"body_size", 4 * 1024 * 1024}}));
    record_upload_client client;
    QSignalSpy finished(&client, &record_upload_client::finished);
    QVERIFY(run(client, record_upload_client::Status, "HTTP_UPLOAD", false, payloadFor(1)));
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(finished.first().at(1).toInt(), 200);
    QVERIFY(finished.first().at(2).toJsonObject().isEmpty());
    QVERIFY(finished.first().at(3).toString().contains("Operation canceled"));
}

void tst_delivery_client::slowAnswerIsAbortedByTheLimit()
{
    // 60 s scaled to 300 ms; the answer would take seconds.
    delivery_seams::timeScale = 0.005;
    QVERIFY(peer->script("getRecordDeliveryStatus", QJsonObject{{"json", okAnswer}, {"drip_ms", 150}}));
    record_upload_client client;
    QSignalSpy finished(&client, &record_upload_client::finished);
    QVERIFY(run(client, record_upload_client::Status, "HTTP_UPLOAD", false, payloadFor(1)));
    // The answer itself is a success: only the limit fails it.
    QCOMPARE(finished.first().at(0).toBool(), false);
}

void tst_delivery_client::redirectIsAFailureAndNotFollowed()
{
    QVERIFY(peer->script("getRecordDeliveryStatus",
                         QJsonObject{{"status", 307},
                                     {"location", peer->url("/other/getRecordDeliveryStatus")},
                                     {"json", okAnswer}}));
    record_upload_client client;
    QSignalSpy finished(&client, &record_upload_client::finished);
    QVERIFY(run(client, record_upload_client::Status, "HTTP_UPLOAD", false, payloadFor(1)));
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(finished.first().at(1).toInt(), 307);
    QTest::qWait(100);
    QCOMPARE(peer->requests().size(), 1);
}

void tst_delivery_client::uploadAfterPreparedMetadata()
{
    const QByteArray bytes = fileBytes(300000);
    const QString wav = writeFile(dir.filePath("upload.wav"), bytes);
    const QJsonObject payload = payloadFor(bytes.size());
    // The metadata answer waits until released.
    QVERIFY(peer->script("postRecordMeta", QJsonObject{{"model", true}, {"hold", "meta"}}));
    record_upload_client client;
    QSignalSpy finished(&client, &record_upload_client::finished);
    QSignalSpy prepared(&client, &record_upload_client::uploadPrepared);
    QVERIFY(client.send(record_upload_client::Send, "HTTP_UPLOAD", peer->url("/api/?k=1"), false, payload,
                        sha, wav, QString()));
    QVERIFY(peer->waitForHeld("meta"));
    client.continueUpload("abc"); // still in flight: nothing happens
    QVERIFY(!client.hashFile(wav));
    QVERIFY(peer->release("meta"));
    QVERIFY(peer->pump([&] { return prepared.count() == 1; }, 10000));
    QCOMPARE(finished.count(), 0);
    QCOMPARE(peer->requests().size(), 1);
    // Prepared: still busy.
    QVERIFY(!client.send(record_upload_client::Status, "HTTP_UPLOAD", peer->url(), false, payload, sha, wav,
                         QString()));
    const QString link = prepared.first().at(0).toString();
    client.continueUpload(link);
    QVERIFY(peer->pump([&] { return finished.count() == 1; }, 10000));
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(finished.first().at(2).toJsonObject().value("status").toString(), "accepted");

    const QList<QJsonObject> requests = peer->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).value("endpoint").toString(), "postRecordMeta");
    QCOMPARE(requests.at(0).value("json").toObject(), payload); // exactly as given
    const QJsonObject upload = requests.at(1);
    QCOMPARE(upload.value("path").toString(), "/api/uploadRecord/" + link);
    QCOMPARE(upload.value("query").toString(), "k=1");
    QVERIFY(upload.value("content_type").toString().startsWith("multipart/form-data; boundary="));
    const QJsonArray parts = upload.value("parts").toArray();
    QCOMPARE(parts.size(), 1);
    const QJsonObject part = parts.first().toObject();
    QCOMPARE(part.value("headers").toObject().value("content-type").toString(), "audio/wav");
    QCOMPARE(part.value("headers").toObject().value("content-disposition").toString(),
             R"(form-data; name="file"; filename="record.wav")");
    QCOMPARE(part.value("size").toInt(), bytes.size());
    QCOMPARE(part.value("sha256").toString(),
             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));

    // A later send with the stored link uploads at once.
    QVERIFY(
        client.send(record_upload_client::Send, "HTTP_UPLOAD", peer->url(), false, payload, sha, wav, link));
    QVERIFY(peer->pump([&] { return finished.count() == 2; }, 10000));
    QCOMPARE(peer->endpoints(), (QStringList{"postRecordMeta", "uploadRecord", "uploadRecord"}));
}

void tst_delivery_client::linkRule_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("braced uuid") << "{33333333-3333-3333-3333-333333333333}" << true;
    QTest::newRow("dots inside") << "a.b_c-D9" << true;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("percent") << "a%2Fb" << false;
    QTest::newRow("space") << "a b" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_delivery_client::linkRule()
{
    QFETCH(QString, link);
    QFETCH(bool, accepted);
    QCOMPARE(record_upload_client::isValidLink(link), accepted);
    if (accepted)
        return;
    const QString wav = writeFile(dir.filePath("link.wav"), fileBytes(100));
    QVERIFY(peer->script("postRecordMeta",
                         answer(QJsonObject{{"error", false}, {"success", true}, {"link", link}})));
    record_upload_client client;
    QSignalSpy finished(&client, &record_upload_client::finished);
    QSignalSpy prepared(&client, &record_upload_client::uploadPrepared);
    QVERIFY(client.send(record_upload_client::Send, "HTTP_UPLOAD", peer->url(), false, payloadFor(100), sha,
                        wav, QString()));
    QVERIFY(peer->pump([&] { return prepared.count() == 1; }, 10000));
    QCOMPARE(prepared.first().at(0).toString(), link);
    // Reported from within the call.
    client.continueUpload(link);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first(),
             (QList<QVariant>{false, 200, QJsonObject(), "The server returned an invalid record link."}));
    QVERIFY(!client.isBusy());
    QTest::qWait(50);
    QCOMPARE(peer->requests().size(), 1);
}

void tst_delivery_client::uploadRefusesAChangedFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("size differs") << "size";
    QTest::newRow("size not a number") << "text";
    QTest::newRow("missing") << "missing";
    QTest::newRow("symbolic link") << "link";
    QTest::newRow("unreadable") << "unreadable";
}

void tst_delivery_client::uploadRefusesAChangedFile()
{
    QFETCH(QString, kind);
    const QString wav = writeFile(dir.filePath("changed_" + kind + ".wav"), fileBytes(1000));
    QJsonObject payload = payloadFor(1000);
    QString path = wav;
    if (kind == "size")
        payload = payloadFor(999);
    else if (kind == "text")
        payload.insert("record_options_json", QJsonObject{{"recordFileSize", "1000"}});
    else if (kind == "missing")
        path = dir.filePath("absent.wav");
    else if (kind == "link") {
        path = dir.filePath("alias.wav");
        QVERIFY(QFile::link(wav, path));
    } else if (kind == "unreadable") {
        QVERIFY(QFile::setPermissions(wav, QFileDevice::WriteOwner));
        QFile probe(wav);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("running with a user that reads any file");
    }
    record_upload_client client;
    QSignalSpy finished(&client, &record_upload_client::finished);
    // With a stored link the upload starts, and here ends, inside send.
    QVERIFY(
        client.send(record_upload_client::Send, "HTTP_UPLOAD", peer->url(), false, payload, sha, path, "L1"));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first(),
             (QList<QVariant>{false, 0, QJsonObject(),
                              "The recording is unavailable or its size no longer matches the "
                              "saved metadata."}));
    QVERIFY(!client.isBusy());
    QCOMPARE(peer->requests().size(), 0);
}

void tst_delivery_client::stopDuringRequestIsSilent()
{
    QVERIFY(peer->script("getRecordDeliveryStatus", QJsonObject{{"model", true}, {"hold", "status"}}));
    record_upload_client client;
    QSignalSpy finished(&client, &record_upload_client::finished);
    QVERIFY(client.send(record_upload_client::Status, "HTTP_UPLOAD", peer->url(), false, payloadFor(1), sha,
                        QString(), QString()));
    QVERIFY(peer->waitForHeld("status"));
    client.stop();
    QVERIFY(!client.isBusy());
    QVERIFY(peer->release("status"));
    QTest::qWait(200);
    QCOMPARE(finished.count(), 0);
    QVERIFY(run(client, record_upload_client::Status, "HTTP_UPLOAD", false, payloadFor(1)));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toBool(), true);
}

void tst_delivery_client::credentialsNeverReachTheErrorText()
{
    // Nothing listens on the discard port: the error string quotes the URL.
    record_upload_client client;
    QSignalSpy finished(&client, &record_upload_client::finished);
    QVERIFY(client.send(record_upload_client::Status, "HTTP_UPLOAD", "http://agent:s3cret@127.0.0.1:9/api/",
                        false, payloadFor(1), sha, QString(), QString()));
    QVERIFY(finished.wait(10000));
    const QString error = finished.first().at(3).toString();
    QVERIFY2(error.startsWith("Record delivery request failed (HTTP 0): "), qPrintable(error));
    QVERIFY2(!error.contains("s3cret") && !error.contains("agent"), qPrintable(error));
}

void tst_delivery_client::hashEqualsReference()
{
    // Three steps and a part: 3.5 MiB.
    const QString path = writeFile(dir.filePath("hash.wav"), fileBytes(3 * 1048576 + 524288));
    QProcess reference;
    reference.start("sha256sum", {path});
    QVERIFY(reference.waitForFinished(10000));
    const QString expected = QString::fromLatin1(reference.readAllStandardOutput().left(64));
    QCOMPARE(expected.size(), 64);

    record_upload_client client;
    QSignalSpy hashed(&client, &record_upload_client::fileHashed);
    QVERIFY(client.hashFile(path));
    QVERIFY(client.isBusy());
    QVERIFY(!client.send(record_upload_client::Status, "HTTP_UPLOAD", peer->url(), false, payloadFor(1), sha,
                         QString(), QString()));
    QCOMPARE(hashed.count(), 0); // never within the call
    QVERIFY(hashed.wait(10000));
    QCOMPARE(hashed.first(), (QList<QVariant>{expected, QString()}));
    QVERIFY(!client.isBusy());

    // A file of exactly one step.
    const QString one = writeFile(dir.filePath("one.wav"), fileBytes(1048576));
    QVERIFY(client.hashFile(one));
    QVERIFY(hashed.wait(10000));
    QCOMPARE(hashed.at(1).at(0).toString(),
             QString::fromLatin1(
                 QCryptographicHash::hash(fileBytes(1048576), QCryptographicHash::Sha256).toHex()));
}

void tst_delivery_client::hashRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("empty") << "empty";
    QTest::newRow("symbolic link") << "link";
    QTest::newRow("folder") << "folder";
    QTest::newRow("unreadable") << "unreadable";
    QTest::newRow("busy") << "busy";
}

void tst_delivery_client::hashRefusals()
{
    QFETCH(QString, kind);
    const QString file = writeFile(dir.filePath("refused_" + kind + ".wav"), fileBytes(10));
    QString path = file;
    record_upload_client client;
    if (kind == "missing")
        path = dir.filePath("absent.wav");
    else if (kind == "empty")
        path = writeFile(dir.filePath("empty.wav"), QByteArray());
    else if (kind == "link") {
        path = dir.filePath("alias_" + kind + ".wav");
        QVERIFY(QFile::link(file, path));
    } else if (kind == "folder")
        path = dir.path();
    else if (kind == "unreadable") {
        QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
        QFile probe(file);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("running with a user that reads any file");
    } else if (kind == "busy") {
        QVERIFY(client.hashFile(file));
    }
    QSignalSpy hashed(&client, &record_upload_client::fileHashed);
    QVERIFY(!client.hashFile(path));
    QCOMPARE(client.isBusy(), kind == "busy");
    QTest::qWait(20);
    QCOMPARE(hashed.count(), kind == "busy" ? 1 : 0);
}

void tst_delivery_client::fileAppendedBetweenStepsIsDetected()
{
    const QString path = writeFile(dir.filePath("growing.wav"), fileBytes(2 * 1048576));
    record_upload_client client;
    QSignalSpy hashed(&client, &record_upload_client::fileHashed);
    QVERIFY(client.hashFile(path));
    // One turn: the first step has read its megabyte.
    QCoreApplication::processEvents();
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    f.write("tail");
    f.close();
    QVERIFY(hashed.wait(10000));
    QCOMPARE(hashed.first(),
             (QList<QVariant>{QString(), "The recording changed while its hash was being calculated."}));
    QVERIFY(!client.isBusy());
}

void tst_delivery_client::stopDuringHashingIsSilent()
{
    const QString path = writeFile(dir.filePath("stopped.wav"), fileBytes(3 * 1048576));
    record_upload_client client;
    QSignalSpy hashed(&client, &record_upload_client::fileHashed);
    QVERIFY(client.hashFile(path));
    QCoreApplication::processEvents();
    client.stop();
    QVERIFY(!client.isBusy());
    // A new job right away: the old job's scheduled step must not run it.
    const QString small = writeFile(dir.filePath("small.wav"), fileBytes(5));
    QVERIFY(client.hashFile(small));
    QVERIFY(hashed.wait(5000));
    QTest::qWait(50);
    QCOMPARE(hashed.count(), 1);
    QCOMPARE(hashed.first().at(0).toString(),
             QString::fromLatin1(QCryptographicHash::hash(fileBytes(5), QCryptographicHash::Sha256).toHex()));
}

QTEST_GUILESS_MAIN(tst_delivery_client)
#include "tst_delivery_client.moc"
