#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QModbusDataUnit>
#include <QMutex>
#include <QObject>

#include <memory>

class QModbusReply;
class QModbusTcpClient;

namespace kvrd::engine::io::modbus {

class register_item;

// One register entry of the client's configuration (already normalised, so
// "regAddress" is a protocol address): a single value, kept as the member
// "single" at offset 0, or a multi-block of named members read and written
// together as one contiguous block.
//
// The data unit is both the request of every read and the image of every write:
// a write always sends the whole block, each word holding the value last stored
// into it (0 if none). The client's write queue recognises a pending write by the
// data unit's address.
//
// A block may span up to 65536 words, but one Modbus request carries at most 125
// registers or 2000 bits for a read and 123 registers or 1968 bits for a write;
// larger blocks are sent as configured and fail with the read and write error lines.
//
// Threads: everything runs in the client's thread except `getValue`, which may be
// called from any thread. The register's mutex makes `getValue`, both `setValue`
// and the reply distribution exclusive; callers take the client's mutex first.
class KVRD_EXPORT register_base : public QObject
{
    Q_OBJECT

public:
    explicit register_base(const QJsonObject& entry, QObject* parent = nullptr);
    ~register_base() override;

    // Starts one read of the whole block; `readingCompleted` follows exactly once.
    void readData(QModbusTcpClient* client);
    // Distributes a finished read to the members.
    void setValue(QModbusReply* reply);
    // Stores script values into the members and the data unit; sends nothing.
    // A multi-block takes an object of member values, unknown names are logged.
    void setValue(const QJsonValue& value);
    // The current value: an object of members for a multi-block.
    QJsonValue getValue() const;

    const QString& getName() const { return name; }
    QModbusDataUnit::RegisterType getTable() const { return table; }
    QModbusDataUnit* getDataUnit() const { return dataUnit.get(); }
    int getAddress() const { return address; }
    bool isPolling() const { return polling; }
    bool isMulti() const { return multi; }

signals:
    // Emitted once per `readData`, after success, error or failure to send.
    void readingCompleted();

private:
    void finishRead(QModbusReply* reply);

    QString name;
    QModbusDataUnit::RegisterType table = QModbusDataUnit::HoldingRegisters;
    std::unique_ptr<QModbusDataUnit> dataUnit;
    int address = 0;
    bool polling = false;
    bool multi = false;
    mutable QMutex mutex;
    QMap<QString, register_item*> members;
};

} // namespace kvrd::engine::io::modbus
