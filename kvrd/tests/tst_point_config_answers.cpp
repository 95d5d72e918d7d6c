// The point configuration client's handling of bad and oversized answers of
// the publication service (scripted on 127.0.0.1).
#include "point_config_service_fixture.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace point_config_test;
using kvrd_test::http_request;
using kvrd_test::http_response;
using storage_test::log_capture;

// QObject has to stay the first base class, as moc requires. The fixture supplies the service, the
// client and the log used below.
class tst_point_config_answers : public QObject, private publication_service_fixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void invalidAnswers_data();
    void invalidAnswers();
    void sizeBounds_data();
    void sizeBounds();
};

// Runs before each data row, so every row gets a newly started service; a failure here skips the
// row's test body.
void tst_point_config_answers::init()
{
    QVERIFY(startService());
}

void tst_point_config_answers::cleanup()
{
    stopService();
}

// The body column is a small command: "-name" removes a member of the good answer, "name=value"
// sets one to a JSON value, "!text" replaces the whole body, and the words unpadded, linefeed and
// url rewrite the Base64 text.
void tst_point_config_answers::invalidAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    const QString metadata = QStringLiteral("The server returned invalid publication metadata.");
    // Bodies are built in the test from the answer with one member changed.
    QTest::newRow("error missing") << QByteArray("-error") << metadata;
    QTest::newRow("error null") << QByteArray("error=null") << metadata;
    QTest::newRow("error true") << QByteArray("error=true") << metadata;
    QTest::newRow("error a string") << QByteArray("error=\"false\"") << metadata;
    QTest::newRow("success missing") << QByteArray("-success") << metadata;
    QTest::newRow("success a number") << QByteArray("success=1") << metadata;
    QTest::newRow("revision a number") << QByteArray("revision=1") << metadata;
    QTest::newRow("another point") << QByteArray("point_uuid=\"{00000000-0000-0000-0000-000000000001}\"")
                                   << metadata;
    QTest::newRow("not JSON") << QByteArray("!{") << metadata;
    QTest::newRow("an array") << QByteArray("![]") << metadata;
    QTest::newRow("Base64 without padding") << QByteArray("unpadded") << "Publication encoding is invalid.";
    QTest::newRow("Base64 with a line feed") << QByteArray("linefeed") << "Publication encoding is invalid.";
    QTest::newRow("Base64 URL alphabet") << QByteArray("url") << "Publication encoding is invalid.";
    QTest::newRow("Base64 missing") << QByteArray("-publication_utf8_base64")
                                    << "Publication identity, size or checksum is invalid.";
    QTest::newRow("digest of other bytes") << QByteArray("digest=\"" + QByteArray(64, 'a') + "\"")
                                           << "Publication identity, size or checksum is invalid.";
    // Only the answer's state is changed; the encoded document keeps its own, so the mismatch
    // shows up once the document has been decoded.
    QTest::newRow("state differs from the document")
        << QByteArray("state=\"INCOMPLETE\"") << "Publication JSON or format is invalid.";
}

void tst_point_config_answers::invalidAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    publication p(projectId, pointId);
    // A publication whose Base64 needs padding and holds "+" and "/", which
    // the URL alphabet writes otherwise.
    QString varied;
    for (char16_t c = 0x100; c < 0x200; ++c)
        varied.append(QChar(c));
    p.files = QJsonArray{publication::file("scripts", "main.js", varied),
                         publication::file("daemonConfigs", "run.json", "{}")};
    // Base64 ends in "=" only when the byte count is no multiple of 3. Each further "x" adds one
    // byte: 300 bytes would need no padding, 301 end in "==". The first pass also adds the key
    // itself, so a second one may be needed.
    while (p.bytes().size() % 3 == 0)
        p.projectOptions.insert("pad", p.projectOptions.value("pad").toString() + "x");
    QJsonObject answer = p.answer("1");
    QByteArray bytes;
    const QString encoded = answer.value("publication_utf8_base64").toString();
    // Only this branch fills bytes; the others edit answer, which is turned into the body
    // afterwards.
    if (body.startsWith('!')) {
        bytes = body.mid(1);
    } else if (body.startsWith('-')) {
        answer.remove(QString::fromLatin1(body.mid(1)));
    } else if (body == "unpadded") {
        QString text = encoded;
        while (text.endsWith('='))
            text.chop(1);
        // Confirms that padding was really removed; otherwise the row would send a valid answer.
        QVERIFY(text.size() % 4 != 0);
        answer.insert("publication_utf8_base64", text);
    } else if (body == "linefeed") {
        // The break falls between two groups of four characters. A decoder that skips foreign
        // characters would still get the right bytes, so only a strict one reports the error.
        answer.insert("publication_utf8_base64", encoded.left(8) + "\n" + encoded.mid(8));
    } else if (body == "url") {
        const QString url = QString::fromLatin1(p.bytes().toBase64(QByteArray::Base64UrlEncoding));
        // Text without "+" or "/" is the same in both alphabets, and the row would then test
        // nothing.
        QVERIFY(url != encoded);
        answer.insert("publication_utf8_base64", url);
    } else {
        // Splits at the first "=", so "revision=1" sets revision to the number 1. The value is
        // parsed inside brackets because a QJsonDocument holds an object or an array, not a bare
        // value.
        const qsizetype equals = body.indexOf('=');
        answer.insert(QString::fromLatin1(body.left(equals)),
                      QJsonDocument::fromJson("[" + body.mid(equals + 1) + "]").array().first());
    }
    if (bytes.isEmpty())
        bytes = QJsonDocument(answer).toJson();
    http_response response;
    response.body = bytes;
    script({response});
    // Pings are answered here with 200 and don't reach the scripted handler. The capture copies
    // the old handler before the assignment replaces it; a reference would make the lambda call
    // itself.
    peer->handler = [this, inner = peer->handler](const http_request& request) {
        return request.path.endsWith("/ping") ? status(200) : inner(request);
    };
    auto c = client();
    QSignalSpy prepared(c.get(), &point_config_client::publicationPrepared);
    c->start(api());
    QTRY_COMPARE_WITH_TIMEOUT(c->panelStatus().value("state").toString(), QString("retrying"), 10000);
    QCOMPARE(c->panelStatus().value("lastError").toString(), error);
    QCOMPARE(log->matching(QtInfoMsg,
                           configLine("Configuration request deferred: " + error + "; retry in 1000 ms."))
                 .size(),
             1);
    // A refused answer must leave no trace: no signal, and no entry in the revisions directory,
    // hidden ones included. A directory that was never created also lists as empty.
    QCOMPARE(prepared.size(), 0);
    QCOMPARE(QDir(dir->path() + "/work/config/revisions")
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void tst_point_config_answers::sizeBounds_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("error"); // empty: prepared
    // The client aborts a reply that grows too large, so the expected text has both the HTTP
    // status 200 already received and Qt's cancel code.
    const int canceled = int(QNetworkReply::OperationCanceledError);
    QTest::newRow("body at its bound") << "body at"
                                       << "";
    QTest::newRow("body over its bound")
        << "body over" << QString("HTTP 200, network error %1, response too large").arg(canceled);
    // Text of exactly the allowed length passes the size check and fails at the next one, because
    // it doesn't encode the publication. The differing messages show which check refused it.
    QTest::newRow("Base64 at its bound") << "base64 at"
                                         << "Publication identity, size or checksum is invalid.";
    QTest::newRow("Base64 over its bound") << "base64 over"
                                           << "Publication encoding exceeds the size limit.";
}

void tst_point_config_answers::sizeBounds()
{
    QFETCH(QString, variant);
    QFETCH(QString, error);
    const publication p(projectId, pointId);
    QJsonObject answer = p.answer("1");
    if (variant.startsWith("base64")) {
        // Four more characters are one whole Base64 group, so the longer text is still well formed
        // and only its size can be refused.
        const qint64 size = point_config_client::maxBase64Bytes + (variant.endsWith("over") ? 4 : 0);
        answer.insert("publication_utf8_base64", QString(size, 'A'));
    }
    http_response response;
    response.body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    if (variant.startsWith("body")) {
        // JSON allows trailing white space: the answer padded to the bound.
        const qint64 size = point_config_client::maxAnswerBytes + (variant.endsWith("over") ? 1 : 0);
        // The padding brings the body to exactly the bound, or one byte past it, without changing
        // what the JSON says.
        response.body.append(QByteArray(size - response.body.size(), ' '));
    }
    script({response});
    peer->handler = [this, inner = peer->handler](const http_request& request) {
        return request.path.endsWith("/ping") ? status(200) : inner(request);
    };
    auto c = client();
    QSignalSpy prepared(c.get(), &point_config_client::publicationPrepared);
    c->start(api());
    if (error.isEmpty()) {
        // wait() notices only signals emitted while it runs, so the publication must be prepared
        // after start() has returned.
        QVERIFY(prepared.wait(20000));
        // The accepted case ends here; the checks below are for refused answers.
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(c->panelStatus().value("state").toString(), QString("retrying"), 20000);
    QCOMPARE(c->panelStatus().value("lastError").toString(), error);
    QCOMPARE(prepared.size(), 0);
}

QTEST_MAIN(tst_point_config_answers)
#include "tst_point_config_answers.moc"
