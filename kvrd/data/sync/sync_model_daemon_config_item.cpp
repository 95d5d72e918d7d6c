#include "kvrd/data/sync/sync_model_daemon_config_item.h"

#include "kvrd/data/sync/r_file.h"

namespace kvrd::data::sync::tree {

sync_model_daemon_config_item::sync_model_daemon_config_item(r_file* bound)
    : sync_model_base_item(bound, NODE_DAEMON_CONFIG), file(bound)
{
}

QVariant sync_model_daemon_config_item::data(int role) const
{
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && record)
        return file->fileName;
    return sync_model_base_item::data(role);
}

} // namespace kvrd::data::sync::tree
