/*
 * Pairs a point with a tree node, or with none when the shorter constructor is used. Both pointers
 * are stored without taking ownership.
 */
#include "kvrd/data/routesModel/routes_item.h"

namespace kvrd::data::routesModel {

routes_item::routes_item(kvrd::data::pointModels::points_item* point, QObject* parent)
    : QObject(parent), point(point)
{
}

routes_item::routes_item(kvrd::data::pointModels::points_item* point,
                         kvrd::data::mainModel::main_model_item* node, QObject* parent)
    : QObject(parent), point(point), node(node)
{
}

} // namespace kvrd::data::routesModel
