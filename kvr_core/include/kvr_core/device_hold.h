#pragma once

#include "device.h"

namespace kvr {

// Scoped hold of a device's recursive input lock, the lock under which the
// device's blocks are computed; nothing without a device. unlock() lets go
// early, so that a setter can emit its signals outside the lock.
class device_hold
{
public:
    explicit device_hold(const kvr::device* device) : m_device(device)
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

} // namespace kvr
