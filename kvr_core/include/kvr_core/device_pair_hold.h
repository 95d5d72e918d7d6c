#pragma once

#include "kvr_core_global.h"

namespace kvr {

class data_model_node;
class device;

// Scoped hold of the input locks of two devices, taken in the order of the
// devices' identity whatever the order of the arguments (the lock order of
// device_hold.h). Two threads that pair the same two devices the other way
// round therefore never wait on each other. The same device twice, or a null
// one, is held once; unlock() and the destructor release in reverse order.
class KVR_CORE_EXPORT device_pair_hold
{
public:
    device_pair_hold(const kvr::device* first, const kvr::device* second);
    // The devices at the roots of two nodes' trees (channels of one or two
    // drivers).
    device_pair_hold(const kvr::data_model_node* first, const kvr::data_model_node* second);
    ~device_pair_hold();
    device_pair_hold(const device_pair_hold&) = delete;
    device_pair_hold& operator=(const device_pair_hold&) = delete;

    void unlock();

private:
    void lock(const kvr::device* first, const kvr::device* second);

    // In lock order; either may be null.
    const kvr::device* m_low = nullptr;
    const kvr::device* m_high = nullptr;
};

} // namespace kvr
