#pragma once

#include "kvrd/data/sync/sync_model_base_item.h"

namespace kvrd::data::sync {
class r_device;
}

namespace kvrd::data::sync::tree {

// A device row: named by its "alias" by the naming rule, with its state icon.
class KVRD_EXPORT sync_model_device_item : public sync_model_base_item
{
public:
    explicit sync_model_device_item(kvrd::data::sync::r_device* device);
    QVariant data(int role = Qt::UserRole + 1) const override;

    kvrd::data::sync::r_device* device;
};

} // namespace kvrd::data::sync::tree
