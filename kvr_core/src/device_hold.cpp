/*
 * Holds a device's channel lock for a scope; a node stands for the device at its root, and null
 * locks nothing.
 */
#include "kvr_core/device_hold.h"

#include "kvr_core/device.h"

namespace kvr {

device_hold::device_hold(const kvr::device* device) : m_device(device)
{
    if (m_device)
        m_device->lock_ai();
}

device_hold::device_hold(const kvr::data_model_node* node)
    : device_hold(node ? qobject_cast<const kvr::device*>(node->root()) : nullptr)
{
}

device_hold::~device_hold()
{
    unlock();
}

void device_hold::unlock()
{
    if (m_device)
        m_device->unlock_ai();
    // Makes a later unlock(), such as the destructor's, do nothing.
    m_device = nullptr;
}

} // namespace kvr
