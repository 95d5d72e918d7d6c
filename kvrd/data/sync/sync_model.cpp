#include "kvrd/data/sync/sync_model.h"

#include "kvrd/data/sync/r_project.h"
#include "kvrd/data/sync/sync_model_daemon_configs_item.h"
#include "kvrd/data/sync/sync_model_device_item.h"
#include "kvrd/data/sync/sync_model_object_structure_item.h"
#include "kvrd/data/sync/sync_model_point_item.h"
#include "kvrd/data/sync/sync_model_project_options_item.h"
#include "kvrd/data/sync/sync_model_scripts_item.h"
#include "kvrd/data/sync/sync_model_state_item.h"

#include <QSignalBlocker>

namespace kvrd::data::sync::tree {

sync_model::sync_model(r_project* container, QObject* parent) : QStandardItemModel(parent), project(container)
{
    refreshModel();
}

void sync_model::refreshModel()
{
    // The new tree is built detached, then swapped in under a single reset:
    // the model's own row signals inside it are held back.
    auto* main = new sync_model_base_item(QObject::tr("Main"), NODE_MAIN);
    auto* devices = new sync_model_base_item(QObject::tr("Devices"), NODE_DEVICES);
    auto* points = new sync_model_base_item(QObject::tr("Points"), NODE_POINTS);
    auto* scripts = new sync_model_scripts_item(project);
    auto* configs = new sync_model_daemon_configs_item(project);
    if (project) {
        const QList<r_point*> pointList = project->points.values();
        for (r_point* point : pointList)
            points->appendRow({new sync_model_point_item(point), new sync_model_state_item(point)});
        const QList<r_device*> deviceList = project->devices.values();
        for (r_device* device : deviceList)
            devices->appendRow({new sync_model_device_item(device), new sync_model_state_item(device)});
        main->appendRow({new sync_model_project_options_item(project->projectOptions, NODE_PROJECT_OPTIONS),
                         new sync_model_state_item(project->projectOptions)});
        main->appendRow(
            {new sync_model_object_structure_item(project->objectStructure, NODE_OBJECT_STRUCTURE),
             new sync_model_state_item(project->objectStructure)});
    }
    main->appendRow(points);
    main->appendRow(devices);
    main->appendRow(scripts);
    main->appendRow(configs);

    beginResetModel();
    {
        const QSignalBlocker blocker(this);
        clear();
        setColumnCount(2);
        setHorizontalHeaderLabels({tr("Object"), tr("State")});
        appendRow(main);
    }
    endResetModel();
}

} // namespace kvrd::data::sync::tree
