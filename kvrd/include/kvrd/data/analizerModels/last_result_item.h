#pragma once

#include "kvrd/kvrd_global.h"

#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStandardItem>
#include <QString>
#include <QVariant>

namespace kvrd::data::analizerModels {

// One row of last_result_model: a member of a JSON object (named by its key)
// or an element of a JSON array (named by its index, its row under its
// parent), holding an object, an array or a scalar. Its children, built with
// it, are the rows of its object or array. The label is "key", "index",
// "key : value" or "index : value" (strings as they are, numbers in their
// shortest exact form, booleans as true / false, null as nothing).
//
// Address: getItemAddress appends the item's step (key as text, index as
// integer), then its parent's, up to the top-level row: the master-value
// address form, leaf first.
class KVRD_EXPORT last_result_item : public QStandardItem
{
public:
    enum kind
    {
        arrayMember = 0,
        objectMember = 1,
        containerElement = 2,
        scalarElement = 3,
        scalarMember = 4
    };

    // The icons are copied, never kept.
    last_result_item(QJsonObject::iterator member, QIcon* objectIcon, QIcon* arrayIcon,
                     QIcon* scalarElementIcon, QIcon* scalarMemberIcon);
    last_result_item(QJsonArray::iterator element, QIcon* objectIcon, QIcon* arrayIcon,
                     QIcon* scalarElementIcon, QIcon* scalarMemberIcon);

    // One child row per element of an array value or member of an object value.
    static void createNewItem(last_result_item* parent, const QJsonValue& value, QIcon* objectIcon,
                              QIcon* arrayIcon, QIcon* scalarElementIcon, QIcon* scalarMemberIcon);

    QVariant data(int role = Qt::UserRole + 1) const override;
    // The index of a scalar element, the key of a scalar member, else invalid.
    QVariant getKey() const;
    // Appends, without clearing, the steps from this item up to the top.
    void getItemAddress(QList<QVariant>* address) const;

    int itemKind = scalarElement;
    QJsonValue memberValue = QJsonValue(QJsonValue::Undefined);
    QJsonValue elementValue = QJsonValue(QJsonValue::Undefined);
    QString scalarKey;
    QString objectKey;
    QString arrayKey;

    // The label text of a scalar.
    static QString valueText(const QJsonValue& value);

private:
    void _setIcon(QIcon* objectIcon, QIcon* arrayIcon, QIcon* scalarElementIcon, QIcon* scalarMemberIcon);
    // The object or array of a container element, kept for its icon.
    bool elementIsArray = false;
};

} // namespace kvrd::data::analizerModels
