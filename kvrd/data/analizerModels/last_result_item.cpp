/*
 * Turns a JSON value into a tree of rows, with a row for each object member or array element, and
 * turns a row back into its key or its path. A constructor sorts its value into an itemKind and
 * hands arrays and objects to createNewItem, which constructs the child rows, so the two recurse
 * until they meet scalars or empty containers. Display text is not stored: data() composes it on
 * request from itemKind, which also selects the icon and the address step.
 */
#include "kvrd/data/analizerModels/last_result_item.h"

#include <QLocale>

namespace kvrd::data::analizerModels {

last_result_item::last_result_item(QJsonObject::iterator member, QIcon* objectIcon, QIcon* arrayIcon,
                                   QIcon* scalarElementIcon, QIcon* scalarMemberIcon)
{
    const QString key = member.key();
    const QJsonValue value = member.value();
    if (value.isArray()) {
        itemKind = arrayMember;
        arrayKey = key;
        createNewItem(this, value, objectIcon, arrayIcon, scalarElementIcon, scalarMemberIcon);
    } else if (value.isObject()) {
        itemKind = objectMember;
        objectKey = key;
        createNewItem(this, value, objectIcon, arrayIcon, scalarElementIcon, scalarMemberIcon);
    } else {
        itemKind = scalarMember;
        scalarKey = key;
        memberValue = value;
    }
    // Must come after the branches, since the icon is chosen from the itemKind they set.
    _setIcon(objectIcon, arrayIcon, scalarElementIcon, scalarMemberIcon);
}

last_result_item::last_result_item(QJsonArray::iterator element, QIcon* objectIcon, QIcon* arrayIcon,
                                   QIcon* scalarElementIcon, QIcon* scalarMemberIcon)
{
    const QJsonValue value = *element;
    if (value.isArray() || value.isObject()) {
        itemKind = containerElement;
        // Elements have no key, so arrays and objects share one kind here and this flag tells them
        // apart. It is read for containerElement only.
        elementIsArray = value.isArray();
        createNewItem(this, value, objectIcon, arrayIcon, scalarElementIcon, scalarMemberIcon);
    } else {
        itemKind = scalarElement;
        elementValue = value;
    }
    _setIcon(objectIcon, arrayIcon, scalarElementIcon, scalarMemberIcon);
}

void last_result_item::createNewItem(last_result_item* parent, const QJsonValue& value, QIcon* objectIcon,
                                     QIcon* arrayIcon, QIcon* scalarElementIcon, QIcon* scalarMemberIcon)
{
    if (!parent)
        return;
    // The iterators point into a local array or object, which works because a child's constructor
    // reads its iterator at once. Each child has its own subtree before it joins the list. Object
    // members follow QJsonObject's key order, so {"b":1,"a":2} gives a, then b.
    QList<QStandardItem*> rows;
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            rows.append(new last_result_item(it, objectIcon, arrayIcon, scalarElementIcon, scalarMemberIcon));
    } else if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            rows.append(new last_result_item(it, objectIcon, arrayIcon, scalarElementIcon, scalarMemberIcon));
    }
    // One insertion for all the children.
    if (!rows.isEmpty())
        parent->insertRows(0, rows);
}

void last_result_item::_setIcon(QIcon* objectIcon, QIcon* arrayIcon, QIcon* scalarElementIcon,
                                QIcon* scalarMemberIcon)
{
    QIcon* icon = nullptr;
    switch (itemKind) {
    case arrayMember:
        icon = arrayIcon;
        break;
    case objectMember:
        icon = objectIcon;
        break;
    case containerElement:
        icon = elementIsArray ? arrayIcon : objectIcon;
        break;
    case scalarElement:
        icon = scalarElementIcon;
        break;
    default:
        icon = scalarMemberIcon;
        break;
    }
    // The row gets its own copy of the icon; a null pointer gives an empty one.
    setData(icon ? *icon : QIcon(), Qt::DecorationRole);
}

QString last_result_item::valueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Shortest form that reads back as the same double: 1234.5678 stays whole, where the
        // default six digits would give 1234.57.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

QVariant last_result_item::data(int role) const
{
    if (role != Qt::DisplayRole)
        return QStandardItem::data(role);
    switch (itemKind) {
    case arrayMember:
        return arrayKey;
    case objectMember:
        return objectKey;
    case containerElement:
        // Computed from the current position, so the number follows the row if it moves. The third
        // element holding 12.5 shows "2 : 12.5".
        return QString::number(row());
    case scalarElement:
        return QString::number(row()) + QStringLiteral(" : ") + valueText(elementValue);
    default:
        return scalarKey + QStringLiteral(" : ") + valueText(memberValue);
    }
}

QVariant last_result_item::getKey() const
{
    if (itemKind == scalarElement)
        return row();
    if (itemKind == scalarMember)
        return scalarKey;
    // Containers yield an invalid QVariant; their keys are available through getItemAddress.
    return {};
}

void last_result_item::getItemAddress(QList<QVariant>* address) const
{
    if (!address)
        return;
    // Walks from this row up to the top level, so the address runs leaf first. In
    // {"a":[10,{"b":5}]} the row for b gives "b", 1, "a". Steps are appended to whatever the list
    // already holds.
    for (const QStandardItem* item = this; item; item = item->parent()) {
        const auto* row = dynamic_cast<const last_result_item*>(item);
        if (!row)
            break;
        switch (row->itemKind) {
        case arrayMember:
            address->append(row->arrayKey);
            break;
        case objectMember:
            address->append(row->objectKey);
            break;
        case scalarMember:
            address->append(row->scalarKey);
            break;
        default:
            address->append(row->row());
            break;
        }
    }
}

} // namespace kvrd::data::analizerModels
