#include "kvr_script/table.h"

namespace kvr::scr {

table::table(QObject* parent) : QObject(parent) {}

void table::clear() {}

} // namespace kvr::scr
