#pragma once

#include <kvr_core/device.h>

namespace kvr::scr::detail {

// Scoped hold of a device's recursive input lock, the lock under which the
// device's blocks are computed; nothing without a device. unlock() lets go
// early, so that signals are emitted outside the lock.
class input_hold
{
public:
    explicit input_hold(const kvr::device* device) : m_device(device)
    {
        if (m_device)
            m_device->lock_ai();
    }
    ~input_hold() { unlock(); }
    input_hold(const input_hold&) = delete;
    input_hold& operator=(const input_hold&) = delete;

    void unlock()
    {
        if (m_device)
            m_device->unlock_ai();
        m_device = nullptr;
    }

private:
    const kvr::device* m_device;
};

} // namespace kvr::scr::detail
