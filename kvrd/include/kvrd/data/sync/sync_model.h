#pragma once

#include "kvrd/kvrd_global.h"

#include <QStandardItemModel>

namespace kvrd::data::sync {
class r_project;
}

namespace kvrd::data::sync::tree {

// The synchronisation state of a whole project as a two-column tree
// ("Object", "State") below one "Main" row: project options, object
// structure, then the groups of points (each with its recordings, result
// counts and debug sessions), devices, scripts and point configurations.
// Rows repaint on their record's changed() and vanish when it is destroyed;
// new records show up after refreshModel(). GUI thread only; the container
// is borrowed.
class KVRD_EXPORT sync_model : public QStandardItemModel
{
    Q_OBJECT
public:
    sync_model(kvrd::data::sync::r_project* project, QObject* parent);

    // Rebuilds the whole tree from the container's current records, as one
    // model reset.
    void refreshModel();

    kvrd::data::sync::r_project* project;
};

} // namespace kvrd::data::sync::tree
