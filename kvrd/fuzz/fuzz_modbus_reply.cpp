// Answers one request of a point script's Modbus TCP client with the input,
// as the bytes a Modbus server sends back over TCP: Qt's client splits them
// into frames and matches them to the request, and the registers decode the
// values the way a real poll or write does.
//
// The first byte chooses the request: a poll of an int16 holding register, an
// int32 input register, a coil, a discrete input or a block of six holding
// registers (int16, float32, int32, bool members), or a write of a float32
// holding register or a coil. The rest is the reply; its first two bytes are
// XORed with the request's transaction identifier, so 00 00 answers the
// request and any other value names another transaction.
//
// Set-up: a peer on 127.0.0.1 bound once per process; each input gets a fresh
// client (a fresh connection and transaction count), so no bytes carry over
// from one input to the next. A sentinel register follows the request under
// test, a poll in the same cycle or a write queued behind it, and its request
// shows that the reply under test has ended: the client moves on only then.
//
// Bounds per input: the input's length (-max_len) bounds the reply; the
// client's time-out is 20 ms with no retries, and a reply still incomplete
// 40 ms after the request ends the connection. A reply that has not ended 2 s
// after it was sent, with the connection still up, would stall the client for
// good: the target aborts on it as a hang.

#include "fuzz_support.h"

#include <kvrd/engine/io/modbus/modbus_tcp_master.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using kvrd::engine::io::modbus::modbus_tcp_master;

constexpr int sentinelAddress = 900;
constexpr int unitId = 1;

struct request_kind
{
    const char* registers; // the register under test, as configuration JSON
    bool write;
};

// The register under test is "r"; "sentinel" is a holding register at 900.
const request_kind kinds[] = {
    {R"({"regName":"r","regAddress":10,"regMode":"holdingRegisters","polling":true})", false},
    {R"({"regName":"r","regAddress":20,"regMode":"inputRegisters","regType":"int32","polling":true})", false},
    {R"({"regName":"r","regAddress":30,"regMode":"coils","regType":"bool","polling":true})", false},
    {R"({"regName":"r","regAddress":40,"regMode":"discreteInputs","regType":"bool","polling":true})", false},
    {R"({"regName":"r","regAddress":50,"regMode":"holdingRegisters","multi":true,"polling":true,
         "registersArray":[{"regName":"a","regOffset":0},{"regName":"b","regOffset":1,"regType":"float32"},
                           {"regName":"c","regOffset":3,"regType":"int32"},
                           {"regName":"d","regOffset":5,"regType":"bool"}]})",
     false},
    {R"({"regName":"r","regAddress":60,"regMode":"holdingRegisters","regType":"float32"})", true},
    {R"({"regName":"r","regAddress":70,"regMode":"coils","regType":"bool"})", true},
};

// The peer's view of one input's exchange.
struct exchange_state
{
    QByteArray reply;
    bool answered = false; // the request under test got the reply
    bool moved_on = false; // a request came after it
    QElapsedTimer since_answer;
};

exchange_state current;

quint16 word(const QByteArray& bytes, qsizetype at)
{
    return quint16((quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1)));
}

// Reads whole MBAP frames and answers the request under test with the reply
// and a sentinel poll with one register.
void serve(QTcpSocket* socket)
{
    auto* held = new QByteArray();
    QObject::connect(socket, &QObject::destroyed, [held] { delete held; });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, held] {
        *held += socket->readAll();
        while (held->size() >= 8) {
            const qsizetype total = 6 + word(*held, 4);
            if (held->size() < total)
                return;
            const QByteArray frame = held->left(total);
            held->remove(0, total);
            const quint16 transaction = word(frame, 0);
            const bool sentinel = frame.size() >= 10 && word(frame, 8) == sentinelAddress;
            if (sentinel || current.answered) {
                current.moved_on = current.answered;
                if (sentinel && frame.at(7) == 3) {
                    QByteArray one = frame.left(2) + QByteArray::fromHex("00000005") + frame.mid(6, 2);
                    one += QByteArray::fromHex("02002a");
                    socket->write(one);
                }
                continue;
            }
            QByteArray reply = current.reply;
            if (reply.size() >= 2) {
                reply[0] = char(quint8(reply.at(0)) ^ (transaction >> 8));
                reply[1] = char(quint8(reply.at(1)) ^ (transaction & 0xFF));
            }
            socket->write(reply);
            current.answered = true;
            current.since_answer.start();
        }
    });
}

quint16 listen(QTcpServer& peer)
{
    if (!peer.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "fuzz_modbus_reply: the peer did not listen\n");
        std::abort();
    }
    QObject::connect(&peer, &QTcpServer::newConnection, &peer, [&peer] {
        while (QTcpSocket* socket = peer.nextPendingConnection())
            serve(socket);
    });
    return peer.serverPort();
}

QJsonObject configuration(const request_kind& kind, quint16 port)
{
    const QString sentinel = QStringLiteral(R"({"regName":"sentinel","regAddress":%1,)"
                                            R"("regMode":"holdingRegisters","polling":%2})")
                                 .arg(sentinelAddress)
                                 .arg(kind.write ? QStringLiteral("false") : QStringLiteral("true"));
    const QString text = QStringLiteral(R"({"host":"127.0.0.1","port":%1,"timeout":20,"retries":0,)"
                                        R"("pollPeriod":10,"unit_id":%2,"registers":[%3,%4]})")
                             .arg(port)
                             .arg(unitId)
                             .arg(QString::fromLatin1(kind.registers), sentinel);
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

void run(const request_kind& kind, quint16 port)
{
    modbus_tcp_master master;
    master.setModbusConfig(configuration(kind, port));
    QElapsedTimer clock;
    clock.start();
    while (!master.isConnected() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (!master.isConnected()) {
        std::fprintf(stderr, "fuzz_modbus_reply: the client did not connect\n");
        std::abort();
    }
    if (kind.write) {
        master.setData(QStringLiteral("r"), QJsonValue(1.5));
        master.setData(QStringLiteral("sentinel"), QJsonValue(7));
    }
    while (!current.moved_on && master.isConnected() && clock.elapsed() < 4000 &&
           (!current.answered || current.since_answer.elapsed() < 2000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (current.answered && !current.moved_on && master.isConnected()) {
        std::fprintf(stderr, "fuzz_modbus_reply: the client never finished the reply\n");
        std::abort();
    }
    // The values as a script and the panel read them.
    master.getData(QStringLiteral("r"));
    QJsonDocument(master.panelStatus()).toJson(QJsonDocument::Compact);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Sockets and replies are freed in later turns of the event loop, so
    // libFuzzer's leak check per input would scan after every input.
    // The client logs every configuration and failed reply.
    return kvrd_fuzz::noLeakCheck(argc, argv, kvrd_fuzz::quiet);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvrd_fuzz::application("fuzz_modbus_reply");
    static QTcpServer peer;
    static const quint16 port = listen(peer);

    if (size == 0)
        return 0;
    current = exchange_state();
    current.reply = QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    run(kinds[data[0] % std::size(kinds)], port);
    kvrd_fuzz::settle();
    return 0;
}
