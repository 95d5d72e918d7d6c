/*
 * Supplies the driver interface's defaults: create_adc() makes no device and returns null.
 */
#include "kvr_hw/hardware_interface.h"

namespace kvr {

hardware_interface::~hardware_interface() = default;

kvr::hw::adc* hardware_interface::create_adc(QObject* parent)
{
    Q_UNUSED(parent);
    return nullptr;
}

} // namespace kvr
