/*
 * Offers the selected channels to Qt views as a flat list of names, and wraps each change of the
 * vector in the begin and end calls by which views stay in step.
 */
#include "kvr_core/selection_list.h"

#include "kvr_core/analog_data.h"

#include <algorithm>

namespace kvr {

selection_list::selection_list(QObject* parent) : QAbstractListModel(parent) {}

int selection_list::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invalid root index has rows, the items have none.
    return parent.isValid() ? 0 : int(m_selection.size());
}

QVariant selection_list::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 ||
        size_t(index.row()) >= m_selection.size())
        return QVariant();
    return m_selection[size_t(index.row())]->name();
}

void selection_list::add(kvr::data_model_node* node)
{
    auto* channel = qobject_cast<analog_data*>(node);
    // Null and nodes that are no analog_data are ignored. A channel added twice gets two rows, of
    // which remove() takes out the first.
    if (!channel)
        return;
    const int row = int(m_selection.size());
    beginInsertRows(QModelIndex(), row, row);
    m_selection.push_back(channel);
    endInsertRows();
}

void selection_list::remove(kvr::data_model_node* node)
{
    // Compared as nodes, without a cast: the node may be in its destructor.
    const auto it = std::find_if(m_selection.begin(), m_selection.end(),
                                 [node](const analog_data* c) { return c == node; });
    if (it == m_selection.end())
        return;
    const int row = int(it - m_selection.begin());
    beginRemoveRows(QModelIndex(), row, row);
    m_selection.erase(it);
    endRemoveRows();
}

void selection_list::remove_all()
{
    beginResetModel();
    m_selection.clear();
    endResetModel();
}

} // namespace kvr
