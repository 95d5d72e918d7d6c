// Sends the input as the bytes of one connection to a point script's HTTP
// server, the way a peer on the network does: the server is bound once per
// process on a port the system chooses, with the routes "/a" and "/value",
// and each input goes over a fresh connection to 127.0.0.1: the size guard
// watches the bytes, the server parses them and answers what it can, and the
// connection is dropped once nothing more happens.
//
// Bounds per input: the input's length (-max_len) bounds the bytes sent, and
// with them the heads and bodies the server holds (the guard refuses more
// than its cap); each input's exchange ends after eight turns of the event
// loop without news, when the connection closes, or after 2 s. A value stored by a POST replaces the
// route's previous one, so the stored values stay within one input's size.
//
// libFuzzer's leak check per input is off (LLVMFuzzerInitialize): the server
// frees each connection's objects in a later turn of the event loop, so every
// input would look like a leak and cost a full scan; -rss_limit_mb still
// catches memory that grows with the inputs.

#include "fuzz_support.h"
#include "kvrd/engine/io/http/http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpSocket>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Sends the bytes over a new connection and returns what the server answered
// once it has done all it does with them. Server and client share this
// thread, and bytes over the loopback are in the peer's buffer once written,
// so the exchange is over after some turns of the event loop with nothing new
// (a request still waiting for its body stays waiting).
QByteArray exchange(quint16 port, const char* data, qint64 size)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!client.waitForConnected(2000)) {
        std::fprintf(stderr, "fuzz_http_request: no connection to the server\n");
        std::abort();
    }
    client.write(data, size);
    client.flush();

    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    int quiet = 0;
    while (quiet < 8 && client.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 2000) {
        QCoreApplication::processEvents();
        const QByteArray fresh = client.readAll();
        received += fresh;
        quiet = fresh.isEmpty() ? quiet + 1 : 0;
    }
    received += client.readAll();
    client.abort();
    // Lets the server see the end of the connection and free its socket.
    kvrd_fuzz::settle();
    return received;
}

quint16 boundPort(kvrd::engine::io::http::http_server& server)
{
    server.bindHTTPServer(QJsonArray{QStringLiteral("a"), QStringLiteral("value")}, 0);
    const int port = server.panelStatus().value(QLatin1String("port")).toInt();
    if (port <= 0) {
        std::fprintf(stderr, "fuzz_http_request: the server did not bind\n");
        std::abort();
    }
    // The target is only worth its runs when the requests reach the routes.
    const QByteArray probe = QByteArrayLiteral("GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    if (!exchange(quint16(port), probe.constData(), probe.size()).startsWith("HTTP/1.1 200")) {
        std::fprintf(stderr, "fuzz_http_request: the server does not answer a plain GET\n");
        std::abort();
    }
    return quint16(port);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return kvrd_fuzz::noLeakCheck(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvrd_fuzz::application("fuzz_http_request");
    static kvrd::engine::io::http::http_server server;
    static const quint16 port = boundPort(server);

    exchange(port, reinterpret_cast<const char*>(data), qint64(size));
    return 0;
}
