#include <kvrd/engine/io/modbus/register_base.h>

#include <kvrd/engine/io/modbus/modbus_exception_text.h>
#include <kvrd/engine/io/modbus/modbus_types.h>
#include <kvrd/engine/io/modbus/register_item.h>

#include "modbus_lock.h"
#include "modbus_log.h"
#include "modbus_reply_deadline.h"
#include "modbus_reply_exception.h"

#include <QJsonArray>
#include <QModbusReply>
#include <QModbusTcpClient>

#include <algorithm>

namespace kvrd::engine::io::modbus {

namespace {

constexpr char tag[] = "[modbus_tcp_master][register_base]";
constexpr char singleKey[] = "single";

// Words of one Modbus read and write request (registers, bits).
constexpr qsizetype maxReadRegisters = 125;
constexpr qsizetype maxReadBits = 2000;
constexpr qsizetype maxWriteRegisters = 123;
constexpr qsizetype maxWriteBits = 1968;

int unitOf(const QModbusTcpClient* client)
{
    const QVariant unit = client->property(MODBUS_UNIT_ID_PROPERTY);
    return unit.isValid() ? unit.toInt() : 255;
}

// Whether a block of `count` values fits one read and one write request.
bool fitsOneRequest(QModbusDataUnit::RegisterType table, qsizetype count)
{
    const bool bits = table == QModbusDataUnit::Coils || table == QModbusDataUnit::DiscreteInputs;
    return bits ? count <= maxReadBits && count <= maxWriteBits
                : count <= maxReadRegisters && count <= maxWriteRegisters;
}

} // namespace

register_base::register_base(const QJsonObject& entry, QObject* parent) : QObject(parent)
{
    name = entry.value(QLatin1String("regName")).toString();
    address = entry.value(QLatin1String("regAddress")).toInt(0);
    polling = entry.value(QLatin1String("polling")).toBool();
    multi = entry.value(QLatin1String("multi")).toBool();
    const QString mode = entry.value(QLatin1String("regMode")).toString().toLower();
    table = register_item::getModeFromString(mode);

    int blockSize = 0;
    if (multi) {
        log::debug(tag) << tr("New multi register:") << name << tr("address:") << address << mode;
        for (const QJsonValue& element : entry.value(QLatin1String("registersArray")).toArray()) {
            const QJsonObject member = element.toObject();
            const QString memberName = member.value(QLatin1String("regName")).toString();
            const int offset = member.value(QLatin1String("regOffset")).toInt(0);
            const QString type = member.value(QLatin1String("regType")).toString().toLower();
            log::debug(tag) << tr("New multi register:") << name << tr("subName:") << memberName << offset
                            << type;
            auto* item = new register_item(offset, register_item::getTypeFromString(type), nullptr, this);
            delete members.value(memberName);
            members.insert(memberName, item);
            blockSize = std::max(blockSize, offset + item->getSize());
        }
    } else {
        const QString type = entry.value(QLatin1String("regType")).toString().toLower();
        log::debug(tag) << tr("New single register:") << name << tr("address:") << address << type << mode
                        << tr("polling:") << polling;
        auto* item = new register_item(0, register_item::getTypeFromString(type), nullptr, this);
        members.insert(QLatin1String(singleKey), item);
        blockSize = item->getSize();
    }
    dataUnit = std::make_unique<QModbusDataUnit>(table, address, QList<quint16>(blockSize, 0));
    if (!fitsOneRequest(table, blockSize))
        log::debug(tag)
            << tr("Block larger than one Modbus request (reads 125 registers or 2000 bits, writes 123 "
                  "registers or 1968 bits); its reads and writes will fail:")
            << name << blockSize;
}

register_base::~register_base() = default;

void register_base::readData(QModbusTcpClient* client)
{
    const int unit = unitOf(client);
    QModbusReply* reply = client->sendReadRequest(*dataUnit, unit);
    if (!reply) {
        log::warning(tag) << tr("Could not start read request:") << client->errorString();
        emit readingCompleted();
        return;
    }
    if (reply->isFinished()) {
        reply->deleteLater();
        finishRead(reply);
        return;
    }
    connect(reply, &QModbusReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QModbusReply::finished, this, [this, reply] { finishRead(reply); });
    armReplyDeadline(reply, client, tag, dataUnit->startAddress());
}

void register_base::finishRead(QModbusReply* reply)
{
    const QString error = reply->errorString();
    if (error.isEmpty()) {
        setValue(reply);
    } else {
        const int start = dataUnit->startAddress();
        if (const std::optional<int> exception = exceptionCodeOf(*reply)) {
            const auto code = QModbusPdu::ExceptionCode(*exception);
            log::plain(tag,
                       tr("Read error: %1; unit_id: %2; Modbus exception code: 0x%3 (%5); regAddress: %4")
                           .arg(error, QString::number(reply->serverAddress()), log::exceptionHex(int(code)),
                                QString::number(start), modbus_exception_text::description(code)));
        } else {
            log::plain(tag, tr("Read error: %1; unit_id: %2; regAddress: %3")
                                .arg(error, QString::number(reply->serverAddress()), QString::number(start)));
        }
    }
    emit readingCompleted();
}

void register_base::setValue(QModbusReply* reply)
{
    modbus_lock lock(mutex);
    for (register_item* item : std::as_const(members))
        item->setValue(reply);
}

void register_base::setValue(const QJsonValue& value)
{
    modbus_lock lock(mutex);
    if (!multi) {
        members.value(QLatin1String(singleKey))->setValue(value.toVariant(), dataUnit.get());
        return;
    }
    const QJsonObject values = value.toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        register_item* item = members.value(it.key());
        if (!item) {
            log::debug(tag) << tr("Unknown register:") << it.key();
            continue;
        }
        item->setValue(QVariant::fromValue(QJsonValue(it.value())), dataUnit.get());
    }
}

QJsonValue register_base::getValue() const
{
    modbus_lock lock(mutex);
    if (!multi)
        return members.value(QLatin1String(singleKey))->getValue().toJsonValue();
    QJsonObject values;
    for (auto it = members.begin(); it != members.end(); ++it)
        values.insert(it.key(), it.value()->getValue().toJsonValue());
    return values;
}

} // namespace kvrd::engine::io::modbus
