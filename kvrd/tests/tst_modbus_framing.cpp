// The Modbus TCP client against a server that breaks the framing of a reply:
// a peer in this process answers the first request with scripted bytes and
// every later one properly.
#include <kvrd/engine/io/modbus/modbus_tcp_master.h>

#include "storage_test_support.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using kvrd::engine::io::modbus::modbus_tcp_master;

namespace {

quint16 word(const QByteArray& bytes, qsizetype at)
{
    return quint16((quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1)));
}

// A Modbus TCP server on 127.0.0.1 whose first answer is `first` (its first
// two bytes replaced by the request's transaction identifier); later reads
// get the value 1 in every register and bit, later writes their echo.
class raw_peer : public QObject
{
public:
    explicit raw_peer(const QByteArray& first) : first(first)
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }

    quint16 port() const { return server.serverPort(); }
    int connections = 0;
    // Requests as (connection, function code).
    QList<QPair<int, int>> requests;

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& held = buffers[socket];
        held += socket->readAll();
        while (held.size() >= 8 && held.size() >= 6 + word(held, 4)) {
            const QByteArray frame = held.left(6 + word(held, 4));
            held.remove(0, frame.size());
            const int function = quint8(frame.at(7));
            requests.append({connections, function});
            if (requests.size() == 1) {
                QByteArray answer = first;
                answer.replace(0, 2, frame.left(2));
                socket->write(answer);
                continue;
            }
            QByteArray pdu;
            if (function == 1 || function == 2) {
                pdu = QByteArray::fromHex("0101");
            } else if (function == 3 || function == 4) {
                const int count = word(frame, 10);
                pdu = QByteArray(1, char(count * 2));
                for (int i = 0; i < count; ++i)
                    pdu += QByteArray::fromHex("0001");
            } else {
                pdu = frame.mid(8, 4); // address and count or value
            }
            pdu.prepend(char(function));
            QByteArray answer = frame.left(4);
            answer += char((pdu.size() + 1) >> 8);
            answer += char((pdu.size() + 1) & 0xFF);
            answer += frame.at(6);
            socket->write(answer + pdu);
        }
    }

    QTcpServer server;
    QByteArray first;
    QHash<QTcpSocket*, QByteArray> buffers;
};

QJsonObject configuration(quint16 port, const char* registers)
{
    const QString text = QStringLiteral(R"({"port":%1,"timeout":100,"retries":0,"pollPeriod":50,)"
                                        R"("unit_id":1,"registers":[%2]})")
                             .arg(port)
                             .arg(QString::fromLatin1(registers));
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

class tst_modbus_framing : public QObject
{
    Q_OBJECT

private slots:
    void shortFrameEndsTheConnection_data();
    void shortFrameEndsTheConnection();
};

void tst_modbus_framing::shortFrameEndsTheConnection_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("line");

    // A header announcing 76 more bytes, then 4 of them, to a coil poll (the
    // fuzzer's input): Qt's client stops the request's time-out on the header
    // and would wait for the rest for as long as the connection lasts.
    QTest::newRow("poll, length beyond the bytes sent")
        << QByteArray::fromHex("0000 0000 004d 01 03 02 0101") << false
        << "\\[modbus_tcp_master\\]\\[register_base\\] No complete reply within 200 ms; unit_id: 1; "
           "regAddress: 30; the connection is closed\\.$";
    QTest::newRow("poll, header only") << QByteArray::fromHex("0000 0000 0004 01") << false
                                       << "\\[register_base\\] No complete reply within 200 ms";
    QTest::newRow("write, length beyond the bytes sent")
        << QByteArray::fromHex("0000 0000 0006 01 05 00") << true
        << "\\[modbus_tcp_master\\]\\[query_write\\] No complete reply within 200 ms; unit_id: 1; "
           "regAddress: 70; the connection is closed\\.$";
}

void tst_modbus_framing::shortFrameEndsTheConnection()
{
    QFETCH(QByteArray, first);
    QFETCH(bool, write);
    QFETCH(QString, line);
    storage_test::log_capture capture;
    raw_peer peer(first);
    modbus_tcp_master master;
    if (write) {
        master.setModbusConfig(configuration(
            peer.port(), R"({"regName":"c","regAddress":70,"regMode":"coils","regType":"bool"})"));
        QTRY_VERIFY_WITH_TIMEOUT(master.isConnected(), 2000);
        master.setData(QStringLiteral("c"), true);
    } else {
        master.setModbusConfig(configuration(
            peer.port(),
            R"({"regName":"c","regAddress":30,"regMode":"coils","regType":"bool","polling":true})"));
    }

    // The stalled reply ends the connection; the reconnect timer connects
    // again within its period and nothing of the broken frame carries over.
    QTRY_COMPARE_WITH_TIMEOUT(capture.matching(QtDebugMsg, line).size(), 1, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(peer.connections, 2, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(master.isConnected(), 2000);
    if (write) {
        // The write queue is free again: a new write reaches the server.
        master.setData(QStringLiteral("c"), true);
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 2, 2000);
        QCOMPARE(peer.requests.last(), (QPair<int, int>(2, 5)));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(master.getData(QStringLiteral("c")), QJsonValue(true), 2000);
    }
    QCOMPARE(capture.matching(QtDebugMsg, QStringLiteral("No complete reply")).size(), 1);
}

QTEST_GUILESS_MAIN(tst_modbus_framing)

#include "tst_modbus_framing.moc"
