#include "kvr_script/math.h"

namespace kvr::scr {

math::math(QObject* parent) : QObject(parent) {}

} // namespace kvr::scr
