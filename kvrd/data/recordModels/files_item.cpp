/*
 * Holds a copy of one file's properties and collects pointers to the records that share it,
 * without deleting them.
 */
#include "kvrd/data/recordModels/files_item.h"

namespace kvrd::data::recordModels {

files_item::files_item(const files_props* props, QObject* parent) : files_props(props)
{
    setParent(parent);
}

files_item::~files_item() = default;

void files_item::addRecord(records_item* record)
{
    records.append(record);
}

} // namespace kvrd::data::recordModels
