#include <kvrd/engine/io/modbus/modbus_tcp_master.h>

#include <kvrd/engine/io/modbus/modbus_types.h>
#include <kvrd/engine/io/modbus/register_base.h>
#include <kvrd/engine/io/modbus/register_config_validation.h>

#include "modbus_lock.h"
#include "modbus_log.h"
#include "modbus_panel_values.h"
#include "modbus_unit_id.h"
#include "query_read.h"
#include "query_write.h"

#include <QJsonArray>
#include <QMetaEnum>
#include <QModbusTcpClient>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <optional>

namespace kvrd::engine::io::modbus {

namespace {

constexpr char tag[] = "[modbus_tcp_master]";
constexpr char configTag[] = "[modbus_tcp_master][setModbusConfig]";
constexpr int reconnectPeriod = 2000;
// A shorter period would run a poll pass on every turn of the event loop.
constexpr int minimumPollPeriod = 10;

int intOr(const QJsonObject& configuration, const char* key, int fallback)
{
    const QJsonValue value = configuration.value(QLatin1String(key));
    return value.isDouble() ? value.toInt(fallback) : fallback;
}

} // namespace

modbus_tcp_master::modbus_tcp_master(QObject* parent)
    : QObject(parent), modbusClient(new QModbusTcpClient(this)), pollTimer(new QTimer(this)),
      reconnectTimer(new QTimer(this))
{
    pollTimer->setTimerType(Qt::PreciseTimer);
    reconnectTimer->setInterval(reconnectPeriod);
    connect(modbusClient, &QModbusDevice::stateChanged, this,
            [this](QModbusDevice::State state) { onStateChanged(state); });
    connect(pollTimer, &QTimer::timeout, this, [this] {
        if (pollCycle)
            pollCycle->startReading();
    });
    connect(reconnectTimer, &QTimer::timeout, this, [this] {
        if (modbusClient->state() == QModbusDevice::UnconnectedState)
            modbusClient->connectDevice();
    });
    connect(this, &modbus_tcp_master::writeDataSignal, this, &modbus_tcp_master::_writeData);
}

modbus_tcp_master::~modbus_tcp_master()
{
    reconnectTimer->stop();
    disconnect(modbusClient, nullptr, this, nullptr);
    _stopPolling();
    delete modbusClient;
    modbusClient = nullptr;
}

void modbus_tcp_master::onStateChanged(int state)
{
    const QMetaEnum states = QMetaEnum::fromType<QModbusDevice::State>();
    log::debug(tag) << tr("State changed:") << QString::fromLatin1(states.valueToKey(state));
    if (state == QModbusDevice::UnconnectedState)
        _stopPolling();
    else if (state == QModbusDevice::ConnectedState)
        _startPolling();
}

void modbus_tcp_master::setModbusConfig(const QJsonObject& modbusConfig)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, modbusConfig] { setModbusConfig(modbusConfig); }, Qt::QueuedConnection);
        return;
    }
    const QList<QString> messages = register_config_validation::errors(modbusConfig, false);
    for (const QString& message : messages)
        log::plain(configTag, message);

    const QJsonValue unitValue = modbusConfig.contains(QLatin1String("unit_id"))
                                     ? modbusConfig.value(QLatin1String("unit_id"))
                                     : modbusConfig.value(QLatin1String("deviceAddress"));
    const std::optional<int> unit = unitIdentifier(unitValue);
    if (!unit) {
        log::plain(configTag, tr("Invalid unit_id (or deviceAddress): expected an integer from 0 to 255. "
                                 "Configuration was not applied."));
        return;
    }
    if (!messages.isEmpty())
        return;

    appliedAddressing = modbusConfig.value(QLatin1String("addressing")).toString(QStringLiteral("absolute"));
    const QJsonObject configuration = register_config_validation::normalized(modbusConfig, false);
    _stopPolling();

    const QJsonValue hostValue = configuration.value(QLatin1String("host"));
    const QString host = hostValue.isString() ? hostValue.toString() : QStringLiteral("127.0.0.1");
    const int port = intOr(configuration, "port", 502);
    const int timeout = intOr(configuration, "timeout", 1000);
    const int retries = intOr(configuration, "retries", 3);
    unitId = *unit;
    modbusClient->setProperty(MODBUS_UNIT_ID_PROPERTY, unitId);
    pollPeriod = intOr(configuration, "pollPeriod", 1000);
    if (pollPeriod < minimumPollPeriod) {
        log::debug(configTag) << tr("poll period below the minimum, applied as") << minimumPollPeriod;
        pollPeriod = minimumPollPeriod;
    }

    log::debug(configTag) << tr("host =") << host;
    log::debug(configTag) << tr("port =") << port;
    log::debug(configTag) << tr("timeout =") << timeout;
    log::debug(configTag) << tr("retries =") << retries;
    log::debug(configTag) << tr("poll period =") << pollPeriod;
    log::debug(configTag) << tr("unit_id =") << unitId;

    modbusClient->setConnectionParameter(QModbusDevice::NetworkAddressParameter, host);
    modbusClient->setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
    modbusClient->setTimeout(timeout);
    modbusClient->setNumberOfRetries(retries);

    rebuildRegisters(configuration);
    modbusClient->connectDevice();
    reconnectTimer->start();
}

void modbus_tcp_master::rebuildRegisters(const QJsonObject& configuration)
{
    modbus_lock lock(mutex);
    qDeleteAll(registerTable);
    registerTable.clear();
    for (const QJsonValue& entry : configuration.value(QLatin1String("registers")).toArray()) {
        auto* item = new register_base(entry.toObject(), this);
        delete registerTable.value(item->getName());
        registerTable.insert(item->getName(), item);
    }
}

void modbus_tcp_master::_startPolling()
{
    if (modbusClient->state() != QModbusDevice::ConnectedState || pollCycle || writeQueue)
        return;
    writeQueue = new query_write(modbusClient, this);
    pollTimer->setInterval(pollPeriod);
    pollTimer->setTimerType(Qt::PreciseTimer);
    auto* polled = new QList<register_base*>;
    for (register_base* item : std::as_const(registerTable)) {
        if (item->isPolling())
            polled->append(item);
    }
    pollCycle = new query_read(polled, modbusClient, this);
    pollTimer->start();
}

void modbus_tcp_master::_stopPolling()
{
    pollTimer->stop();
    for (QObject* former : {static_cast<QObject*>(std::exchange(pollCycle, nullptr)),
                            static_cast<QObject*>(std::exchange(writeQueue, nullptr))}) {
        if (!former)
            continue;
        if (auto* cycle = qobject_cast<query_read*>(former))
            cycle->stop();
        else if (auto* queue = qobject_cast<query_write*>(former))
            queue->stop();
        former->deleteLater();
    }
    if (modbusClient->state() != QModbusDevice::UnconnectedState)
        modbusClient->disconnectDevice();
}

QJsonValue modbus_tcp_master::getData(const QString& regName)
{
    modbus_lock lock(mutex);
    const register_base* item = registerTable.value(regName);
    return item ? item->getValue() : QJsonValue(QJsonValue::Null);
}

void modbus_tcp_master::setData(const QString& regName, const QJsonValue& data)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, regName, data] { setData(regName, data); }, Qt::QueuedConnection);
        return;
    }
    register_base* item = registerTable.value(regName);
    if (!item) {
        log::debug("[modbus_tcp_master][setData]") << tr("Unknown register:") << regName;
        return;
    }
    item->setValue(data);
    emit writeDataSignal(item->getDataUnit());
}

bool modbus_tcp_master::isConnected()
{
    return modbusClient->state() == QModbusDevice::ConnectedState;
}

void modbus_tcp_master::_writeData(QModbusDataUnit* dataUnit)
{
    if (writeQueue)
        writeQueue->append(dataUnit);
}

QJsonObject modbus_tcp_master::panelStatus() const
{
    const bool configured = !appliedAddressing.isEmpty();
    QJsonObject status{
        {QStringLiteral("configured"), configured},
        {QStringLiteral("addressing"), appliedAddressing},
        {QStringLiteral("unitId"), configured ? QJsonValue(unitId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("connected"), modbusClient->state() == QModbusDevice::ConnectedState},
        {QStringLiteral("registerCount"), registerTable.size()},
    };
    panel_values values;
    for (auto it = registerTable.begin(); it != registerTable.end(); ++it)
        values.add(it.key(), it.value()->getValue());
    values.writeTo(status);
    return status;
}

} // namespace kvrd::engine::io::modbus
