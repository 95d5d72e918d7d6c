/*
 * Shows a record's sync state as text and follows the record's life: its changes are passed on to
 * the model, and its destruction removes the whole row.
 */
#include "kvrd/data/sync/sync_model_state_item.h"

#include "kvrd/data/sync/r_base.h"

namespace kvrd::data::sync::tree {

sync_model_state_item::sync_model_state_item(r_base* bound) : record(bound)
{
    if (!record)
        return;
    // The record is the context object, not this item, so the connection outlives the item unless
    // the destructor cuts it.
    changedConnection = QObject::connect(
        record, &r_base::changed, record, [this] { emitDataChanged(); }, Qt::DirectConnection);
    destroyedConnection = QObject::connect(
        record, &QObject::destroyed, record,
        [this] {
            // Cleared first, because removeRow() deletes this item and no member may be touched
            // after it. An item without a parent stays, with a null record.
            record = nullptr;
            if (QStandardItem* owner = QStandardItem::parent())
                owner->removeRow(row());
        },
        Qt::DirectConnection);
}

sync_model_state_item::~sync_model_state_item()
{
    QObject::disconnect(changedConnection);
    QObject::disconnect(destroyedConnection);
}

QVariant sync_model_state_item::data(int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !record)
        return QStandardItem::data(role);
    switch (record->state) {
    case LOCAL:
        return QObject::tr("LOCAL");
    case REMOTE:
        return QObject::tr("REMOTE");
    case BOTH:
        return QObject::tr("BOTH");
    case NOT_EQ:
        return QObject::tr("NOT_EQ");
    default:
        return QVariant();
    }
}

} // namespace kvrd::data::sync::tree
