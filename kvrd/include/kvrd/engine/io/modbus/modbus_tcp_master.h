#pragma once

#include <kvrd/kvrd_global.h>

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QObject>
#include <QString>

class QModbusDataUnit;
class QModbusTcpClient;
class QTimer;

namespace kvrd::engine::io::modbus {

class query_read;
class query_write;
class register_base;

// Modbus TCP client of a point script: reads and writes named registers of one
// server.
//
// A script configures it with one JSON object: the register part ("addressing",
// "registers", "unit_id" or "deviceAddress"; see register_config_validation.h)
// and "host" ("127.0.0.1"), "port" (502), "timeout" (1000 ms), "retries" (3) and
// "pollPeriod" (1000 ms). The whole object is checked first; a refused one is only
// logged and changes nothing. An accepted one replaces every register (values
// restart at 0), connects at once and then retries every 2000 ms while unconnected.
// A "pollPeriod" below 10 ms is applied as 10 ms.
//
// While connected, every poll period one cycle reads the registers marked
// "polling", one request at a time, and a tick that falls inside a running cycle
// is skipped. Script writes go through a queue, one request at a time; writes to
// one register that wait for their turn collapse into one request carrying the
// value stored last. Writes made while unconnected are stored but not sent.
//
// Values: int16 reads unsigned (0..65535), int32 signed (see register_item.h).
//
// Threads: the object, its Qt client, timers and registers live in the thread that
// created it. `setModbusConfig` and `setData` called from another thread post
// themselves to that thread and return at once. `getData` may run in any thread:
// it takes this object's mutex, then the register's (never the reverse).
// `panelStatus` belongs to the object's thread.
class KVRD_EXPORT modbus_tcp_master : public QObject
{
    Q_OBJECT

public:
    explicit modbus_tcp_master(QObject* parent = nullptr);
    ~modbus_tcp_master() override;

    // "configured", "addressing", "unitId", "connected", "registerCount", "values"
    // (register name to value within 16382 bytes of compact JSON) and "truncated".
    QJsonObject panelStatus() const;

signals:
    void writeDataSignal(QModbusDataUnit* dataUnit);

public slots:
    void setModbusConfig(const QJsonObject& modbusConfig);
    // The current value of the named register; null when unknown.
    QJsonValue getData(const QString& regName);
    // Stores the value into the register and queues the register's write.
    void setData(const QString& regName, const QJsonValue& data);
    bool isConnected();

private slots:
    void _writeData(QModbusDataUnit* dataUnit);

private:
    void _startPolling();
    void _stopPolling();
    void onStateChanged(int state);
    void rebuildRegisters(const QJsonObject& configuration);

    QModbusTcpClient* modbusClient = nullptr;
    QTimer* pollTimer = nullptr;
    QTimer* reconnectTimer = nullptr;
    query_read* pollCycle = nullptr;
    query_write* writeQueue = nullptr;
    QHash<QString, register_base*> registerTable;
    mutable QMutex mutex;
    int unitId = 255;
    int pollPeriod = 1000;
    QString appliedAddressing;
};

} // namespace kvrd::engine::io::modbus
