#pragma once

#include "kvrd/kvrd_global.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QString>
#include <QUuid>

namespace kvrd::storage {
class local_storage;
}

namespace kvrd::data::signalModels {
class devices_item;
class devices_model;
} // namespace kvrd::data::signalModels

namespace kvrd::data::pointModels {

class points_item;

// The measuring points of a project as a six-column table ("Label",
// "Device", "Record\ntime", "Records\ncount", "Tacho", "Comment") in label
// order (case-sensitive; equal labels by ascending UUID). Every add, replace
// and delete is a model reset. Points are dragged onto the object tree as an
// in-process local_tree_mime_data of the format "point/index".
//
// Ownership: the model deletes the points it still holds when it is
// destroyed. A point displaced because another was filed under its UUID is
// released deferred; the points that deletePoint and replacePoint remove are
// their caller's.
class KVRD_EXPORT points_model : public QAbstractTableModel
{
    Q_OBJECT

public:
    points_model(const QString& path, kvrd::data::signalModels::devices_model* devicesModel,
                 kvrd::storage::local_storage* localStorage, QObject* parent = nullptr);
    ~points_model() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    points_item* getPointByUuid(const QUuid& uuid) const;
    // Braces optional, any case.
    points_item* getPointByUuid(const QString& uuid) const;
    QModelIndex getPointRowByUuid(const QUuid& uuid) const;
    points_item* getPointByRow(int row) const;
    // Every point, in ascending UUID order (the order of QUuid's operator<).
    QList<points_item*> pointsInUuidOrder() const;
    points_item* itemFromIndex(const QModelIndex& index) const;
    // In row order, the points that have this device selected.
    QList<points_item*> getPointsByDevice(const kvrd::data::signalModels::devices_item* device) const;

    // Takes ownership of the point; it also creates the point's recording folder.
    void addPoint(points_item* point);
    void replacePoint(points_item* oldPoint, points_item* newPoint);
    void deletePoint(const QModelIndex& index);
    // A copy under the next free number and a new UUID, without recordings;
    // not added. Without a device model, the source itself.
    points_item* clonePoint(points_item* source);

    // Adds the points of a points file under one model reset and one
    // modelChanged(); the points already held stay.
    void jsonToModel(QJsonDocument* document);
    QJsonDocument modelToJson() const;
    // "{uuid};label;comment\r\n" per point of these devices, in row order, in
    // Windows-1251 (the mobile recorders read it so): no header, no quoting.
    QByteArray modelToCsv(const QList<kvrd::data::signalModels::devices_item*>* devices) const;

    void setDevicesModel(kvrd::data::signalModels::devices_model* devicesModel);

signals:
    void modelChanged();
    void recordsChanged();
    void useForDiagnChanged();

private:
    void _indexModel();
    // Puts the point under its UUID; a different point filed there leaves
    // and is released deferred.
    void file(points_item* point);
    void resetViews();
    // Creates the point's recording folder and relays its signals.
    void takeIn(points_item* point);
    // Relays the point's records signals and its data changes (once).
    void connectPoint(points_item* point);
    QString deviceText(const points_item* point) const;
    QVariant tachoText(const points_item* point) const;
    bool isRow(const QModelIndex& index) const;

    QMap<QUuid, points_item*> _pointsMap;
    QMultiMap<QString, points_item*> _labelIndex;
    // _labelIndex in order, for row lookups.
    QList<points_item*> _rows;
    QString _path;
    kvrd::data::signalModels::devices_model* _devicesModel;
    kvrd::storage::local_storage* _localStorage;
};

} // namespace kvrd::data::pointModels
