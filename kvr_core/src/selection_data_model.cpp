/*
 * Puts check boxes on a data_model and keeps the checked channels in m_selection, whose front
 * counts as the oldest. Checks from a view and calls to select() or deselect() meet in setData(),
 * which hands over to add_selection() or take(). When a limit is set, adding a channel beyond it
 * pushes out the oldest. The deleting() signal of a selected channel is watched so that a
 * destroyed one leaves the list.
 */
#include "kvr_core/selection_data_model.h"

#include "kvr_core/analog_data.h"
#include "kvr_core/data_model.h"
#include "kvr_core/selection_list.h"

#include <QDomDocument>

#include <algorithm>

namespace kvr {

// A limit of zero or less is stored as 0, which means unlimited.
selection_data_model::selection_data_model(QObject* parent, int limit)
    : QIdentityProxyModel(parent), m_selection(new selection_list(this)),
      m_limit(limit > 0 ? size_t(limit) : 0)
{
}

kvr::data_model* selection_data_model::source() const
{
    return qobject_cast<kvr::data_model*>(sourceModel());
}

kvr::data_model_node* selection_data_model::node_at(const QModelIndex& index) const
{
    const kvr::data_model* src = source();
    if (!src || !index.isValid())
        return nullptr;
    return src->node(mapToSource(index));
}

bool selection_data_model::is_selected(const kvr::data_model_node* node) const
{
    const auto& s = m_selection->m_selection;
    return std::any_of(s.begin(), s.end(), [node](const analog_data* c) { return c == node; });
}

Qt::ItemFlags selection_data_model::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QIdentityProxyModel::flags(index);
    if (index.isValid())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant selection_data_model::data(const QModelIndex& index, int role) const
{
    // Devices (the top-level rows) carry no check box.
    if (role == Qt::CheckStateRole && index.isValid() && index.parent().isValid())
        return int(is_selected(node_at(index)) ? Qt::Checked : Qt::Unchecked);
    return QIdentityProxyModel::data(index, role);
}

bool selection_data_model::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole)
        return QIdentityProxyModel::setData(index, value, role);
    data_model_node* n = node_at(index);
    if (!n)
        return false;
    if (!n->is_checkable())
        return true;
    // Anything nonzero checks the node, so Qt::PartiallyChecked counts as checked too.
    if (value.toBool()) {
        add_selection(n);
        return true;
    }
    // With a limit a channel is only pushed out, never unchecked below it.
    const size_t count = m_selection->m_selection.size();
    // With a limit of 2 and two channels selected, an uncheck is ignored. When add_selection() has
    // just made it three, the uncheck of the oldest passes this test.
    if (m_limit == 0 || count > m_limit) {
        auto* channel = qobject_cast<analog_data*>(n);
        if (channel && is_selected(channel)) {
            take(channel);
            emit deselected(channel);
        }
    }
    return true;
}

void selection_data_model::add_selection(kvr::data_model_node* node)
{
    auto* channel = qobject_cast<analog_data*>(node);
    if (!channel || !channel->is_checkable() || is_selected(channel))
        return;
    // The channel joins the list before the limit is applied, so selected() for it precedes
    // deselected() for the one it displaces, and handlers of selected() may briefly see one
    // channel too many.
    m_selection->add(channel);
    connect(channel, &data_model_node::deleting, this, &selection_data_model::deleting_node,
            Qt::UniqueConnection);
    notify_check_state(channel);
    emit selected(channel);
    // A reference, so the loop sees what take() removes. With limit 1 and [a], adding b gives [a,
    // b]; deselect(a) leaves [b] and the loop ends.
    auto& s = m_selection->m_selection;
    while (m_limit != 0 && s.size() > m_limit) {
        analog_data* oldest = s.front();
        deselect(oldest);
        // A channel the source model does not show cannot be unchecked
        // through it; it is pushed out all the same.
        if (!s.empty() && s.front() == oldest) {
            take(oldest);
            emit deselected(oldest);
        }
    }
}

// Goes through setData() like a click in a view, so without a source model nothing is selected.
void selection_data_model::select(kvr::analog_data* channel)
{
    const kvr::data_model* src = source();
    if (!channel || !src)
        return;
    setData(mapFromSource(src->index(channel)), true, Qt::CheckStateRole);
}

void selection_data_model::deselect(kvr::analog_data* channel)
{
    const kvr::data_model* src = source();
    if (!channel || !src)
        return;
    setData(mapFromSource(src->index(channel)), false, Qt::CheckStateRole);
}

void selection_data_model::clear()
{
    // Works on a copy because the list may change while handlers run. Unlike in setData(),
    // deselected() is sent here while the channels are still listed; the views are told only after
    // remove_all(), so that they read back unchecked boxes.
    const std::deque<analog_data*> former = m_selection->m_selection;
    for (analog_data* c : former)
        emit deselected(c);
    for (analog_data* c : former)
        disconnect(c, &data_model_node::deleting, this, &selection_data_model::deleting_node);
    m_selection->remove_all();
    for (analog_data* c : former)
        notify_check_state(c);
}

void selection_data_model::get_selections(std::back_insert_iterator<std::vector<kvr::analog_data*>> out) const
{
    std::copy(m_selection->m_selection.begin(), m_selection->m_selection.end(), out);
}

// Writes the paths in list order, so that load() adds them back in the same order and the oldest
// stays the oldest.
void selection_data_model::save(QDomElement& element)
{
    QDomDocument doc = element.ownerDocument();
    for (const analog_data* c : m_selection->m_selection) {
        QDomElement item = doc.createElement(QStringLiteral("item"));
        item.setAttribute(QStringLiteral("path"), c->path());
        element.appendChild(item);
    }
}

void selection_data_model::load(const QDomElement& element)
{
    // The saved selection replaces the current one, which is dropped even when there is no source
    // model. The limit applies as usual: loading a, b, c with limit 2 keeps b and c.
    clear();
    const kvr::data_model* src = source();
    if (!src)
        return;
    // Paths that no longer resolve are skipped.
    for (QDomElement e = element.firstChildElement(QStringLiteral("item")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("item")))
        add_selection(src->node(e.attribute(QStringLiteral("path"))));
}

void selection_data_model::take(kvr::analog_data* channel)
{
    // Removed before the view is notified, since data() looks the state up in this list. Sending
    // deselected() is left to the caller.
    m_selection->remove(channel);
    disconnect(channel, &data_model_node::deleting, this, &selection_data_model::deleting_node);
    notify_check_state(channel);
}

void selection_data_model::notify_check_state(kvr::data_model_node* node)
{
    const kvr::data_model* src = source();
    if (!src)
        return;
    // A node the source does not show maps to an invalid index and needs no repaint.
    const QModelIndex i = mapFromSource(src->index(node));
    if (i.isValid())
        emit dataChanged(i, i, {Qt::CheckStateRole});
}

void selection_data_model::deleting_node()
{
    // The sender is a node in its destructor: compared, never cast. It leaves
    // without deselected().
    m_selection->remove(static_cast<data_model_node*>(sender()));
}

} // namespace kvr
