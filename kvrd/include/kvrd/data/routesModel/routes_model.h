#pragma once

#include "kvrd/kvrd_global.h"

#include <QAbstractTableModel>
#include <QList>
#include <QModelIndex>
#include <QSet>
#include <QVariant>

namespace kvrd::data::signalModels {
class devices_item;
}

namespace kvrd::data::pointModels {
class points_item;
class points_model;
} // namespace kvrd::data::pointModels

namespace kvrd::data::mainModel {
class main_model_item;
}

namespace kvrd::data::routesModel {

class routes_item;

// One route: the ordered entries of points measured with one device, and the
// tree node at which the route starts (set by routes_container, else null).
// A table model in form only: it has no rows or columns, and tools use its
// list operations.
//
// Ownership: the route owns its entries (created without Qt parent, deleted
// with the route); the device, the points and the nodes are borrowed.
// GUI thread only.
class KVRD_EXPORT routes_model : public QAbstractTableModel
{
    Q_OBJECT

public:
    // No entries.
    explicit routes_model(kvrd::data::signalModels::devices_item* device, QObject* parent = nullptr);
    // The node's point with the node, when the point exists and refers to a
    // device (whatever its device-selected flag), which becomes the route's
    // device; otherwise no entries and no device, and a debug line.
    routes_model(kvrd::data::mainModel::main_model_item* node, kvrd::data::pointModels::points_model* points,
                 QObject* parent = nullptr);
    // The points that have this device selected, in the point model's order, without nodes.
    routes_model(kvrd::data::pointModels::points_model* points,
                 kvrd::data::signalModels::devices_item* device, QObject* parent = nullptr);
    // One entry per node (its point looked up by UUID, possibly null), in list order.
    routes_model(QList<kvrd::data::mainModel::main_model_item*>* nodes,
                 kvrd::data::signalModels::devices_item* device,
                 kvrd::data::pointModels::points_model* points, QObject* parent = nullptr);
    // The same in the set's iteration order.
    routes_model(QSet<kvrd::data::mainModel::main_model_item*>* nodes,
                 kvrd::data::signalModels::devices_item* device,
                 kvrd::data::pointModels::points_model* points, QObject* parent = nullptr);
    // One entry without node per point, in the set's iteration order.
    routes_model(QSet<kvrd::data::pointModels::points_item*>* points,
                 kvrd::data::signalModels::devices_item* device, QObject* parent = nullptr);
    // One entry without node; the device is the point's selected-device pointer.
    explicit routes_model(kvrd::data::pointModels::points_item* point, QObject* parent = nullptr);
    ~routes_model() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The entries of this point, in entry order; the caller owns the list
    // (not the entries).
    QList<routes_item*>* getItemsByPoint(kvrd::data::pointModels::points_item* point) const;
    // The distinct points of the entries in order of first appearance (null
    // once when an entry has no point).
    QList<kvrd::data::pointModels::points_item*> getPoints() const;
    // The parent nodes of the entries' point nodes; entries without node are
    // skipped, a point node without parent node gives null.
    QSet<kvrd::data::mainModel::main_model_item*> getAllObjects() const;

    QList<routes_item*> items;
    kvrd::data::signalModels::devices_item* device = nullptr;
    kvrd::data::mainModel::main_model_item* routeStarter = nullptr;

private:
    template <typename Nodes>
    void appendNodes(const Nodes& nodes, kvrd::data::pointModels::points_model* points);
};

} // namespace kvrd::data::routesModel
