#pragma once

#include "kvrd/data/sync/sync_model_base_item.h"

namespace kvrd::data::sync {
class r_project_options;
}

namespace kvrd::data::sync::tree {

// The "Project options" row, with the record's state icon.
class KVRD_EXPORT sync_model_project_options_item : public sync_model_base_item
{
public:
    sync_model_project_options_item(kvrd::data::sync::r_project_options* options, syncNodeType kind);

    kvrd::data::sync::r_project_options* options;
};

} // namespace kvrd::data::sync::tree
