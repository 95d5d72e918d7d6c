#pragma once

#include "kvrd/data/sync/sync_model_base_item.h"

namespace kvrd::data::sync {
class r_object_structure;
}

namespace kvrd::data::sync::tree {

// The "Object structure" row, with the record's state icon.
class KVRD_EXPORT sync_model_object_structure_item : public sync_model_base_item
{
public:
    sync_model_object_structure_item(kvrd::data::sync::r_object_structure* structure, syncNodeType kind);

    kvrd::data::sync::r_object_structure* structure;
};

} // namespace kvrd::data::sync::tree
