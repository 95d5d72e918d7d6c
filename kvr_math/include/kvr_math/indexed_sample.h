#pragma once

#include <QtGlobal>

namespace kvr::math {

// One sample in a monotonic queue: its index (the sample counter when it was
// taken) and its value.
struct indexed_sample
{
    quint64 index = 0;
    double value = 0;
};

} // namespace kvr::math
