#include "kvrd/data/masterValue/master_value_model.h"

#include "kvrd/data/masterValue/master_value.h"
#include "kvrd/data/masterValue/master_value_item.h"

#include <QBrush>

#include <array>

namespace kvrd::data::masterValue {

namespace {

enum column
{
    keyColumn,
    abColumn,
    bcColumn,
    cdColumn,
    colorColumn,
    addressColumn,
    columns
};

constexpr std::array<const char*, 9> palette = {"#0074ff",    "green",      "red",
                                                "blueviolet", "brown",      "burlywood",
                                                "cadetblue",  "chartreuse", "cornflowerblue"};

bool sameSteps(const QList<QVariant>& a, const QList<QVariant>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const bool textA = a.at(i).typeId() == QMetaType::QString;
        const bool textB = b.at(i).typeId() == QMetaType::QString;
        if (textA != textB || a.at(i) != b.at(i))
            return false;
    }
    return true;
}

} // namespace

master_value_model::master_value_model(QObject* parent) : QAbstractTableModel(parent) {}

master_value_model::master_value_model(const QJsonArray& json, QObject* parent) : QAbstractTableModel(parent)
{
    m_items.reserve(json.size());
    for (const QJsonValue& value : json)
        m_items.append(new master_value_item(value, this));
}

master_value_model::~master_value_model()
{
    qDeleteAll(m_items);
}

void master_value_model::addItem(const QVariant& key, const QList<QVariant>* address)
{
    const QString text = key.toString();
    if (!address || address->isEmpty() || text.trimmed().isEmpty() || isKeyDuplikate(key) ||
        isAddressDuplikate(address))
        return;
    auto* item = new master_value_item(text, *address, this);
    item->color = getNextColor();
    beginResetModel();
    m_items.append(item);
    endResetModel();
}

void master_value_model::replaceItem(master_value_item* item, const QModelIndex& index)
{
    if (!item || !holdsRow(index) || m_items.contains(item))
        return;
    beginResetModel();
    item->setParent(this);
    master_value_item* old = m_items.at(index.row());
    m_items[index.row()] = item;
    delete old;
    endResetModel();
}

void master_value_model::deleteItem(const QModelIndex& index)
{
    if (!holdsRow(index))
        return;
    beginResetModel();
    delete m_items.takeAt(index.row());
    endResetModel();
}

bool master_value_model::isKeyDuplikate(const QVariant& key) const
{
    return getItem(key.toString()) != nullptr;
}

bool master_value_model::isAddressDuplikate(const QList<QVariant>* address) const
{
    if (!address)
        return false;
    for (const master_value_item* item : m_items) {
        if (sameSteps(item->address, *address))
            return true;
    }
    return false;
}

master_value_item* master_value_model::getItem(const QString& key) const
{
    for (master_value_item* item : m_items) {
        if (item->key == key)
            return item;
    }
    return nullptr;
}

QStringList master_value_model::getKeys() const
{
    QStringList keys;
    keys.reserve(m_items.size());
    for (const master_value_item* item : m_items)
        keys.append(item->key);
    return keys;
}

QColor master_value_model::getNextColor() const
{
    return QColor(QLatin1String(palette[size_t(m_items.size()) % palette.size()]));
}

QJsonArray master_value_model::modelToJson() const
{
    QJsonArray array;
    for (const master_value_item* item : m_items)
        array.append(item->itemToJson());
    return array;
}

QJsonObject master_value_model::getMasterObject(const QJsonValue& result) const
{
    QJsonObject values;
    for (const master_value_item* item : m_items) {
        const QJsonValue value = master_value::getMasterValue(&result, item->address);
        if (value.isUndefined())
            values.remove(item->key);
        else
            values.insert(item->key, value);
    }
    return values;
}

int master_value_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int master_value_model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant master_value_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case keyColumn:
        return tr("Key");
    case abColumn:
        return tr("A/B");
    case bcColumn:
        return tr("B/C");
    case cdColumn:
        return tr("C/D");
    case colorColumn:
        return tr("Color");
    case addressColumn:
        return tr("Address");
    default:
        return QVariant();
    }
}

QVariant master_value_model::data(const QModelIndex& index, int role) const
{
    if (!holdsRow(index))
        return QVariant();
    const master_value_item* item = m_items.at(index.row());
    switch (role) {
    case Qt::BackgroundRole:
        return index.column() == colorColumn ? QBrush(item->color) : QBrush();
    case Qt::TextAlignmentRole:
        return uint(Qt::AlignCenter);
    case Qt::DisplayRole:
        switch (index.column()) {
        case keyColumn:
            return item->key;
        case abColumn:
            return QString::number(item->ab, 'f', 2);
        case bcColumn:
            return QString::number(item->bc, 'f', 2);
        case cdColumn:
            return QString::number(item->cd, 'f', 2);
        case addressColumn:
            return item->getSerializedAddress();
        default:
            return QVariant();
        }
    default:
        return QVariant();
    }
}

bool master_value_model::holdsRow(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.row() < m_items.size();
}

} // namespace kvrd::data::masterValue
