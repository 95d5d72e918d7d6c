#pragma once

#include "kvrd/kvrd_global.h"

#include <QList>
#include <QMap>
#include <QObject>

namespace kvrd::data::signalModels {
class devices_item;
}

namespace kvrd::data::pointModels {
class points_model;
}

namespace kvrd::data::mainModel {
class main_model;
class main_model_item;
} // namespace kvrd::data::mainModel

namespace kvrd::data::routesModel {

class routes_model;

// The routes of a project per device: for every non-mobile device selected by
// a point of the tree, one route per route starter of the tree (each
// subtree's starters before its own node) that covers at least one point of
// that device. A starter nested in another gives overlapping routes. Built
// once, at construction; later changes of the tree are not followed.
//
// Ownership: the container owns its route lists and the route models in them
// (and so their entries), and every empty list it handed out for a device
// without routes; all are freed with it. The tree, the points and the devices
// are borrowed. GUI thread only.
class KVRD_EXPORT routes_container : public QObject
{
    Q_OBJECT

public:
    routes_container(kvrd::data::mainModel::main_model* tree, kvrd::data::pointModels::points_model* points,
                     QObject* parent = nullptr);
    ~routes_container() override;

    // The device's own list; for a device that is not in the map, a new
    // empty list (kept by the container, not added to the map).
    QList<routes_model*>* getRoutesByDeviceItem(kvrd::data::signalModels::devices_item* device);
    // The route starters of the device's routes, in route order.
    QList<kvrd::data::mainModel::main_model_item*>
    getRouteStartersByDevice(kvrd::data::signalModels::devices_item* device) const;
    // The devices of the map, ordered by the device object's address.
    QList<kvrd::data::signalModels::devices_item*> getAllDevices() const;

private:
    QMap<kvrd::data::signalModels::devices_item*, QList<routes_model*>*> m_routes;
    QList<QList<routes_model*>*> m_handedOut;
};

} // namespace kvrd::data::routesModel
