/*
 * Shows how many records of a point are in a given sync state, as the value cell of a tree row.
 * The node type given at construction selects the count, and data() asks the point for it on every
 * call, so no number is stored in the item.
 */
#include "kvrd/data/sync/sync_model_record_options_item.h"

#include "kvrd/data/sync/r_point.h"

namespace kvrd::data::sync::tree {

sync_model_record_options_item::sync_model_record_options_item(r_point* bound, syncNodeType kind)
    : sync_model_base_item(bound, kind), point(bound)
{
}

QVariant sync_model_record_options_item::data(int role) const
{
    // The point is read only while the base item's record is set; without it the stored item data
    // answers.
    if (!record)
        return QStandardItem::data(role);
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (nodeType) {
        case NODE_RECORDS_NEW_LOCAL:
            return point->getRecordsCountBySyncState(LOCAL);
        case NODE_RECORDS_NEW_REMOTE:
            return point->getRecordsCountBySyncState(REMOTE);
        case NODE_RECORDS_SYNCHRONIZED:
            return point->getRecordsCountBySyncState(BOTH);
        case NODE_RECORDS:
            // Same order as the tooltip: 5 in BOTH, 2 in REMOTE and 1 in LOCAL give "5 / 2 / 1".
            return QStringLiteral("%1 / %2 / %3")
                .arg(point->getRecordsCountBySyncState(BOTH))
                .arg(point->getRecordsCountBySyncState(REMOTE))
                .arg(point->getRecordsCountBySyncState(LOCAL));
        default:
            return QVariant();
        }
    }
    if (role == Qt::ToolTipRole && nodeType == NODE_RECORDS)
        return QObject::tr("Synchronized / New on server / New local");
    // No state icon: the stored decoration.
    return QStandardItem::data(role);
}

} // namespace kvrd::data::sync::tree
