#pragma once

#include "device.h"
#include "kvr_core_global.h"

namespace kvr {

// Scoped hold of a device's input lock: the one spelling of that lock outside
// the device itself.
//
// The problem. A driver's thread distributes every block of a device under the
// device's recursive input lock (device::lock_ai): calibration into the input
// channels, derived channels, analysis objects, recorders and script callbacks
// all run inside it. Any other thread that reads or changes that tree while
// samples may flow must hold the same lock, and every lock it holds besides
// must be ordered with it, or two threads wait on each other.
//
// The lock order, everywhere in the system:
//   1. device input locks. Two or more devices at once are taken in the order
//      of their identity (their address), never in the order of the caller's
//      arguments: device_pair_hold does this for two.
//   2. then the mutex of whatever the block feeds (an analysis object's output
//      mutex, a recorder's writer, a controller's rings, a script engine's
//      lock).
// A thread that holds a lock of rank 2 never waits for a device input lock.
// The one exception is a lock that the delivering thread only ever tries
// (the script engine's lock in its data callback): the delivery skips a block
// instead of waiting, so no cycle can close.
//
// Guarantee. The device locked at construction is the one unlocked, whatever
// happens to the tree meanwhile; without a device nothing is locked. unlock()
// lets go early (a setter then emits its signals outside the lock), and the
// destructor unlocks only what is still held.
//
//     void filter::set_band(double low, double high)
//     {
//         kvr::device_hold hold(this);   // this channel's root device, if any
//         m_low = low;
//         m_high = high;
//         redesign();
//         hold.unlock();
//         emit band_changed();
//     }
class KVR_CORE_EXPORT device_hold
{
public:
    // The lock of this device itself.
    explicit device_hold(const kvr::device* device);
    // The lock of the device at the root of the node's tree (a channel's
    // driver), nothing when the root is not a device.
    explicit device_hold(const kvr::data_model_node* node);
    ~device_hold();
    device_hold(const device_hold&) = delete;
    device_hold& operator=(const device_hold&) = delete;

    // The device held, null once unlocked or without one.
    const kvr::device* held() const { return m_device; }
    void unlock();

private:
    const kvr::device* m_device;
};

} // namespace kvr
