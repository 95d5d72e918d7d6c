#include "kvrd/data/sync/sync_model_project_options_item.h"

#include "kvrd/data/sync/r_project_options.h"

namespace kvrd::data::sync::tree {

sync_model_project_options_item::sync_model_project_options_item(r_project_options* bound, syncNodeType kind)
    : sync_model_base_item(bound, kind), options(bound)
{
    setData(QObject::tr("Project options"), Qt::DisplayRole);
}

} // namespace kvrd::data::sync::tree
