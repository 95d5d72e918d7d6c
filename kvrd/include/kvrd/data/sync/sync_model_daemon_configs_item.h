#pragma once

#include "kvrd/data/sync/sync_model_base_item.h"

namespace kvrd::data::sync {
class r_project;
}

namespace kvrd::data::sync::tree {

// The "Daemon configs" group: one row per point-configuration file record of the container, in key order.
class KVRD_EXPORT sync_model_daemon_configs_item : public sync_model_base_item
{
public:
    explicit sync_model_daemon_configs_item(kvrd::data::sync::r_project* project);
};

} // namespace kvrd::data::sync::tree
