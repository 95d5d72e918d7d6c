/*
 * Presents a list of devices as a table with one row per device, and loads and saves that list as
 * a JSON array. Changes to the list run inside a full model reset and are followed by signals, so
 * receivers already see the new rows. The model also listens to each item it takes in and resets
 * its views when that item reports changed data. Items still in the list are deleted with the
 * model.
 */
#include "kvrd/data/signalModels/devices_model.h"

#include "kvrd/data/signalModels/devices_item.h"

#include <QJsonArray>

namespace kvrd::data::signalModels {

namespace {

enum column
{
    aliasColumn = 0,
    modelColumn = 1,
    idColumn = 2,
    // Has an empty header and no cell data; it only widens the table.
    spareColumn = 3,
    columns = 4
};

} // namespace

devices_model::devices_model(QObject* parent) : QAbstractTableModel(parent) {}

devices_model::~devices_model()
{
    qDeleteAll(m_items);
}

int devices_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int devices_model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant devices_model::data(const QModelIndex& index, int role) const
{
    const devices_item* item = itemFromIndex(index);
    // A null item means an invalid index or a row past the end.
    if (!item)
        return QVariant();
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case aliasColumn:
            return item->alias;
        case modelColumn:
            return modelText(item);
        case idColumn:
            return item->deviceId;
        default:
            return QVariant();
        }
    }
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == modelColumn || index.column() == idColumn)
            return uint(Qt::AlignCenter);
        return uint(Qt::AlignVCenter);
    }
    return QVariant();
}

QVariant devices_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case aliasColumn:
        return tr("Alias");
    case modelColumn:
        return tr("Model");
    case idColumn:
        return tr("Id");
    case spareColumn:
        return QString();
    default:
        return QVariant();
    }
}

devices_item* devices_model::itemFromIndex(const QModelIndex& index) const
{
    return index.isValid() ? getItemByIndex(index.row()) : nullptr;
}

devices_item* devices_model::getItemByIndex(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items.at(row) : nullptr;
}

devices_item* devices_model::getItemByUuid(const QUuid& uuid) const
{
    // Searches from the end, so of several items with the same uuid the one added last is found.
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it)
        if ((*it)->uuid == uuid)
            return *it;
    return nullptr;
}

void devices_model::append(devices_item* item)
{
    // The same pointer must not be listed twice, or the destructor would delete it twice.
    if (!item || m_items.contains(item))
        return;
    beginResetModel();
    m_items.append(item);
    endResetModel();
    emit modelChanged();
    follow(item);
}

void devices_model::replace(const QModelIndex& index, devices_item* item)
{
    devices_item* old = itemFromIndex(index);
    if (!old || !item || m_items.contains(item))
        return;
    beginResetModel();
    m_items[index.row()] = item;
    endResetModel();
    // The old item is no longer in the list and isn't deleted here; this signal hands its pointer
    // to the receivers.
    emit itemReplaced(old, item);
    emit modelChanged();
    follow(item);
}

void devices_model::removeAt(int row)
{
    devices_item* item = getItemByIndex(row);
    if (!item)
        return;
    beginResetModel();
    m_items.removeAt(row);
    endResetModel();
    // As in replace, the item leaves the list undeleted, and its pointer goes out with this signal
    // after the row has gone.
    emit itemRemoved(item);
    emit modelChanged();
}

QJsonDocument devices_model::modelToJson() const
{
    QJsonArray array;
    for (const devices_item* item : m_items)
        array.append(item->itemToJson());
    return QJsonDocument(array);
}

void devices_model::jsonToModel(QJsonDocument* doc)
{
    if (!doc || !doc->isArray())
        return;
    const QJsonArray array = doc->array();
    // Loaded devices are added behind those already listed, with one reset each. An array element
    // that isn't an object gives an item with default fields.
    for (const QJsonValue& value : array)
        append(new devices_item(value.toObject(), nullptr));
}

QStringList* devices_model::getDevicesList() const
{
    // The caller receives the list and has to delete it. An entry reads "alias [model]", for
    // example "Van [Mobile]" for a mobile device.
    auto* list = new QStringList;
    for (const devices_item* item : m_items)
        list->append(item->alias + QStringLiteral(" [") + modelText(item) + QLatin1Char(']'));
    return list;
}

void devices_model::follow(devices_item* item)
{
    // An item that is removed and later appended again may still be connected; the unique flag
    // keeps it at one reset per change.
    connect(item, &devices_item::dataChanged, this, &devices_model::announceReset, Qt::UniqueConnection);
}

void devices_model::announceReset()
{
    beginResetModel();
    endResetModel();
}

QString devices_model::modelText(const devices_item* item) const
{
    return item->isMobile ? tr("Mobile") : item->deviceName;
}

} // namespace kvrd::data::signalModels
