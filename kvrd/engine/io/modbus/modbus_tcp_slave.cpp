#include <kvrd/engine/io/modbus/modbus_tcp_slave.h>

#include <kvrd/engine/io/modbus/register_config_validation.h>
#include <kvrd/engine/io/modbus/register_item.h>

#include "guarded_modbus_server.h"
#include "modbus_lock.h"
#include "modbus_log.h"
#include "modbus_panel_values.h"
#include "modbus_unit_id.h"

#include <QJsonArray>
#include <QThread>

#include <algorithm>

namespace kvrd::engine::io::modbus {

namespace {

constexpr char tag[] = "[modbus_tcp_slave]";
constexpr char configTag[] = "[modbus_tcp_slave][setModbusConfig]";

bool inObjectThread(const QObject* object)
{
    return QThread::currentThread() == object->thread();
}

} // namespace

modbus_tcp_slave::modbus_tcp_slave(QObject* parent)
    : QObject(parent), modbusServer(new guarded_modbus_server(mutex, parent))
{
}

modbus_tcp_slave::~modbus_tcp_slave()
{
    modbus_lock lock(mutex);
    modbusServer->disconnectDevice();
    delete modbusServer;
    modbusServer = nullptr;
    registerMap.clear();
    qDeleteAll(items);
}

void modbus_tcp_slave::setModbusConfig(const QJsonObject& modbusConfig)
{
    if (!inObjectThread(this)) {
        QMetaObject::invokeMethod(
            this, [this, modbusConfig] { setModbusConfig(modbusConfig); }, Qt::QueuedConnection);
        return;
    }
    const QList<QString> messages = register_config_validation::errors(modbusConfig, true);
    for (const QString& message : messages)
        log::plain(configTag, message);
    const QJsonValue unitValue = modbusConfig.contains(QLatin1String("unit_id"))
                                     ? modbusConfig.value(QLatin1String("unit_id"))
                                     : modbusConfig.value(QLatin1String("serverAddress"));
    const std::optional<int> unit = unitIdentifier(unitValue);
    if (!unit) {
        log::plain(configTag, tr("Invalid unit_id (or serverAddress): expected an integer from 0 to 255. "
                                 "Configuration was not applied."));
        return;
    }
    if (!messages.isEmpty())
        return;
    modbus_lock lock(mutex);
    appliedAddressing = modbusConfig.value(QLatin1String("addressing")).toString(QStringLiteral("absolute"));
    apply(register_config_validation::normalized(modbusConfig, true), *unit);
}

void modbus_tcp_slave::apply(const QJsonObject& configuration, int unit)
{
    modbusServer->disconnectDevice();
    modbusServer->setServerAddress(unit);
    const QJsonValue portValue = configuration.value(QLatin1String("localPort"));
    const QJsonValue addressValue = configuration.value(QLatin1String("localAddress"));
    modbusServer->setConnectionParameter(QModbusDevice::NetworkPortParameter,
                                         portValue.isDouble() ? portValue.toInt(502) : 502);
    modbusServer->setConnectionParameter(QModbusDevice::NetworkAddressParameter,
                                         addressValue.isString() ? addressValue.toString()
                                                                 : QStringLiteral("127.0.0.1"));

    registerMap.clear();
    qDeleteAll(items);
    items.clear();
    int start = 65536;
    int end = 0;
    for (const QJsonValue& element : configuration.value(QLatin1String("registersArray")).toArray()) {
        const QJsonObject entry = element.toObject();
        if (entry.value(QLatin1String("regMode")).toString() != QLatin1String("holdingRegisters"))
            continue;
        const int address = entry.value(QLatin1String("regAddress")).toInt(0);
        const QString name = entry.value(QLatin1String("regName")).toString();
        const QString type = entry.value(QLatin1String("regType")).toString(QStringLiteral("int16"));
        auto* item = new register_item(address, register_item::getTypeFromString(type), modbusServer);
        log::plain(configTag,
                   QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(tr("register:"), name, tr("address:"), QString::number(address), type));
        start = std::min(start, address);
        end = std::max(end, address + item->getSize());
        items.append(item);
        registerMap.insert(name, item);
    }
    if (items.isEmpty())
        start = 0;
    const int size = end - start;
    log::plain(configTag, tr("minAddress:") + QLatin1Char(' ') + QString::number(start));
    log::plain(configTag, tr("endAddress (exclusive):") + QLatin1Char(' ') + QString::number(end));
    log::plain(configTag, tr("dataUnitSize:") + QLatin1Char(' ') + QString::number(size));

    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::Coils, QModbusDataUnit(QModbusDataUnit::Coils, 0, QList<quint16>(1, 0)));
    map.insert(QModbusDataUnit::DiscreteInputs,
               QModbusDataUnit(QModbusDataUnit::DiscreteInputs, 0, QList<quint16>(1, 0)));
    map.insert(QModbusDataUnit::InputRegisters,
               QModbusDataUnit(QModbusDataUnit::InputRegisters, 0, QList<quint16>(1, 0)));
    map.insert(QModbusDataUnit::HoldingRegisters,
               QModbusDataUnit(QModbusDataUnit::HoldingRegisters, start, QList<quint16>(size, 0)));
    modbusServer->setMap(map);

    if (modbusServer->connectDevice()) {
        log::plain(tag,
                   tr("Started:") + QLatin1Char(' ') +
                       modbusServer->connectionParameter(QModbusDevice::NetworkAddressParameter).toString() +
                       QLatin1Char(':') +
                       modbusServer->connectionParameter(QModbusDevice::NetworkPortParameter).toString());
        log::plain(tag, tr("unit_id:") + QLatin1Char(' ') + QString::number(modbusServer->serverAddress()));
    } else {
        log::plain(tag, tr("Error:") + QLatin1Char(' ') + modbusServer->errorString());
    }
}

QJsonValue modbus_tcp_slave::getData(const QString& regName)
{
    modbus_lock lock(mutex);
    const register_item* item = registerMap.value(regName);
    if (!item) {
        log::plain("[modbus_tcp_slave][getData]", tr("Register not found:") + QLatin1Char(' ') + regName);
        return QJsonValue(QJsonValue::Null);
    }
    return item->getValue().toJsonValue();
}

void modbus_tcp_slave::setData(const QString& regName, const QJsonValue& data)
{
    if (!inObjectThread(this)) {
        QMetaObject::invokeMethod(
            this, [this, regName, data] { setData(regName, data); }, Qt::QueuedConnection);
        return;
    }
    modbus_lock lock(mutex);
    if (register_item* item = registerMap.value(regName))
        item->setValue(QVariant::fromValue(data), modbusServer);
}

void modbus_tcp_slave::setData(const QJsonValue& data)
{
    if (!inObjectThread(this)) {
        QMetaObject::invokeMethod(
            this, [this, data] { setData(data); }, Qt::QueuedConnection);
        return;
    }
    modbus_lock lock(mutex);
    const QJsonObject values = data.toObject();
    for (auto it = values.begin(); it != values.end(); ++it)
        setData(it.key(), it.value());
}

QJsonObject modbus_tcp_slave::panelStatus() const
{
    modbus_lock lock(mutex);
    const bool configured = !appliedAddressing.isEmpty();
    QJsonObject status{
        {QStringLiteral("configured"), configured},
        {QStringLiteral("addressing"), appliedAddressing},
        {QStringLiteral("unitId"),
         configured ? QJsonValue(modbusServer->serverAddress()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("listening"), modbusServer->state() == QModbusDevice::ConnectedState},
        {QStringLiteral("registerCount"), registerMap.size()},
    };
    panel_values values;
    for (auto it = registerMap.begin(); it != registerMap.end(); ++it)
        values.add(it.key(), it.value()->getValue().toJsonValue());
    values.writeTo(status);
    return status;
}

} // namespace kvrd::engine::io::modbus
