#pragma once

#include "kvrd/data/sync/sync_model_base_item.h"

namespace kvrd::data::sync {
class r_project;
}

namespace kvrd::data::sync::tree {

// The "Scripts" group: one row per script file record of the container, in key order.
class KVRD_EXPORT sync_model_scripts_item : public sync_model_base_item
{
public:
    explicit sync_model_scripts_item(kvrd::data::sync::r_project* project);
};

} // namespace kvrd::data::sync::tree
