#include "kvr_script/io_object.h"

namespace kvr::scr {

io_object::io_object(QObject* parent) : QObject(parent) {}

} // namespace kvr::scr
