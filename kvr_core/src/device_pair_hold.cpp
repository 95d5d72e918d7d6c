/*
 * Locks two devices for a scope in address order, so that two threads naming the same pair in
 * opposite order cannot deadlock.
 */
#include "kvr_core/device_pair_hold.h"

#include "kvr_core/device.h"

#include <functional>

namespace kvr {

namespace {

const kvr::device* root_device(const kvr::data_model_node* node)
{
    return node ? qobject_cast<const kvr::device*>(node->root()) : nullptr;
}

} // namespace

device_pair_hold::device_pair_hold(const kvr::device* first, const kvr::device* second)
{
    lock(first, second);
}

device_pair_hold::device_pair_hold(const kvr::data_model_node* first, const kvr::data_model_node* second)
{
    lock(root_device(first), root_device(second));
}

device_pair_hold::~device_pair_hold()
{
    unlock();
}

void device_pair_hold::lock(const kvr::device* first, const kvr::device* second)
{
    // A device paired with itself is locked once.
    if (first == second)
        second = nullptr;
    // std::less gives a total order over unrelated pointers, where < does not.
    if (second && (!first || std::less<const kvr::device*>()(second, first)))
        std::swap(first, second);
    // A lone device ends up in m_low: (null, d) has been swapped to (d, null).
    m_low = first;
    m_high = second;
    if (m_low)
        m_low->lock_ai();
    if (m_high)
        m_high->lock_ai();
}

void device_pair_hold::unlock()
{
    // Released in reverse order; the pointers are then cleared so that the destructor does not
    // unlock again.
    if (m_high)
        m_high->unlock_ai();
    if (m_low)
        m_low->unlock_ai();
    m_low = m_high = nullptr;
}

} // namespace kvr
