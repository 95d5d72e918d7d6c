#pragma once

#include "kvrd/kvrd_global.h"

#include <QIcon>
#include <QJsonValue>
#include <QList>
#include <QModelIndex>
#include <QStandardItemModel>
#include <QVariant>

namespace kvrd::data::analizerModels {

// A result JSON as a tree of last_result_item rows, one per object member
// (in key order) or array element, so that a user can pick a value and get
// its address for a new master value. A scalar value gives no rows. The
// icons ":/icons/last_result_object", ":/icons/last_result_array" and
// ":/icons/last_result_scalar" are resources of the hosting tool; without
// them the rows carry null icons. GUI thread only.
class KVRD_EXPORT last_result_model : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit last_result_model(const QJsonValue& value, QObject* parent = nullptr);

    // Rows are selectable and enabled, never editable or draggable.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The address of the index's row (leaf first); the caller owns the list.
    // Empty for an index that is not a row of this model.
    QList<QVariant>* getAddressOfItem(const QModelIndex& index) const;

    const QJsonValue& value() const { return m_value; }

private:
    QJsonValue m_value;
    QIcon m_objectIcon;
    QIcon m_arrayIcon;
    QIcon m_scalarElementIcon;
    QIcon m_scalarMemberIcon;
};

} // namespace kvrd::data::analizerModels
