// The script HTTP server against raw clients on 127.0.0.1: route answers,
// exact paths, binding and rebinding, the panel summary, the body cap and
// many connections at once.

#include "storage_test_support.h"

#include <kvrd/engine/io/http/http_server.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <thread>

using kvrd::engine::io::http::http_server;

namespace {

struct reply
{
    int status = 0; // 0: no answer
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
    bool closed = false;
};

// Parses one answer out of data; false while it is incomplete.
bool parseReply(const QByteArray& data, reply& out)
{
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = data.left(end).split('\n');
    out.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            out.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
    const qint64 length = out.headers.value("content-length", "0").toLongLong();
    if (data.size() - end - 4 < length)
        return false;
    out.body = data.mid(end + 4, length);
    return true;
}

// Sends raw bytes to the server on 127.0.0.1 and waits (event loop running,
// at most timeoutMs) for one complete answer or the connection's end. The
// request may be sent in pieces.
reply exchange(quint16 port, const QList<QByteArray>& pieces, int timeoutMs = 5000)
{
    QTcpSocket socket;
    QByteArray received;
    reply out;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        received += socket.readAll();
        if (parseReply(received, out))
            loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        out.closed = true;
        loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        for (const QByteArray& piece : pieces) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
            socket.write(piece);
            socket.flush();
        }
    });
    socket.connectToHost(QHostAddress::LocalHost, port);
    deadline.start(timeoutMs);
    loop.exec();
    if (out.status == 0 && parseReply(received + socket.readAll(), out))
        return out;
    return out;
}

QByteArray request(const QByteArray& method, const QByteArray& path, const QByteArray& body = QByteArray())
{
    QByteArray text = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!body.isEmpty() || method == "POST")
        text +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return text + "Connection: close\r\n\r\n" + body;
}

reply send(quint16 port, const QByteArray& method, const QByteArray& path,
           const QByteArray& body = QByteArray())
{
    return exchange(port, {request(method, path, body)});
}

QByteArray indented(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace

class tst_script_http_server : public QObject
{
    Q_OBJECT

private slots:
    void routeAnswers_data();
    void routeAnswers();
    void pathsMatchExactly_data();
    void pathsMatchExactly();
    void invalidPortsChangeNothing_data();
    void invalidPortsChangeNothing();
    void heldPortKeepsTheCurrentBinding();
    void rebindingReplacesRoutesAndValues();
    void bindFromAnotherThreadIsPosted();
    void panelStatusBudget();
    void oversizeBodiesAreRefused_data();
    void oversizeBodiesAreRefused();
    void keptConnectionCountsEachRequestApart();
    void manyConnectionsAtOnce();
};

void tst_script_http_server::routeAnswers_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QJsonObject>("stored");
    const QJsonObject old{{"x", 1}};
    const QJsonObject posted{{"mode", "auto"}, {"n", QJsonArray{1, 2}}};
    QTest::newRow("GET a stored object")
        << QByteArray("GET") << QByteArray("/a") << QByteArray() << 200 << indented(old) << old;
    QTest::newRow("GET with nothing stored")
        << QByteArray("GET") << QByteArray("/b") << QByteArray() << 200 << indented({}) << old;
    QTest::newRow("POST an object") << QByteArray("POST") << QByteArray("/a")
                                    << QJsonDocument(posted).toJson() << 200 << QByteArray() << posted;
    QTest::newRow("POST empty") << QByteArray("POST") << QByteArray("/a") << QByteArray() << 200
                                << QByteArray() << QJsonObject();
    QTest::newRow("POST an array") << QByteArray("POST") << QByteArray("/a") << QByteArray("[1]") << 200
                                   << QByteArray() << old;
    QTest::newRow("POST a scalar") << QByteArray("POST") << QByteArray("/a") << QByteArray("5") << 200
                                   << QByteArray() << old;
    QTest::newRow("POST invalid JSON")
        << QByteArray("POST") << QByteArray("/a") << QByteArray("{\"x\":") << 200 << QByteArray() << old;
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray("/a") << QByteArray() << 400 << QByteArray()
                            << old;
    QTest::newRow("PUT an object") << QByteArray("PUT") << QByteArray("/a") << QByteArray("{}") << 400
                                   << QByteArray() << old;
    QTest::newRow("unbound path") << QByteArray("GET") << QByteArray("/c") << QByteArray() << 404
                                  << QByteArray() << old;
    QTest::newRow("POST to an unbound path")
        << QByteArray("POST") << QByteArray("/c") << QByteArray("{\"y\":2}") << 404 << QByteArray() << old;
    QTest::newRow("dot segments") << QByteArray("GET") << QByteArray("/../a") << QByteArray() << 404
                                  << QByteArray() << old;
    QTest::newRow("encoded dot segments")
        << QByteArray("GET") << QByteArray("/%2e%2e/a") << QByteArray() << 404 << QByteArray() << old;
    QTest::newRow("query string") << QByteArray("GET") << QByteArray("/a?x=1") << QByteArray() << 200
                                  << indented(old) << old;
}

void tst_script_http_server::routeAnswers()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QJsonObject, stored);
    http_server server;
    server.bindHTTPServer({"a", "b"}, 0);
    const quint16 port = quint16(server.panelStatus().value("port").toInt());
    QVERIFY(port != 0);
    server.setData("a", {{"x", 1}});

    const reply got = send(port, method, path, body);
    QCOMPARE(got.status, status);
    if (status != 404) {
        QCOMPARE(got.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(got.body, answer);
    }
    QCOMPARE(server.getData("a"), stored);
    QCOMPARE(server.getData("c"), QJsonObject());
}

void tst_script_http_server::pathsMatchExactly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("lookalike");
    QTest::newRow("dot") << "v.1" << QByteArray("/v.1") << QByteArray("/vx1");
    QTest::newRow("plus") << "a+" << QByteArray("/a+") << QByteArray("/aa");
    QTest::newRow("group") << "(x)" << QByteArray("/(x)") << QByteArray("/x");
    QTest::newRow("class") << "[z]" << QByteArray("/[z]") << QByteArray("/z");
    QTest::newRow("anchors") << "^$" << QByteArray("/%5E$") << QByteArray("/");
    QTest::newRow("placeholder") << "<arg>" << QByteArray("/%3Carg%3E") << QByteArray("/5");
    QTest::newRow("star") << ".*" << QByteArray("/.*") << QByteArray("/anything");
    QTest::newRow("empty name is the root") << "" << QByteArray("/") << QByteArray("//");
    QTest::newRow("trailing newline") << "a" << QByteArray("/a") << QByteArray("/a%0A");
}

void tst_script_http_server::pathsMatchExactly()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, lookalike);
    http_server server;
    server.bindHTTPServer({name}, 0);
    const quint16 port = quint16(server.panelStatus().value("port").toInt());
    QCOMPARE(server.panelStatus().value("routeCount").toInt(), 1);
    server.setData(name, {{"v", 7}});
    const reply hit = send(port, "GET", path);
    QCOMPARE(hit.status, 200);
    QCOMPARE(QJsonDocument::fromJson(hit.body).object(), QJsonObject({{"v", 7}}));
    QCOMPARE(send(port, "GET", lookalike).status, 404);
}

void tst_script_http_server::invalidPortsChangeNothing_data()
{
    QTest::addColumn<int>("port");
    QTest::newRow("70000") << 70000;
    QTest::newRow("-1") << -1;
}

void tst_script_http_server::invalidPortsChangeNothing()
{
    QFETCH(int, port);
    http_server server;
    storage_test::log_capture log;
    server.bindHTTPServer({"a"}, port);
    QCOMPARE(
        log.matching(QtDebugMsg, QString("^\\d\\d:\\d\\d:\\d\\d \\[http_server\\] Invalid listen port: %1$")
                                     .arg(QRegularExpression::escape(QString::number(port))))
            .size(),
        1);
    const QJsonObject status = server.panelStatus();
    QCOMPARE(status, QJsonObject({{"listening", false},
                                  {"port", 0},
                                  {"routeCount", 0},
                                  {"valueCount", 0},
                                  {"values", QJsonObject()},
                                  {"truncated", false}}));
}

void tst_script_http_server::heldPortKeepsTheCurrentBinding()
{
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::Any, 0));
    const int held = holder.serverPort();

    http_server server;
    server.bindHTTPServer({"a"}, 0);
    const quint16 port = quint16(server.panelStatus().value("port").toInt());
    server.setData("a", {{"kept", true}});

    storage_test::log_capture log;
    server.bindHTTPServer({"b"}, held);
    QCOMPARE(log.matching(QtDebugMsg, QString("\\[http_server\\] Could not listen on port %1: .+$").arg(held))
                 .size(),
             1);
    // Binding again to the port in use fails the same way.
    server.bindHTTPServer({"b"}, port);
    QCOMPARE(log.matching(QtDebugMsg, QString("\\[http_server\\] Could not listen on port %1: .+$").arg(port))
                 .size(),
             1);
    QCOMPARE(server.panelStatus().value("port").toInt(), int(port));
    QCOMPARE(server.panelStatus().value("routeCount").toInt(), 1);
    const reply got = send(port, "GET", "/a");
    QCOMPARE(got.status, 200);
    QCOMPARE(QJsonDocument::fromJson(got.body).object(), QJsonObject({{"kept", true}}));
}

void tst_script_http_server::rebindingReplacesRoutesAndValues()
{
    http_server server;
    storage_test::log_capture log;
    server.bindHTTPServer({"a", "b", "a", 5}, 0);
    const quint16 first = quint16(server.panelStatus().value("port").toInt());
    QCOMPARE(log.matching(QtDebugMsg, "\\[http_server\\] binding port \\[ 0 \\]$").size(), 1);
    QCOMPARE(log.matching(QtDebugMsg, "\\[http_server\\] binding endpoint \\[ a \\]$").size(), 2);
    QCOMPARE(log.matching(QtDebugMsg, "\\[http_server\\] binding endpoint \\[  \\]$").size(), 1);
    // "a" twice counts once; the number is the empty name, served at "/".
    QCOMPARE(server.panelStatus().value("routeCount").toInt(), 3);
    QCOMPARE(server.panelStatus().value("values").toObject().keys(), QStringList({"", "a", "b"}));
    server.setData("a", {{"x", 1}});
    server.setData("unbound", {{"y", 2}});
    QCOMPARE(server.getData("unbound"), QJsonObject({{"y", 2}}));

    server.bindHTTPServer({"a", "c"}, 0);
    const quint16 second = quint16(server.panelStatus().value("port").toInt());
    QVERIFY(second != first);
    QCOMPARE(server.getData("a"), QJsonObject());
    QCOMPARE(server.getData("unbound"), QJsonObject());
    QCOMPARE(send(second, "GET", "/a").body, indented({}));
    QCOMPARE(send(second, "GET", "/b").status, 404);
    QCOMPARE(send(first, "GET", "/a").status, 0); // the old listener is closed
}

void tst_script_http_server::bindFromAnotherThreadIsPosted()
{
    http_server server;
    std::thread other([&] { server.bindHTTPServer({"a"}, 0); });
    other.join();
    QCOMPARE(server.panelStatus().value("listening").toBool(), false);
    QTRY_VERIFY_WITH_TIMEOUT(server.panelStatus().value("listening").toBool(), 5000);
    const quint16 port = quint16(server.panelStatus().value("port").toInt());
    QCOMPARE(send(port, "GET", "/a").status, 200);
}

void tst_script_http_server::panelStatusBudget()
{
    http_server server;
    server.bindHTTPServer({"big", "small", "empty", "edge"}, 0);
    const QJsonObject big{{"blob", QString(20000, 'x')}};
    server.setData("big", big);
    server.setData("small", {{"v", 1}});
    // {"small":{"v":1}} is 17 bytes; "edge" takes exactly what is left.
    const qint64 used =
        QJsonDocument(QJsonObject{{"small", QJsonObject{{"v", 1}}}}).toJson(QJsonDocument::Compact).size() +
        QJsonDocument(QJsonObject{{"empty", QJsonObject()}}).toJson(QJsonDocument::Compact).size();
    const qint64 overhead =
        QJsonDocument(QJsonObject{{"edge", QJsonObject{{"s", ""}}}}).toJson(QJsonDocument::Compact).size();
    const QJsonObject edge{{"s", QString(http_server::panelBudget - used - overhead, 'e')}};
    server.setData("edge", edge);

    const QJsonObject status = server.panelStatus();
    QCOMPARE(status.value("listening").toBool(), true);
    QCOMPARE(status.value("routeCount").toInt(), 4);
    QCOMPARE(status.value("valueCount").toInt(), 3);
    QCOMPARE(status.value("truncated").toBool(), true);
    const QJsonObject values = status.value("values").toObject();
    QCOMPARE(values.keys(), QStringList({"edge", "empty", "small"}));
    QCOMPARE(values.value("edge").toObject(), edge);

    // One byte more and "edge" is left out too.
    server.setData("edge", {{"s", edge.value("s").toString() + 'e'}});
    QCOMPARE(server.panelStatus().value("values").toObject().keys(), QStringList({"empty", "small"}));
}

void tst_script_http_server::oversizeBodiesAreRefused_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("refused");
    const qint64 cap = http_server::maxBodyBytes;
    const QByteArray head = "POST /a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    const auto object = [](qint64 size) {
        QByteArray text = "{\"s\":\"";
        text += QByteArray(size - 8, 's');
        return text + "\"}";
    };
    QTest::newRow("Content-Length at the cap")
        << QList<QByteArray>{head + "Content-Length: " + QByteArray::number(cap) + "\r\n\r\n", object(cap)}
        << false;
    QTest::newRow("Content-Length over the cap, nothing sent")
        << QList<QByteArray>{head + "Content-Length: " + QByteArray::number(cap + 1) + "\r\n\r\n"} << true;
    QTest::newRow("Content-Length over the cap, body sent")
        << QList<QByteArray>{head + "Content-Length: " + QByteArray::number(cap + 1) + "\r\n\r\n",
                             object(cap + 1)}
        << true;
    const auto chunked = [&](qint64 total, qint64 piece) {
        QList<QByteArray> pieces{head + "Transfer-Encoding: chunked\r\n\r\n"};
        const QByteArray body = object(total);
        for (qint64 at = 0; at < body.size(); at += piece) {
            const QByteArray part = body.mid(at, piece);
            pieces.append(QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n");
        }
        pieces.append("0\r\n\r\n");
        return pieces;
    };
    QTest::newRow("small chunked body") << chunked(1000, 100) << false;
    QTest::newRow("chunked body over the cap") << chunked(cap + 128 * 1024, 64 * 1024) << true;
    QTest::newRow("endless head") << QList<QByteArray>{head + "X-Pad: " + QByteArray(200 * 1024, 'p')}
                                  << true;
}

void tst_script_http_server::oversizeBodiesAreRefused()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, refused);
    http_server server;
    server.bindHTTPServer({"a"}, 0);
    const quint16 port = quint16(server.panelStatus().value("port").toInt());
    server.setData("a", {{"old", true}});
    const reply got = exchange(port, pieces);
    if (refused) {
        QVERIFY2(got.status == 413 || got.closed, qPrintable(QString::number(got.status)));
        QCOMPARE(server.getData("a"), QJsonObject({{"old", true}}));
    } else {
        QCOMPARE(got.status, 200);
        QVERIFY(server.getData("a").value("s").toString().size() > 900);
    }
    // The server goes on serving.
    QCOMPARE(send(port, "GET", "/a").status, 200);
}

void tst_script_http_server::keptConnectionCountsEachRequestApart()
{
    http_server server;
    server.bindHTTPServer({"a"}, 0);
    const quint16 port = quint16(server.panelStatus().value("port").toInt());
    // Four bodies of 600 KiB, then a GET, on one connection: more than the cap
    // in all, each well under it.
    QList<QByteArray> pieces;
    for (int i = 0; i < 4; ++i) {
        const QByteArray body =
            "{\"i\":" + QByteArray::number(i) + ",\"s\":\"" + QByteArray(600 * 1024, 's') + "\"}";
        pieces.append("POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\n\r\n" + body);
    }
    pieces.append("GET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QTcpSocket socket;
    QByteArray received;
    connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(3000));
    for (const QByteArray& piece : pieces)
        socket.write(piece);
    QTRY_VERIFY_WITH_TIMEOUT(
        received.count("HTTP/1.1 200") == 5 || socket.state() != QAbstractSocket::ConnectedState, 10000);
    QVERIFY2(received.count("HTTP/1.1 200") == 5, received.left(300).constData());
    QCOMPARE(server.getData("a").value("i").toInt(), 3);
}

void tst_script_http_server::manyConnectionsAtOnce()
{
    http_server server;
    server.bindHTTPServer({"a"}, 0);
    const quint16 port = quint16(server.panelStatus().value("port").toInt());
    server.setData("a", {{"n", 1}});
    constexpr int count = 64;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    QList<QByteArray> received(count);
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = socket.get();
        connect(raw, &QTcpSocket::connected, this, [raw, i] {
            raw->write(i % 2 ? request("GET", "/a")
                             : request("POST", "/a", QByteArray("{\"n\":") + QByteArray::number(i) + "}"));
        });
        connect(raw, &QTcpSocket::readyRead, this, [raw, i, &received, &answered] {
            received[i] += raw->readAll();
            reply r;
            if (parseReply(received[i], r) && r.status == 200)
                ++answered, raw->disconnect();
        });
        raw->connectToHost(QHostAddress::LocalHost, port);
        sockets.push_back(std::move(socket));
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered, count, 10000);
    QVERIFY(server.getData("a").value("n").toInt() % 2 == 0);
}

QTEST_GUILESS_MAIN(tst_script_http_server)
#include "tst_script_http_server.moc"
