#pragma once

#include <kvr_core/device.h>

namespace kvr::math::detail {

// Scoped hold of a device's recursive input lock; nothing without a device.
// unlock() releases early (a setter emits its signals after the release).
class device_hold
{
public:
    explicit device_hold(const kvr::device* d) : m_device(d)
    {
        if (m_device)
            m_device->lock_ai();
    }
    ~device_hold() { unlock(); }
    device_hold(const device_hold&) = delete;
    device_hold& operator=(const device_hold&) = delete;

    void unlock()
    {
        if (m_device)
            m_device->unlock_ai();
        m_device = nullptr;
    }

private:
    const kvr::device* m_device;
};

// The device at the root of a node's tree, or null.
inline kvr::device* device_of(const kvr::data_model_node* node)
{
    return node ? qobject_cast<kvr::device*>(node->root()) : nullptr;
}

} // namespace kvr::math::detail
