#include "kvrd/data/sync/sync_model_daemon_configs_item.h"

#include "kvrd/data/sync/r_project.h"
#include "kvrd/data/sync/sync_model_daemon_config_item.h"
#include "kvrd/data/sync/sync_model_state_item.h"

namespace kvrd::data::sync::tree {

sync_model_daemon_configs_item::sync_model_daemon_configs_item(r_project* project)
    : sync_model_base_item(QObject::tr("Daemon configs"), NODE_DAEMON_CONFIGS)
{
    if (!project)
        return;
    for (r_file* file : std::as_const(project->daemonConfigs))
        appendRow({new sync_model_daemon_config_item(file), new sync_model_state_item(file)});
}

} // namespace kvrd::data::sync::tree
