#pragma once

#include "kvrd/data/sync/sync_model_base_item.h"

namespace kvrd::data::sync {
class r_point;
}

namespace kvrd::data::sync::tree {

// A self-contained recordings summary of a point, bound to the point
// record: the rows "New local records" and "New remote records" with their
// counts. The built tree does not use it.
class KVRD_EXPORT sync_model_records_item : public sync_model_base_item
{
public:
    explicit sync_model_records_item(kvrd::data::sync::r_point* point);
};

} // namespace kvrd::data::sync::tree
