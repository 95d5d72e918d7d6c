#include <kvrd/engine/io/modbus/register_item.h>

#include "modbus_log.h"

#include <QJsonValue>
#include <QModbusReply>
#include <QModbusTcpServer>

#include <bit>

namespace kvrd::engine::io::modbus {

namespace {

// Scripts hand values in as JSON; their variant wrapper converts to numbers only for
// integral doubles, so the value is unwrapped first.
QVariant plain(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QJsonValue>())
        return value.value<QJsonValue>().toVariant();
    return value;
}

} // namespace

register_item::register_item(int offset, ModBusTypes type, QModbusTcpServer* server, QObject* parent)
    : QObject(parent), offset(offset), size(widthOf(type)), type(type), value(0), server(server)
{
}

ModBusTypes register_item::getTypeFromString(const QString& text)
{
    if (text == QLatin1String("int32"))
        return ModBusTypes::int32;
    if (text == QLatin1String("float32"))
        return ModBusTypes::float32;
    if (text == QLatin1String("bool"))
        return ModBusTypes::boolean;
    return ModBusTypes::int16;
}

QModbusDataUnit::RegisterType register_item::getModeFromString(const QString& text)
{
    if (text == QLatin1String("coils"))
        return QModbusDataUnit::Coils;
    if (text == QLatin1String("discreteinputs"))
        return QModbusDataUnit::DiscreteInputs;
    if (text == QLatin1String("inputregisters"))
        return QModbusDataUnit::InputRegisters;
    return QModbusDataUnit::HoldingRegisters;
}

int register_item::widthOf(ModBusTypes type)
{
    return type == ModBusTypes::int32 || type == ModBusTypes::float32 ? 2 : 1;
}

QList<quint16> register_item::words(const QVariant& given) const
{
    const QVariant number = plain(given);
    quint32 pattern = 0;
    if (type == ModBusTypes::float32)
        pattern = std::bit_cast<quint32>(number.toFloat());
    else
        pattern = static_cast<quint32>(number.toInt());
    if (size == 1)
        return {static_cast<quint16>(pattern & 0xFFFFu)};
    return {static_cast<quint16>(pattern & 0xFFFFu), static_cast<quint16>(pattern >> 16)};
}

QVariant register_item::decode(quint16 low, quint16 high, bool signedInt32) const
{
    const quint32 pattern = quint32(low) | (quint32(high) << 16);
    switch (type) {
    case ModBusTypes::int16:
        return int(low);
    case ModBusTypes::boolean:
        return low != 0;
    case ModBusTypes::float32:
        return std::bit_cast<float>(pattern);
    case ModBusTypes::int32:
        if (signedInt32)
            return static_cast<qint32>(pattern);
        return pattern;
    }
    return int(low);
}

QVariant register_item::getValue(const QVariant&) const
{
    if (!server)
        return value;
    quint16 low = 0;
    quint16 high = 0;
    if (!server->data(QModbusDataUnit::HoldingRegisters, quint16(offset), &low))
        low = 0;
    if (size == 2 && !server->data(QModbusDataUnit::HoldingRegisters, quint16(offset + 1), &high))
        high = 0;
    return decode(low, high, false);
}

void register_item::setValue(const QVariant& given, QModbusTcpServer* target)
{
    if (!target)
        return;
    const QList<quint16> next = words(given);
    if (plain(given) == plain(value)) {
        // A Modbus client may have changed the words since the last script write; the
        // write is skipped only when the table still holds the value's words.
        bool same = true;
        for (qsizetype i = 0; i < next.size() && same; ++i) {
            quint16 current = 0;
            same = target->data(QModbusDataUnit::HoldingRegisters, quint16(offset + i), &current) &&
                   current == next.at(i);
        }
        if (same)
            return;
    }
    value = given;
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (!target->setData(QModbusDataUnit::HoldingRegisters, quint16(offset + i), next.at(i))) {
            log::debug("[register_item]") << tr("Error writing register at offset:") << offset;
            return;
        }
    }
}

void register_item::setValue(QModbusReply* reply)
{
    const QModbusDataUnit result = reply->result();
    const auto word = [&result](qsizetype index) -> quint16 {
        return index >= 0 && index < result.valueCount() ? result.value(index) : quint16(0);
    };
    value = decode(word(offset), word(offset + 1), true);
}

void register_item::setValue(const QVariant& given, QModbusDataUnit* unit)
{
    value = given;
    if (!unit)
        return;
    const QList<quint16> next = words(given);
    for (qsizetype i = 0; i < next.size(); ++i) {
        const qsizetype index = offset + i;
        if (index < unit->valueCount())
            unit->setValue(index, next.at(i));
    }
}

} // namespace kvrd::engine::io::modbus
