/*
 * Presents a JSON value as a read-only tree whose top-level rows are the members or elements of
 * that value. The constructor loads the icons, builds complete last_result_item subtrees and
 * inserts them together; a scalar value leaves the model empty. getAddressOfItem then maps a
 * selected index back to its path in the JSON.
 */
#include "kvrd/data/analizerModels/last_result_model.h"

#include "kvrd/data/analizerModels/last_result_item.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace kvrd::data::analizerModels {

namespace {

// The hosting tool's resource, or a null icon where it provides none.
QIcon resourceIcon(const QString& path)
{
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

} // namespace

last_result_model::last_result_model(const QJsonValue& value, QObject* parent)
    : QStandardItemModel(parent), m_value(value),
      m_objectIcon(resourceIcon(QStringLiteral(":/icons/last_result_object"))),
      m_arrayIcon(resourceIcon(QStringLiteral(":/icons/last_result_array"))),
      m_scalarElementIcon(resourceIcon(QStringLiteral(":/icons/last_result_scalar"))),
      m_scalarMemberIcon(resourceIcon(QStringLiteral(":/icons/last_result_scalar")))
{
    QList<QStandardItem*> rows;
    // The icon members are initialised before this body runs, so their addresses can already be
    // handed to the items.
    if (m_value.isArray()) {
        QJsonArray array = m_value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            rows.append(new last_result_item(it, &m_objectIcon, &m_arrayIcon, &m_scalarElementIcon,
                                             &m_scalarMemberIcon));
    } else if (m_value.isObject()) {
        QJsonObject object = m_value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            rows.append(new last_result_item(it, &m_objectIcon, &m_arrayIcon, &m_scalarElementIcon,
                                             &m_scalarMemberIcon));
    }
    if (!rows.isEmpty())
        invisibleRootItem()->insertRows(0, rows);
}

Qt::ItemFlags last_result_model::flags(const QModelIndex& index) const
{
    // The root (an invalid index) has no flags, as item views expect.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// The caller owns the returned list and must delete it. It is never null: an invalid index or one
// from another model gives an empty list. The path is ordered from the item up to the top level.
QList<QVariant>* last_result_model::getAddressOfItem(const QModelIndex& index) const
{
    auto* address = new QList<QVariant>;
    if (index.isValid() && index.model() == this) {
        if (const auto* item = dynamic_cast<const last_result_item*>(itemFromIndex(index)))
            item->getItemAddress(address);
    }
    return address;
}

} // namespace kvrd::data::analizerModels
