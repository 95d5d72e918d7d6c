/*
 * Reads the driver names from the plugin host once, at construction, and answers isDriverPresent
 * from that copy, while createDevice asks the host for a driver by name and binds it to a new
 * hardware_device.
 */
#include "kvrd/hardware/hardware.h"

#include "kvrd/data/signalModels/devices_item.h"
#include "kvrd/hardware/hardware_device.h"
#include "kvrd_log.h"

#include <kvr_hw/adc.h>
#include <kvr_hw/hw.h>

namespace kvrd::hardware {

hardware::hardware(const QString& folder, QObject* parent)
    : QObject(parent), m_pluginHost(new kvr::hw::hw(folder, this))
{
    m_driverNames = m_pluginHost->adcs();
}

hardware::~hardware() = default;

bool hardware::isDriverPresent(const QString& name) const
{
    return m_driverNames.contains(name, Qt::CaseSensitive);
}

hardware_device* hardware::createDevice(kvrd::data::signalModels::devices_item* item)
{
    // Created without a parent, so the caller must delete it; a null item still yields a device,
    // in state INIT_FAILED.
    auto* device = new hardware_device(item, nullptr);
    const QString name = item ? item->deviceName : QString();
    kvrd::log::debug(u"hardware", QStringLiteral("createDevice [ %1 ]").arg(name));
    device->setDevice(item ? m_pluginHost->create_adc(name, nullptr) : nullptr);
    return device;
}

} // namespace kvrd::hardware
