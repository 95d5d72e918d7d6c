/*
 * Shows a script file in the tree by its file name, read from the file on each call; other roles,
 * or a cleared record, fall to the base item.
 */
#include "kvrd/data/sync/sync_model_script_item.h"

#include "kvrd/data/sync/r_file.h"

namespace kvrd::data::sync::tree {

sync_model_script_item::sync_model_script_item(r_file* bound)
    : sync_model_base_item(bound, NODE_SCRIPT), file(bound)
{
}

QVariant sync_model_script_item::data(int role) const
{
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && record)
        return file->fileName;
    return sync_model_base_item::data(role);
}

} // namespace kvrd::data::sync::tree
