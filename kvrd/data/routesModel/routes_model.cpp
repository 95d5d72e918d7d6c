/*
 * Holds a route as a list of routes_item objects, each joining a point to a tree node or to none.
 * The constructors differ in their source: nodes are matched to points by uuid, while points are
 * taken as they are. The model owns the items but not the points or nodes. It reports no rows or
 * columns to a view, so callers read it through its getters.
 */
#include "kvrd/data/routesModel/routes_model.h"

#include "kvrd/data/mainModel/main_model_item.h"
#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/pointModels/points_model.h"
#include "kvrd/data/routesModel/routes_item.h"
#include "kvrd_log.h"

namespace kvrd::data::routesModel {

using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using kvrd::data::signalModels::devices_item;

routes_model::routes_model(devices_item* device, QObject* parent)
    : QAbstractTableModel(parent), device(device)
{
}

// The device comes from the node's point. If the node, the point or its device is missing, the
// route stays empty.
routes_model::routes_model(main_model_item* node, points_model* points, QObject* parent)
    : QAbstractTableModel(parent)
{
    points_item* point = node && points ? points->getPointByUuid(node->uuid) : nullptr;
    if (!point || !point->deviceItem) {
        kvrd::log::debug(u"routes_model", QStringLiteral("Error creating route with unknown device"));
        return;
    }
    items.append(new routes_item(point, node));
    device = point->deviceItem;
}

routes_model::routes_model(points_model* points, devices_item* device, QObject* parent)
    : QAbstractTableModel(parent), device(device)
{
    if (!points)
        return;
    for (points_item* point : points->getPointsByDevice(device))
        items.append(new routes_item(point));
}

// Serves both lists and sets of nodes. A null node, or one whose uuid has no point, still gets an
// item with a null point, so three nodes give three items.
template <typename Nodes>
void routes_model::appendNodes(const Nodes& nodes, points_model* points)
{
    items.reserve(items.size() + nodes.size());
    for (main_model_item* node : nodes) {
        points_item* point = node && points ? points->getPointByUuid(node->uuid) : nullptr;
        items.append(new routes_item(point, node));
    }
}

routes_model::routes_model(QList<main_model_item*>* nodes, devices_item* device, points_model* points,
                           QObject* parent)
    : QAbstractTableModel(parent), device(device)
{
    if (nodes)
        appendNodes(*nodes, points);
}

// A set has no fixed order, so the order of the items can differ between runs.
routes_model::routes_model(QSet<main_model_item*>* nodes, devices_item* device, points_model* points,
                           QObject* parent)
    : QAbstractTableModel(parent), device(device)
{
    if (nodes)
        appendNodes(*nodes, points);
}

routes_model::routes_model(QSet<points_item*>* points, devices_item* device, QObject* parent)
    : QAbstractTableModel(parent), device(device)
{
    if (!points)
        return;
    for (points_item* point : std::as_const(*points))
        items.append(new routes_item(point));
}

// Adds one item even for a null point; the device is then null too.
routes_model::routes_model(points_item* point, QObject* parent)
    : QAbstractTableModel(parent), device(point ? point->deviceItem : nullptr)
{
    items.append(new routes_item(point));
}

routes_model::~routes_model()
{
    qDeleteAll(items);
}

int routes_model::rowCount(const QModelIndex&) const
{
    return 0;
}

int routes_model::columnCount(const QModelIndex&) const
{
    return 0;
}

QVariant routes_model::data(const QModelIndex&, int) const
{
    return QVariant();
}

// The caller must delete the returned list but not the items in it, which stay with the route. No
// match gives an empty list, not null.
QList<routes_item*>* routes_model::getItemsByPoint(points_item* point) const
{
    auto* list = new QList<routes_item*>;
    for (routes_item* item : items) {
        if (item->point == point)
            list->append(item);
    }
    return list;
}

// Each point appears once, in order of first use: A, B, A gives A, B. Items without a point add a
// single null entry.
QList<points_item*> routes_model::getPoints() const
{
    QList<points_item*> points;
    QSet<points_item*> seen;
    for (const routes_item* item : items) {
        if (!seen.contains(item->point)) {
            seen.insert(item->point);
            points.append(item->point);
        }
    }
    return points;
}

// Collects the parents of the nodes, so nodes under one parent count once. The cast gives null for
// a parent that is missing or of another type, and that null enters the set.
QSet<main_model_item*> routes_model::getAllObjects() const
{
    QSet<main_model_item*> objects;
    for (const routes_item* item : items) {
        if (item->node)
            objects.insert(dynamic_cast<main_model_item*>(item->node->parentNode()));
    }
    return objects;
}

} // namespace kvrd::data::routesModel
