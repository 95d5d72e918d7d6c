#pragma once

#include "channel_columns.h"

#include <QAbstractTableModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMimeData>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstddef>

namespace kvrd::data::signalModels {

// The transposed table shared by the channel models of a device and of a
// recording: one column per channel in list order plus a spare column behind
// the last one (a drop target without values), one row per property. The
// table owns its channels (Item: a QObject with a (QJsonObject, QObject*)
// constructor and itemToJson()); a channel leaves only by deferred deletion.
// The subclass (Model) gives the rows, the cells and the two signals
// modelChanged() and colMoved(int), which the table emits, and chooses what a
// drop onto a channel's own column does.
template <class Model, class Item>
class channel_table : public QAbstractTableModel
{
public:
    ~channel_table() override { qDeleteAll(m_items); }

    int count() const { return int(m_items.size()); }
    const QList<Item*>& items() const { return m_items; }

    // The channel of the index's column; null for an invalid index and the spare column.
    Item* itemFromIndex(const QModelIndex& index) const
    {
        return isChannel(index) ? m_items.at(index.column()) : nullptr;
    }

    // Takes ownership. A null channel or one already in the list changes nothing.
    void append(Item* item)
    {
        if (!item || m_items.contains(item))
            return;
        beginResetModel();
        m_items.append(item);
        emit model().modelChanged();
        endResetModel();
    }

    // The old channel goes to deferred deletion and the model owns the new one.
    // An index outside the channels, a null channel or one already in the list
    // changes nothing (the channel stays its caller's).
    void replaceItem(const QModelIndex& index, Item* item)
    {
        if (!isChannel(index) || !item || m_items.contains(item))
            return;
        beginResetModel();
        m_items[index.column()]->deleteLater();
        m_items[index.column()] = item;
        emit model().modelChanged();
        endResetModel();
    }

    // Takes the channel out of the list and releases it, deferred like replaceItem.
    void deleteItem(const QModelIndex& index)
    {
        if (!isChannel(index))
            return;
        beginResetModel();
        m_items.takeAt(index.column())->deleteLater();
        emit model().modelChanged();
        endResetModel();
    }

    QJsonArray modelToJson() const
    {
        QJsonArray array;
        for (const Item* item : m_items)
            array.append(item->itemToJson());
        return array;
    }

    // Replaces the whole list, without a reset and without a signal; an element
    // that is no object gives a channel with the defaults.
    void jsonToModel(const QJsonArray& array)
    {
        qDeleteAll(m_items);
        m_items.clear();
        m_items.reserve(array.size());
        for (const QJsonValue& value : array)
            m_items.append(new Item(value.toObject(), nullptr));
    }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : count() + 1;
    }

    // Every cell, the spare column's included; the root takes drops only.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
    }

    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override { return {channel_columns::mimeType()}; }

    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        return channel_columns::mimeData(indexes);
    }

    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override
    {
        Q_UNUSED(action);
        Q_UNUSED(row);
        Q_UNUSED(column);
        return channel_columns::canDrop(data, parent, count());
    }

    // Views call it without asking canDropMimeData first: every check is
    // repeated. A move tells the views through dataChanged over the columns it
    // shifted, then emits modelChanged() and colMoved(new column).
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override
    {
        Q_UNUSED(action);
        Q_UNUSED(row);
        Q_UNUSED(column);
        const auto move = channel_columns::planDrop(data, parent, count(), m_ownColumnDrop);
        if (!move)
            return false;
        m_items.move(move->from, move->to);
        const int first = std::min(move->from, move->to);
        const int last = std::max(move->from, move->to);
        if (rowCount() > 0)
            emit dataChanged(index(0, first), index(rowCount() - 1, last));
        emit model().modelChanged();
        emit model().colMoved(move->to);
        return true;
    }

protected:
    channel_table(channel_columns::ownColumnDrop ownColumnDrop, QObject* parent)
        : QAbstractTableModel(parent), m_ownColumnDrop(ownColumnDrop)
    {
    }

    bool isChannel(const QModelIndex& index) const
    {
        return index.isValid() && index.column() >= 0 && index.column() < count();
    }

    // The horizontal header: the column number over a channel, nothing over the spare column.
    QVariant channelHeader(int section, Qt::Orientation orientation, int role) const
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < count())
            return section;
        return QVariant();
    }

    // The vertical header: the name of each property row, translated in the
    // model's context; the horizontal one is channelHeader().
    template <std::size_t rows>
    QVariant rowHeader(int section, Qt::Orientation orientation, int role,
                       const std::array<const char*, rows>& names) const
    {
        if (orientation == Qt::Horizontal)
            return channelHeader(section, orientation, role);
        if (role != Qt::DisplayRole || section < 0 || section >= int(rows))
            return QVariant();
        return Model::tr(names[std::size_t(section)]);
    }

    // Every channel cell is centred both ways.
    static QVariant centred() { return uint(Qt::AlignCenter); }

private:
    Model& model() { return static_cast<Model&>(*this); }

    QList<Item*> m_items;
    channel_columns::ownColumnDrop m_ownColumnDrop;
};

} // namespace kvrd::data::signalModels
