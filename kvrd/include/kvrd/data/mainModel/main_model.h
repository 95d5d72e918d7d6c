#pragma once

#include "kvrd/data/customTypes.h"
#include "kvrd/kvrd_global.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace kvrd::storage {
class local_storage;
}

namespace kvrd::data::signalModels {
class devices_item;
}

namespace kvrd::data::pointModels {
class points_item;
class points_model;
} // namespace kvrd::data::pointModels

namespace kvrd::data::recordModels {
class records_item;
}

namespace kvrd::data::mainModel {

class main_model_item;

// The object tree of a project: one column of main_model_item nodes. Groups
// and objects stand at the top level or under groups, point nodes only under
// objects (a point at most once per object). Nodes move by an in-process drag
// ("configurator/index"), points are placed by dragging rows of the points
// model ("point/index"). Point nodes show their device. The document
// `_model.json` is the array of the top-level nodes' JSON.
class KVRD_EXPORT main_model : public QStandardItemModel
{
    Q_OBJECT

public:
    main_model(kvrd::data::pointModels::points_model* points, kvrd::storage::local_storage* storage,
               QObject* parent = nullptr);

    QJsonDocument modelToJson() const;
    // Appends the document's top-level nodes; point nodes without a point are left out.
    void jsonToModel(QJsonDocument* doc);

    QList<main_model_item*> getAllRouteStarters() const;
    QSet<kvrd::data::signalModels::devices_item*> getAllDevices() const;
    void getObjectByUUID(const QUuid& uuid, main_model_item** out) const;
    void getPointByUUID(const QUuid& uuid, main_model_item* object, main_model_item** out) const;

    QStringList getObjectNames() const;
    QString getObjectType(kvrd::customTypes::objectType type) const;

    bool canInsertNode(kvrd::customTypes::nodeType type, const QModelIndex& parent, const QUuid& uuid,
                       const main_model_item* item) const;
    bool checkParent(const QModelIndex& ancestor, const QModelIndex& index) const;
    bool checkDuplikateObjectName(const QModelIndex& index) const;

    // The result rows. A point node without a parent node writes nothing.
    void insertObjectResult(main_model_item* object, const QString& tag, const QJsonObject& result);
    void insertPointResult(main_model_item* pointNode, kvrd::data::pointModels::points_item* point,
                           kvrd::data::recordModels::records_item* record, const QString& tag,
                           const QJsonObject& result, const QJsonObject& debug);
    void insertPointResultWithObjectOptions(main_model_item* pointNode,
                                            kvrd::data::pointModels::points_item* point,
                                            kvrd::data::recordModels::records_item* record,
                                            const QString& tag, const QJsonObject& result,
                                            const QJsonObject& debug, const QJsonObject& objectOptions);
    void insertPointAnalizerResult(kvrd::data::pointModels::points_item* point,
                                   kvrd::data::recordModels::records_item* record, const QJsonObject& result,
                                   const QJsonObject& debug);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;

    kvrd::data::pointModels::points_model* pointsModel;
    kvrd::storage::local_storage* storage;

public slots:
    void refreshModel();

signals:
    void modified();
    void expendMe(const QModelIndex& index);
    void expendAll();

private:
    // The node of an index of this model in column 0; null otherwise.
    main_model_item* nodeOf(const QModelIndex& index) const;
    // Whether a valid index belongs to this model in column 0 and holds a node.
    bool isNodeIndex(const QModelIndex& index) const;
    QList<main_model_item*> topNodes() const;
};

} // namespace kvrd::data::mainModel
