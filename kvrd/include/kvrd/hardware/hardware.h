#pragma once

#include "kvrd/kvrd_global.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace kvr::hw {
class hw;
} // namespace kvr::hw

namespace kvrd::data::signalModels {
class devices_item;
} // namespace kvrd::data::signalModels

namespace kvrd::hardware {

class hardware_device;

// A project's plug-in host: one driver loader over a folder (a project passes
// the program's folder followed by "/./hw") and the ids of the drivers it
// found, taken once at construction.
class KVRD_EXPORT hardware : public QObject
{
    Q_OBJECT

public:
    hardware(const QString& folder, QObject* parent);
    ~hardware() override;

    // Case-sensitive.
    bool isDriverPresent(const QString& name) const;
    // A new device for the description, bound to a driver of its `deviceName`;
    // without such a driver it is returned unbound, in INIT_FAILED. The caller
    // owns the device; the description must outlive it.
    hardware_device* createDevice(kvrd::data::signalModels::devices_item* item);

    const QStringList& driverNames() const { return m_driverNames; }
    kvr::hw::hw* pluginHost() const { return m_pluginHost; }

private:
    QStringList m_driverNames;
    kvr::hw::hw* m_pluginHost;
};

} // namespace kvrd::hardware
