#include "kvrd/data/sync/sync_model_object_structure_item.h"

#include "kvrd/data/sync/r_object_structure.h"

namespace kvrd::data::sync::tree {

sync_model_object_structure_item::sync_model_object_structure_item(r_object_structure* bound,
                                                                   syncNodeType kind)
    : sync_model_base_item(bound, kind), structure(bound)
{
    setData(QObject::tr("Object structure"), Qt::DisplayRole);
}

} // namespace kvrd::data::sync::tree
