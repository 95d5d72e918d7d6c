#pragma once

#include <kvr_core/device.h>
#include <kvr_core/device_hold.h>

namespace kvr::math::detail {

using kvr::device_hold;

// The device at the root of a node's tree, or null.
inline kvr::device* device_of(const kvr::data_model_node* node)
{
    return node ? qobject_cast<kvr::device*>(node->root()) : nullptr;
}

} // namespace kvr::math::detail
