/*
 * Builds the routes of each device in the tree, one for each starter that yields nodes for that
 * device. All of this happens in the constructor, so later changes to the tree do not show up. The
 * container owns the lists and the routes it built.
 */
#include "kvrd/data/routesModel/routes_container.h"

#include "kvrd/data/mainModel/main_model.h"
#include "kvrd/data/mainModel/main_model_item.h"
#include "kvrd/data/routesModel/routes_model.h"

namespace kvrd::data::routesModel {

using kvrd::data::mainModel::main_model_item;
using kvrd::data::signalModels::devices_item;

routes_container::routes_container(kvrd::data::mainModel::main_model* tree,
                                   kvrd::data::pointModels::points_model* points, QObject* parent)
    : QObject(parent)
{
    if (!tree)
        return;
    const QSet<devices_item*> devices = tree->getAllDevices();
    const QList<main_model_item*> starters = tree->getAllRouteStarters();
    for (devices_item* device : devices) {
        auto* routes = new QList<routes_model*>;
        for (main_model_item* starter : starters) {
            QList<main_model_item*> nodes;
            starter->getRouteItems(&nodes, points, device);
            // A starter with no nodes for this device gives no route, so starters listed later
            // have at least one node behind them.
            if (nodes.isEmpty())
                continue;
            auto* route = new routes_model(&nodes, device, points);
            route->routeStarter = starter;
            routes->append(route);
        }
        // Done even when the list is empty, so that getAllDevices() also returns devices without
        // routes.
        m_routes.insert(device, routes);
    }
}

routes_container::~routes_container()
{
    for (QList<routes_model*>* routes : std::as_const(m_routes)) {
        qDeleteAll(*routes);
        delete routes;
    }
    // The caller may have filled a handed-out list; its routes are the caller's.
    qDeleteAll(m_handedOut);
}

// The returned list belongs to the container in both cases. An unknown device gets a new empty
// list on each call, kept until the container is destroyed.
QList<routes_model*>* routes_container::getRoutesByDeviceItem(devices_item* device)
{
    if (QList<routes_model*>* routes = m_routes.value(device))
        return routes;
    auto* empty = new QList<routes_model*>;
    m_handedOut.append(empty);
    return empty;
}

QList<main_model_item*> routes_container::getRouteStartersByDevice(devices_item* device) const
{
    QList<main_model_item*> starters;
    if (const QList<routes_model*>* routes = m_routes.value(device)) {
        for (const routes_model* route : *routes)
            starters.append(route->routeStarter);
    }
    return starters;
}

QList<devices_item*> routes_container::getAllDevices() const
{
    return m_routes.keys();
}

} // namespace kvrd::data::routesModel
