#pragma once

#include <QList>
#include <QObject>

class QModbusDataUnit;
class QModbusReply;
class QModbusTcpClient;

namespace kvrd::engine::io::modbus {

// The client's write queue: one request on the wire at a time. A data unit that is
// already queued is not queued again; it is sent once, with the words it holds when
// its turn comes. Failed writes are logged and not repeated.
class query_write : public QObject
{
    Q_OBJECT

public:
    query_write(QModbusTcpClient* client, QObject* parent = nullptr);
    ~query_write() override;

    // The data units belong to their registers.
    void append(QModbusDataUnit* dataUnit);
    void _writeNextData();
    // Drops every queued write; a reply still on the way is ignored.
    void stop();

private:
    void finishWrite(QModbusReply* reply, int start);

    bool running = false;
    QList<QModbusDataUnit*> queue;
    // The request on the wire; an answer to any other (sent before a stop) is ignored.
    QModbusReply* inFlight = nullptr;
    QModbusTcpClient* client;
};

} // namespace kvrd::engine::io::modbus
