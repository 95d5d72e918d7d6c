/*
 * Presents rows held in a script value as a flat Qt list model. Each element names its row by
 * number, so a view's index and the row behind it can differ; data, get and rowAt go through that
 * mapping. Fields are read from the script rows on demand, while the expanded state lives in the
 * element. reset installs rows and elements together, and element.row must index the rows passed
 * in the same call.
 */
#include "vovezero/charts/marker_route_view_model.h"

#include <QJSEngine>

namespace {

enum Role
{
    KeyRole = Qt::UserRole + 1,
    ParentKeyRole,
    NameRole,
    DepthRole,
    HasChildrenRole,
    ExpandedRole,
    SourceNodeRole,
};

const QHash<int, QByteArray>& roles()
{
    static const QHash<int, QByteArray> names{{KeyRole, "key"},
                                              {ParentKeyRole, "parentKey"},
                                              {NameRole, "name"},
                                              {DepthRole, "depth"},
                                              {HasChildrenRole, "hasChildren"},
                                              {ExpandedRole, "expanded"},
                                              {SourceNodeRole, "sourceNode"}};
    return names;
}

} // namespace

MarkerRouteViewModel::MarkerRouteViewModel(QObject* parent) : QAbstractListModel(parent) {}

int MarkerRouteViewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> MarkerRouteViewModel::roleNames() const
{
    return roles();
}

QVariant MarkerRouteViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Element& element = m_elements.at(index.row());
    // Answered before the name lookup, so a row's own field called expanded is not consulted.
    if (role == ExpandedRole)
        return element.expanded;
    // A role outside the table, such as Qt::DisplayRole, gives an empty name and so an invalid
    // QVariant.
    const QByteArray name = roles().value(role);
    if (name.isEmpty())
        return {};
    const QJSValue value = m_rows.property(quint32(element.row)).property(QString::fromLatin1(name));
    if (value.isUndefined() || value.isNull())
        return {};
    return value.toVariant();
}

QJSValue MarkerRouteViewModel::get(int index) const
{
    // Creating the result object needs an engine; a model not associated with one borrows its
    // parent's.
    QJSEngine* engine = qjsEngine(this);
    if (!engine && parent())
        engine = qjsEngine(parent());
    if (!engine || index < 0 || index >= count())
        return QJSValue(QJSValue::UndefinedValue);
    const Element& element = m_elements.at(index);
    QJSValue out = engine->newObject();
    // The row's fields in the order Object.keys gives them.
    const QJSValue row = m_rows.property(quint32(element.row));
    if (row.isObject()) {
        const QJSValue names = engine->globalObject()
                                   .property(QStringLiteral("Object"))
                                   .property(QStringLiteral("keys"))
                                   .call({row});
        const quint32 length = names.property(QStringLiteral("length")).toUInt();
        for (quint32 i = 0; i < length; ++i) {
            const QString name = names.property(i).toString();
            const QJSValue value = row.property(name);
            // Null fields are left out, so a script reads them as undefined.
            if (!value.isNull() && !value.isUndefined())
                out.setProperty(name, value);
        }
    }
    // Written last so that the element's state replaces an expanded field copied from the row.
    out.setProperty(QStringLiteral("expanded"), element.expanded);
    return out;
}

void MarkerRouteViewModel::reset(const QJSValue& rows, const QStringList& keys, const QList<int>& flags,
                                 QList<Element> elements)
{
    // Taken before the swap: replacing 5 elements with 5 others resets the model but emits no
    // countChanged.
    const int before = count();
    beginResetModel();
    m_rows = rows;
    m_keys = keys;
    m_flags = flags;
    m_elements = std::move(elements);
    endResetModel();
    if (count() != before)
        emit countChanged();
}

int MarkerRouteViewModel::rowAt(int index) const
{
    return index >= 0 && index < count() ? m_elements.at(index).row : -1;
}
