// Plays the debug service to one of the remote debug console's clients over a
// real WebSocket, with the input as the service's messages: past the envelope
// (fuzz_debug_frame covers it) into each client's dispatch by message kind,
// with the state the earlier messages built (welcome, acknowledgements,
// restart grants and errors for the producer; welcome, console list pages,
// deletion answers, snapshot and live pages for the viewer).
//
// The first byte chooses the client and what it is asked to do. Bit 0: the
// producer (0) or the viewer (1). Producer: three lines are offered at the
// start; bit 1 asks for a restart grant at once, bit 2 finishes once
// welcomed. Viewer: bit 1 turns list polling on, bit 2 watches console
// "session-1" of epoch "epoch-1" from sequence 0, bit 3 deletes console
// "session-2" once welcomed. The rest is split at NUL bytes into turns and
// each turn at 0x1E bytes into text messages; the service sends the next
// turn each time the client sends a message (its hello, an append, a list or
// subscribe request, ...), as a service answers requests and then streams
// pages. Each input gets a fresh client, so request numbers and sequences
// start alike every time.
//
// Set-up once per process: a WebSocket server on 127.0.0.1 and the clients'
// timers scaled to 1/500 (the 15 s registration deadline becomes 30 ms, the
// keep-alive 20 ms, the first reconnect 2 ms).
//
// Bounds per input: the input's length (-max_len) bounds the messages and
// their number; an input ends once the exchange has been still for 20 ms
// (60 ms while turns are left and a connection is open), when the client has
// ended, and after 1 s at the latest.

#include "fuzz_support.h"
#include "kvrd/data/sync/debug_producer_client.h"
#include "kvrd/data/sync/debug_viewer_client.h"
#include "sync_time_scale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkProxy>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using kvrd::data::sync::debug_producer_client;
using kvrd::data::sync::debug_viewer_client;

const QUuid project = QUuid::fromString(QStringLiteral("{3f2d1c0b-9a8e-4d7c-b6a5-f4e3d2c1b0a9}"));
const QUuid point = QUuid::fromString(QStringLiteral("{a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d}"));

// The service's side of one input.
struct script_state
{
    QList<QByteArray> turns;
    qsizetype next = 0;
    QElapsedTimer sinceLast; // since anything happened on the service's side
    int open = 0;            // connections the service holds
    int opened = 0;          // connections made during the input
    bool ended = false;      // the client has finished or given up for good
    bool trace = false;
};

script_state script;
int inputNumber = 0;

void answer(QWebSocket* socket)
{
    if (script.next >= script.turns.size())
        return;
    for (const QByteArray& message : script.turns.at(script.next++).split('\x1e'))
        socket->sendTextMessage(QString::fromUtf8(message));
}

struct service
{
    QWebSocketServer server{QStringLiteral("fuzz"), QWebSocketServer::NonSecureMode};
    QString url;

    service()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        kvrd::data::sync::sync_time_scale::factor = 0.002;
        if (!server.listen(QHostAddress::LocalHost)) {
            std::fprintf(stderr, "fuzz_debug_dispatch: the WebSocket server did not listen\n");
            std::abort();
        }
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            while (QWebSocket* socket = server.nextPendingConnection()) {
                ++script.open;
                ++script.opened;
                script.sinceLast.start();
                // A connection of an earlier input that closes late is not counted.
                QObject::connect(socket, &QWebSocket::disconnected, socket, [socket, input = inputNumber] {
                    if (input == inputNumber) {
                        --script.open;
                        script.sinceLast.start();
                    }
                    socket->deleteLater();
                });
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                 [socket, input = inputNumber](const QString& text) {
                                     if (input != inputNumber)
                                         return;
                                     script.sinceLast.start();
                                     if (script.trace)
                                         std::fprintf(stderr, "client: %s\n", qPrintable(text));
                                     answer(socket);
                                 });
            }
        });
        url = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    }
};

// Over when the client has ended, or once it has connected and nothing has
// happened for 20 ms with every turn sent or no connection open (the first
// reconnects come within 2 to 8 ms), for 60 ms otherwise (a client waiting on
// a timer); without a connection after 200 ms, and after 1 s in any case.
bool over(const QElapsedTimer& clock)
{
    const bool idle = script.next >= script.turns.size() || script.open == 0;
    if (script.ended || clock.elapsed() > 1000 || (script.opened == 0 && clock.elapsed() > 200))
        return true;
    return script.opened > 0 && script.sinceLast.elapsed() > (idle ? 20 : 60);
}

void runProducer(const service& s, quint8 options)
{
    auto client = std::make_unique<debug_producer_client>();
    client->enqueue(QJsonArray{
        QJsonObject{
            {"text", "one"}, {"severity", "info"}, {"category", "kvr"}, {"timestamp", 1700000000000.0}},
        QJsonObject{
            {"text", "two"}, {"severity", "warning"}, {"category", "kvr"}, {"timestamp", 1700000000001.0}},
        QJsonObject{
            {"text", "three"}, {"severity", "debug"}, {"category", "js"}, {"timestamp", 1700000000002.0}}});
    if (script.trace)
        QObject::connect(client.get(), &debug_producer_client::diagnostic, [](const QString& text) {
            std::fprintf(stderr, "diagnostic: %s\n", qPrintable(text));
        });
    QObject::connect(client.get(), &debug_producer_client::finished, [] { script.ended = true; });
    client->start(s.url, project, point, QJsonObject());
    if (options & 2)
        client->prepareRestart();
    if (options & 4) {
        debug_producer_client* producer = client.get();
        QObject::connect(producer, &debug_producer_client::diagnostic, producer,
                         [producer](const QString& text) {
                             if (text.contains(QLatin1String("connection to sync is established")))
                                 producer->finish();
                         });
    }
    QElapsedTimer clock;
    clock.start();
    while (!over(clock))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    client->stop();
}

void runViewer(const service& s, quint8 options)
{
    auto client = std::make_unique<debug_viewer_client>();
    debug_viewer_client* viewer = client.get();
    if (options & 2)
        client->setListPollingEnabled(true);
    if (options & 4)
        client->watchSession(QStringLiteral("epoch-1"), QStringLiteral("session-1"), 0);
    if (options & 8) {
        QObject::connect(viewer, &debug_viewer_client::ready, viewer, [viewer](const QString& epoch) {
            viewer->deleteSession(epoch, QStringLiteral("session-2"));
        });
    }
    if (script.trace)
        QObject::connect(viewer, &debug_viewer_client::diagnostic, [](const QString& text) {
            std::fprintf(stderr, "diagnostic: %s\n", qPrintable(text));
        });
    QObject::connect(viewer, &debug_viewer_client::debugUnavailable, [] { script.ended = true; });
    client->start(s.url, project);
    QElapsedTimer clock;
    clock.start();
    while (!over(clock))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    client->stop();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Sockets are freed in later turns of the event loop, so libFuzzer's leak
    // check per input would scan after every input.
    // FUZZ_DEBUG_TRACE=1 prints what the clients send, for making seeds.
    script.trace = qEnvironmentVariableIntValue("FUZZ_DEBUG_TRACE") == 1;
    return kvrd_fuzz::noLeakCheck(argc, argv, script.trace ? nullptr : kvrd_fuzz::quiet);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvrd_fuzz::application("fuzz_debug_dispatch");
    static service s;

    if (size == 0)
        return 0;
    ++inputNumber;
    script = script_state{{}, 0, {}, 0, 0, false, script.trace};
    script.sinceLast.start();
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    script.turns = rest.split('\0');
    if (data[0] & 1)
        runViewer(s, data[0]);
    else
        runProducer(s, data[0]);
    kvrd_fuzz::settle();
    return 0;
}
