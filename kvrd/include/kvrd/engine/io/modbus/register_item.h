#pragma once

#include <kvrd/engine/io/modbus/modbus_types.h>
#include <kvrd/kvrd_global.h>

#include <QModbusDataUnit>
#include <QObject>
#include <QVariant>

class QModbusReply;
class QModbusServer;
class QModbusTcpServer;

namespace kvrd::engine::io::modbus {

// One typed value at a word offset, converted to and from 16-bit Modbus words.
//
// Word layout, the same in a client's data unit, a client read reply and a
// server's holding registers:
//   int16    1 word:  low 16 bits of the integer; read back unsigned (0..65535).
//   bool     1 word:  the integer (true 1, false 0); read back as word != 0.
//   int32    2 words: 32-bit two's complement, low half at `offset`, high half at
//                     offset + 1; a client reply reads signed, the server's own
//                     table unsigned (0xFFFF 0xFFFF is -1 there, 4294967295 here).
//   float32  2 words: IEEE 754 single-precision pattern, low half first.
// A JSON value handed in as a variant is converted through QJsonValue::toVariant(),
// so true writes 1, 5.7 writes 6 and the string "12" writes 12.
//
// Client side (no server): `offset` indexes the owning register's data unit and
// `getValue` gives the value last stored. Server side: `offset` is the protocol
// address of the first holding register, and both directions go through the
// server's HoldingRegisters table whatever the configured table.
class KVRD_EXPORT register_item : public QObject
{
    Q_OBJECT

public:
    register_item(int offset, ModBusTypes type, QModbusTcpServer* server, QObject* parent = nullptr);

    // "int32", "float32" and "bool" give their types; any other text int16. Exact case.
    static ModBusTypes getTypeFromString(const QString& text);
    // "coils", "discreteinputs", "inputregisters" give their tables; any other text
    // holding registers. Exact case: callers lower-case first.
    static QModbusDataUnit::RegisterType getModeFromString(const QString& text);
    static int widthOf(ModBusTypes type);

    // The stored value, or with a server the value read from its table (a word the
    // server cannot supply reads as 0). The argument is not used.
    QVariant getValue(const QVariant& unused = {}) const;
    // Server-side write. Nothing is written when the value equals the stored one and
    // the table still holds its words; a refused word is logged, the value is kept.
    void setValue(const QVariant& value, QModbusTcpServer* server);
    // Stores the value decoded from a finished client read; words beyond the reply read as 0.
    void setValue(QModbusReply* reply);
    // Stores the value and puts its words into the data unit (words outside it are skipped).
    void setValue(const QVariant& value, QModbusDataUnit* unit);

    int getOffset() const { return offset; }
    int getSize() const { return size; }
    ModBusTypes getType() const { return type; }

private:
    // The value's words, low word first (one or two).
    QList<quint16> words(const QVariant& value) const;
    // Decodes words[0..size) (missing words are 0); `signedInt32` for client replies.
    QVariant decode(quint16 low, quint16 high, bool signedInt32) const;

    int offset;
    int size;
    ModBusTypes type;
    QVariant value;
    QModbusServer* server;
};

} // namespace kvrd::engine::io::modbus
