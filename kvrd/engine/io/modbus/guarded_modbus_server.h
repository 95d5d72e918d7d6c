#pragma once

#include <QModbusTcpServer>
#include <QRecursiveMutex>

#include "modbus_lock.h"

namespace kvrd::engine::io::modbus {

// A Modbus TCP server whose table reads and writes take its owner's mutex, so that
// requests of Modbus clients never race a script's reads from another thread.
class guarded_modbus_server : public QModbusTcpServer
{
    Q_OBJECT

public:
    guarded_modbus_server(QRecursiveMutex& mutex, QObject* parent) : QModbusTcpServer(parent), mutex(mutex) {}

    bool setMap(const QModbusDataUnitMap& map) override
    {
        modbus_lock lock(mutex);
        return QModbusTcpServer::setMap(map);
    }

protected:
    bool readData(QModbusDataUnit* newData) const override
    {
        modbus_lock lock(mutex);
        return QModbusTcpServer::readData(newData);
    }
    bool writeData(const QModbusDataUnit& unit) override
    {
        modbus_lock lock(mutex);
        return QModbusTcpServer::writeData(unit);
    }

private:
    QRecursiveMutex& mutex;
};

} // namespace kvrd::engine::io::modbus
