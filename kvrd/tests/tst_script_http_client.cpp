// The script HTTP client against peers on 127.0.0.1: bodies and content type,
// redirects left alone, and a silent server given up after the time-out.

#include "http_test_peer.h"

#include <kvrd/engine/io/http/http_client.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using kvrd::engine::io::http::http_client;

class tst_script_http_client : public QObject
{
    Q_OBJECT

private slots:
    void postsBodiesByKind_data();
    void postsBodiesByKind();
    void redirectsAreNotFollowed();
    void silentServerIsGivenUp();
};

void tst_script_http_client::postsBodiesByKind_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QByteArray>("body");
    const QJsonObject object{{"b", 1}, {"a", QJsonArray{true}}};
    const QJsonArray array{1, "x", QJsonObject{{"k", QJsonValue::Null}}};
    QTest::newRow("object") << QJsonValue(object) << QJsonDocument(object).toJson(QJsonDocument::Indented);
    QTest::newRow("array") << QJsonValue(array) << QJsonDocument(array).toJson(QJsonDocument::Indented);
    QTest::newRow("string") << QJsonValue("text") << QByteArray();
    QTest::newRow("number") << QJsonValue(5) << QByteArray();
    QTest::newRow("bool") << QJsonValue(true) << QByteArray();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QByteArray();
}

void tst_script_http_client::postsBodiesByKind()
{
    QFETCH(QJsonValue, value);
    QFETCH(QByteArray, body);
    kvrd_test::http_test_peer peer;
    peer.handler = [](const kvrd_test::http_request&) {
        return kvrd_test::http_response::json({{"ok", true}});
    };
    QVERIFY(peer.start());
    http_client client;
    client.sendPostRequest(peer.url("/events?x=1").toString(), value);
    QTRY_COMPARE_WITH_TIMEOUT(peer.log.size(), 1, 5000);
    const kvrd_test::http_request& got = peer.log.first();
    QCOMPARE(got.method, QByteArray("POST"));
    QCOMPARE(got.path, QByteArray("/events"));
    QCOMPARE(got.query, QByteArray("x=1"));
    QCOMPARE(got.header("content-type"), QByteArray("application/json"));
    QCOMPARE(got.body, body);
    QCOMPARE(got.header("content-length"), QByteArray::number(body.size()));
}

void tst_script_http_client::redirectsAreNotFollowed()
{
    kvrd_test::http_test_peer peer;
    peer.handler = [&peer](const kvrd_test::http_request& request) {
        kvrd_test::http_response out;
        if (request.path == "/first") {
            out.status = 307;
            out.headers.append({"Location", peer.url("/second").toEncoded()});
        }
        return out;
    };
    QVERIFY(peer.start());
    http_client client;
    client.sendPostRequest(peer.url("/first").toString(), QJsonObject{{"a", 1}});
    QTRY_COMPARE_WITH_TIMEOUT(peer.log.size(), 1, 5000);
    QTest::qWait(300);
    QCOMPARE(peer.log.size(), 1);
}

void tst_script_http_client::silentServerIsGivenUp()
{
    // Accepts and reads, never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QTcpSocket* accepted = nullptr;
    QByteArray received;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        accepted = silent.nextPendingConnection();
        connect(accepted, &QTcpSocket::readyRead, this, [&] { received += accepted->readAll(); });
    });
    http_client client;
    QElapsedTimer clock;
    clock.start();
    client.sendPostRequest(QString("http://127.0.0.1:%1/x").arg(silent.serverPort()), QJsonObject{{"a", 1}});
    QTRY_VERIFY_WITH_TIMEOUT(accepted, 5000);
    // Closed by the client's own transfer timeout; the wait only bounds a hang.
    QTRY_VERIFY_WITH_TIMEOUT(accepted->state() == QAbstractSocket::UnconnectedState, 60000);
    QVERIFY2(clock.elapsed() >= http_client::transferTimeoutMs - 500,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY(received.startsWith("POST /x HTTP/1.1"));
    // Bad URLs are dropped without a trace.
    client.sendPostRequest("not a url", QJsonObject{});
    client.sendPostRequest(QString(), QJsonValue(1));
    QTest::qWait(100);
}

QTEST_GUILESS_MAIN(tst_script_http_client)
#include "tst_script_http_client.moc"
