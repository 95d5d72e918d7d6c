#pragma once

#include "kvrd/kvrd_global.h"

#include <QAbstractTableModel>
#include <QJsonDocument>
#include <QList>
#include <QStringList>
#include <QUuid>

namespace kvrd::data::signalModels {

class devices_item;

// The acquisition devices of a project, one row each: "Alias", "Model" (the
// driver id, or "Mobile" for a mobile route recorder), "Id" and an empty
// column. The model owns the devices appended or read into it; removeAt and
// replace hand the device that leaves back to the caller. A device's
// dataChanged() resets the model for its views. The devices document is
// modelToJson(): an array of device objects in model order.
class KVRD_EXPORT devices_model : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit devices_model(QObject* parent = nullptr);
    ~devices_model() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    devices_item* itemFromIndex(const QModelIndex& index) const;
    devices_item* getItemByIndex(int row) const;
    // The last device in list order with that UUID, or null.
    devices_item* getItemByUuid(const QUuid& uuid) const;
    const QList<devices_item*>& items() const { return m_items; }

    // Takes ownership; a null device or one already in the model changes nothing.
    void append(devices_item* item);
    // Puts the device at the index's row; the device that leaves is the caller's.
    void replace(const QModelIndex& index, devices_item* item);
    // Takes the device at the row out; it is the caller's from then on.
    void removeAt(int row);

    QJsonDocument modelToJson() const;
    // Appends one device per element of the document's array.
    void jsonToModel(QJsonDocument* doc);
    // "alias [driver id]" per device ("Mobile" for a mobile one); the caller owns the list.
    QStringList* getDevicesList() const;

signals:
    void itemReplaced(kvrd::data::signalModels::devices_item* targetItem,
                      kvrd::data::signalModels::devices_item* newItem);
    void itemRemoved(kvrd::data::signalModels::devices_item* removedItem);
    void modelChanged();

private:
    void follow(devices_item* item);
    void announceReset();
    QString modelText(const devices_item* item) const;

    QList<devices_item*> m_items;
};

} // namespace kvrd::data::signalModels
