#pragma once

#include "kvrd/data/sync/sync_model_base_item.h"

namespace kvrd::data::sync {
class r_point;
}

namespace kvrd::data::sync::tree {

// The second cell beside a recordings node: the number of the point's
// recordings in LOCAL (kind 8), REMOTE (9) or BOTH (10), or for the group
// (11) "BOTH / REMOTE / LOCAL". Repaints with the point record.
class KVRD_EXPORT sync_model_record_options_item : public sync_model_base_item
{
public:
    sync_model_record_options_item(kvrd::data::sync::r_point* point, syncNodeType kind);
    QVariant data(int role = Qt::UserRole + 1) const override;

    kvrd::data::sync::r_point* point;
};

} // namespace kvrd::data::sync::tree
