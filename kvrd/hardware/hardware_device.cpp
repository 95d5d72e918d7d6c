/*
 * Runs one acquisition driver for a device item and mirrors the driver's status as an ADCState.
 * setDevice takes over the driver and must come before start, which passes it the item's signal
 * configuration, id and rate. Reports come back through the event loop to _statusChanged, which
 * updates the state and emits statusChanged. The destructor, both drop methods and a change of
 * driver go through release, which stops and deletes the driver; the device item is only borrowed.
 */
#include "kvrd/hardware/hardware_device.h"

#include "kvrd/data/signalModels/devices_item.h"
#include "kvrd/data/signalModels/devices_signals_model.h"
#include "kvrd_log.h"

#include <kvr_core/device.h>
#include <kvr_hw/adc.h>

#include <QJsonArray>
#include <QJsonValue>

namespace kvrd::hardware {

using kvrd::customTypes::ADCState;

namespace {

void register_types()
{
    qRegisterMetaType<kvrd::customTypes::ADCState>("kvrd::customTypes::ADCState");
}
// Runs at load time, so the type is registered by name before a device exists.
Q_CONSTRUCTOR_FUNCTION(register_types)

void logLine(const QString& text)
{
    kvrd::log::debug(u"hardware_device", text);
}

// The state names, which are also their descriptions; null for a value
// outside the enumeration.
const char* stateName(ADCState state)
{
    switch (state) {
    case kvrd::customTypes::IDLE:
        return QT_TRANSLATE_NOOP("kvrd::hardware::hardware_device", "IDLE");
    case kvrd::customTypes::INIT_IN_PROGRESS:
        return QT_TRANSLATE_NOOP("kvrd::hardware::hardware_device", "INIT_IN_PROGRESS");
    case kvrd::customTypes::OK:
        return QT_TRANSLATE_NOOP("kvrd::hardware::hardware_device", "OK");
    case kvrd::customTypes::INIT_FAILED:
        return QT_TRANSLATE_NOOP("kvrd::hardware::hardware_device", "INIT_FAILED");
    case kvrd::customTypes::FAILED:
        return QT_TRANSLATE_NOOP("kvrd::hardware::hardware_device", "FAILED");
    case kvrd::customTypes::DRIVER_NOT_FOUND:
        return QT_TRANSLATE_NOOP("kvrd::hardware::hardware_device", "DRIVER_NOT_FOUND");
    }
    return nullptr;
}

} // namespace

hardware_device::hardware_device(kvrd::data::signalModels::devices_item* item, QObject* parent)
    : QObject(parent), deviceItem(item)
{
}

hardware_device::~hardware_device()
{
    release(QString());
}

void hardware_device::setDevice(kvr::hw::adc* newDriver)
{
    logLine(QStringLiteral("setDevice"));
    // Bound once; a second binding must not leave the first driver running.
    if (driver && driver != newDriver)
        release(QStringLiteral("device dropped and deleted"));
    // Binding the same driver again skips the release and only resets the state to IDLE; binding
    // null ends in INIT_FAILED, which makes start return early.
    driver = newDriver;
    if (driver) {
        logLine(QStringLiteral("count_ai [ %1 ]").arg(driver->channel_count()));
        state = kvrd::customTypes::IDLE;
    } else {
        logLine(QStringLiteral("driver not found"));
        state = kvrd::customTypes::INIT_FAILED;
    }
}

void hardware_device::start()
{
    if (state != kvrd::customTypes::IDLE || !driver || !deviceItem)
        return;
    // Queued delivery runs the slot in this object's thread even if the driver reports from
    // another. The unique flag keeps a start after a stop from adding a second connection, which
    // would handle each report twice.
    connect(driver->kvr_device(), &kvr::device::status_changed, this, &hardware_device::_statusChanged,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    driver->set_config(QJsonValue(deviceItem->signalsModel->modelToJson()));
    driver->start(deviceItem->deviceId, double(deviceItem->rate));
}

void hardware_device::_statusChanged()
{
    // A report queued before the driver was dropped finds none.
    if (!driver || !driver->kvr_device())
        return;
    const int code = driver->kvr_device()->status_();
    // Only codes in this range are cast; any other is logged as a number and leaves state alone,
    // so the signal below repeats the previous state.
    if (code >= kvrd::customTypes::IDLE && code <= kvrd::customTypes::FAILED) {
        state = ADCState(code);
        logLine(QStringLiteral("_statusChanged [ %1 ]").arg(QLatin1String(stateName(state))));
    } else {
        logLine(QStringLiteral("_statusChanged [ %1 ]").arg(code));
    }
    emit statusChanged(state);
}

void hardware_device::stop()
{
    // A driver still initialising runs too: it is stopped in every state.
    if (driver) {
        driver->stop();
        logLine(QStringLiteral("device stopped"));
    }
    state = kvrd::customTypes::IDLE;
}

void hardware_device::dropDeleteDevice()
{
    release(QStringLiteral("device dropped and deleted"));
}

void hardware_device::dropDevice()
{
    release(QStringLiteral("device dropped"));
}

void hardware_device::release(const QString& text)
{
    if (!driver)
        return;
    driver->stop();
    delete driver;
    // Clearing the pointer turns a later drop, or the destructor, into a no-op instead of a second
    // delete.
    driver = nullptr;
    if (!text.isEmpty())
        logLine(text);
}

QString hardware_device::getStateDescription() const
{
    const char* name = stateName(state);
    return name ? tr(name) : tr("Unknown");
}

} // namespace kvrd::hardware
