#pragma once

#include "kvrd/kvrd_global.h"

#include <QObject>

namespace kvrd::data::pointModels {
class points_item;
}

namespace kvrd::data::mainModel {
class main_model_item;
}

namespace kvrd::data::routesModel {

// One entry of a route: a point, with the tree node it came from when known.
// Both are borrowed. The point is null when the node's UUID is unknown to the
// point model; the node is null for an entry made from a point alone.
class KVRD_EXPORT routes_item : public QObject
{
    Q_OBJECT

public:
    explicit routes_item(kvrd::data::pointModels::points_item* point, QObject* parent = nullptr);
    routes_item(kvrd::data::pointModels::points_item* point, kvrd::data::mainModel::main_model_item* node,
                QObject* parent = nullptr);

    kvrd::data::pointModels::points_item* point = nullptr;
    kvrd::data::mainModel::main_model_item* node = nullptr;
};

} // namespace kvrd::data::routesModel
