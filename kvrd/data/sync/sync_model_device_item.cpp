#include "kvrd/data/sync/sync_model_device_item.h"

#include "kvrd/data/sync/r_device.h"

namespace kvrd::data::sync::tree {

sync_model_device_item::sync_model_device_item(r_device* bound)
    : sync_model_base_item(bound, NODE_DEVICE), device(bound)
{
}

QVariant sync_model_device_item::data(int role) const
{
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && record) {
        const QLatin1String key("alias");
        return sideName(device->state, device->localJson.value(key).toString(),
                        device->remoteJson.value(key).toString());
    }
    return sync_model_base_item::data(role);
}

} // namespace kvrd::data::sync::tree
