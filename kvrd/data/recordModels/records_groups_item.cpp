/*
 * Passes the parent on to QObject and leaves destruction to the defaults.
 */
#include "kvrd/data/recordModels/records_groups_item.h"

namespace kvrd::data::recordModels {

records_groups_item::records_groups_item(QObject* parent) : QObject(parent) {}

records_groups_item::~records_groups_item() = default;

} // namespace kvrd::data::recordModels
