/*
 * Builds the "Scripts" branch with one row per file of the project, name first and sync state
 * beside it. The list is read once, here, and a null project leaves the branch empty.
 */
#include "kvrd/data/sync/sync_model_scripts_item.h"

#include "kvrd/data/sync/r_project.h"
#include "kvrd/data/sync/sync_model_script_item.h"
#include "kvrd/data/sync/sync_model_state_item.h"

namespace kvrd::data::sync::tree {

sync_model_scripts_item::sync_model_scripts_item(r_project* project)
    : sync_model_base_item(QObject::tr("Scripts"), NODE_SCRIPTS)
{
    if (!project)
        return;
    for (r_file* file : std::as_const(project->scripts))
        appendRow({new sync_model_script_item(file), new sync_model_state_item(file)});
}

} // namespace kvrd::data::sync::tree
