/*
 * Builds two rows under a point, one for its LOCAL records and one for its REMOTE records. A
 * caption item and a count item share each row and its node type.
 */
#include "kvrd/data/sync/sync_model_records_item.h"

#include "kvrd/data/sync/r_point.h"
#include "kvrd/data/sync/sync_model_record_options_item.h"

namespace kvrd::data::sync::tree {

sync_model_records_item::sync_model_records_item(r_point* point) : sync_model_base_item(point, NODE_GENERIC)
{
    // appendRow() takes ownership of both items.
    appendRow({new sync_model_base_item(QObject::tr("New local records"), NODE_RECORDS_NEW_LOCAL),
               new sync_model_record_options_item(point, NODE_RECORDS_NEW_LOCAL)});
    appendRow({new sync_model_base_item(QObject::tr("New remote records"), NODE_RECORDS_NEW_REMOTE),
               new sync_model_record_options_item(point, NODE_RECORDS_NEW_REMOTE)});
}

} // namespace kvrd::data::sync::tree
