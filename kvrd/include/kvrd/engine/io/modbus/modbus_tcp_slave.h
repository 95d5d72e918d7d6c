#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

namespace kvrd::engine::io::modbus {

class guarded_modbus_server;
class register_item;

// Modbus TCP server of a point script: publishes named values as holding
// registers for outside Modbus clients and reads back what they write.
//
// A script configures it with one JSON object: the register part ("addressing",
// "registersArray" of "holdingRegisters" entries, "unit_id" or "serverAddress";
// see register_config_validation.h), "localAddress" ("127.0.0.1") and "localPort"
// (502). The whole object is checked first; a refused one is only logged and
// changes nothing. An accepted one resets every value to 0 and publishes one
// coil, one discrete input and one input register at 0, and a holding block
// spanning exactly the configured registers; requests outside it get Qt's
// exception answers, and requests to another unit id are not answered.
//
// Values: int16 and int32 read back unsigned (see register_item.h).
//
// Threads: the object and its Qt server live in the thread that created it;
// `setModbusConfig` and both `setData` called from another thread post themselves
// to that thread and return at once. One recursive mutex guards the register map,
// the configuration, both `setData`, `getData`, `panelStatus` and the server's
// own table reads and writes, so `getData` and `panelStatus` may run in any thread
// while clients are served. No call waits for the object's thread.
class KVRD_EXPORT modbus_tcp_slave : public QObject
{
    Q_OBJECT

public:
    explicit modbus_tcp_slave(QObject* parent = nullptr);
    ~modbus_tcp_slave() override;

    // "configured", "addressing", "unitId", "listening", "registerCount", "values"
    // (within 16382 bytes of compact JSON) and "truncated".
    QJsonObject panelStatus() const;

public slots:
    void setModbusConfig(const QJsonObject& modbusConfig);
    // The current value of the named register, as the server's table holds it; null when unknown.
    QJsonValue getData(const QString& regName);
    void setData(const QString& regName, const QJsonValue& data);
    // Writes every member of an object, name by name; unknown names are skipped.
    void setData(const QJsonValue& data);

private:
    void apply(const QJsonObject& configuration, int unit);

    mutable QRecursiveMutex mutex;
    guarded_modbus_server* modbusServer = nullptr;
    QMap<QString, register_item*> registerMap;
    QList<register_item*> items;
    QString appliedAddressing;
};

} // namespace kvrd::engine::io::modbus
