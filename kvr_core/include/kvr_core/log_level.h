#pragma once

#include <QMetaType>

namespace kvr {

// Severity of a log line; the underlying int accepts any value (unknown
// values are written with an empty level text).
enum class log_level : int
{
    info = 0,
    warning = 1,
    error = 2,
    debug = 3,
};

} // namespace kvr

Q_DECLARE_METATYPE(kvr::log_level)
