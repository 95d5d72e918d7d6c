/*
 * A list model whose rows are script values made on first access: reset() sets the count and the
 * maker function, and get() calls the maker once for each row asked for and keeps the result.
 */
#include "vovezero/charts/lazy_row_model.h"

#include <algorithm>

LazyRowModel::LazyRowModel(QObject* parent) : QAbstractListModel(parent) {}

LazyRowModel::~LazyRowModel() = default;

int LazyRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant LazyRowModel::data(const QModelIndex& index, int role) const
{
    // Roles are numbered from Qt::UserRole + 1, matching roleNames().
    const int roleIndex = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= count() || roleIndex < 0 || roleIndex >= m_roles.size())
        return {};
    return get(index.row()).property(m_roles[roleIndex]).toVariant();
}

QHash<int, QByteArray> LazyRowModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roles[i].toUtf8());
    return names;
}

void LazyRowModel::setRoles(const QStringList& roles)
{
    if (roles == m_roles)
        return;
    beginResetModel();
    m_roles = roles;
    endResetModel();
    emit rolesChanged();
}

void LazyRowModel::reset(int count, const QJSValue& maker)
{
    const int before = this->count();
    beginResetModel();
    m_maker = maker;
    // A negative count is taken as 0, and all rows made so far are forgotten.
    m_rows.assign(size_t(std::max(0, count)), QJSValue());
    m_made.assign(m_rows.size(), false);
    endResetModel();
    if (this->count() != before)
        emit countChanged();
}

void LazyRowModel::clear()
{
    reset(0, QJSValue());
}

QJSValue LazyRowModel::get(int row) const
{
    if (row < 0 || row >= count())
        return QJSValue(QJSValue::UndefinedValue);
    const auto at = size_t(row);
    if (!m_made[at]) {
        // Marked before the call, so a maker that asks for its own row gets undefined instead of
        // recursing without end.
        m_made[at] = true;
        if (m_maker.isCallable())
            m_rows[at] = m_maker.call({QJSValue(row)});
        else
            m_rows[at] = QJSValue(QJSValue::UndefinedValue);
    }
    return m_rows[at];
}
