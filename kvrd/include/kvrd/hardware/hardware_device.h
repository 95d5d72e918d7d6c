#pragma once

#include "kvrd/data/customTypes.h"
#include "kvrd/kvrd_global.h"

#include <QObject>
#include <QString>

namespace kvr::hw {
class adc;
} // namespace kvr::hw

namespace kvrd::data::signalModels {
class devices_item;
} // namespace kvrd::data::signalModels

namespace kvrd::hardware {

// One opened acquisition device: its description, the driver bound to it and
// its state, which follows the status the driver reports.
//
// Threads. The object lives in its owner's thread; the driver runs its own
// thread and sets its device status there. start() connects that status to
// _statusChanged through a queued connection, so `state` is written and
// statusChanged() emitted only in the owner's thread. stop(), dropDevice(),
// dropDeleteDevice() and destruction block until the driver thread has ended.
// A status report still queued when the driver goes is dropped.
class KVRD_EXPORT hardware_device : public QObject
{
    Q_OBJECT

public:
    hardware_device(kvrd::data::signalModels::devices_item* item, QObject* parent);
    ~hardware_device() override;

    // Binds the driver and takes ownership: IDLE with a driver, INIT_FAILED
    // with null. Emits nothing.
    void setDevice(kvr::hw::adc* driver);
    // In IDLE with a bound driver: connects its status (once), hands it the
    // channel array of the description and starts it with the description's
    // id and rate. The state then follows the driver's reports.
    void start();
    // Stops a bound driver, whatever the state, and returns to IDLE.
    void stop();
    // Stops and deletes the driver; the state stays.
    void dropDeleteDevice();
    void dropDevice();

    QString getStateDescription() const;

    // Borrowed; it must outlive the device.
    kvrd::data::signalModels::devices_item* deviceItem;
    kvrd::customTypes::ADCState state = kvrd::customTypes::IDLE;
    // Owned once bound; null when unbound.
    kvr::hw::adc* driver = nullptr;

signals:
    void statusChanged(kvrd::customTypes::ADCState state);

private slots:
    void _statusChanged();

private:
    // Stops and deletes a bound driver, then logs the text unless it is empty.
    void release(const QString& text);
};

} // namespace kvrd::hardware
