/*
 * Scales a timer wait by one process-wide factor.
 */
#include "sync_time_scale.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kvrd::data::sync {

std::atomic<double> sync_time_scale::factor{1.0};

int sync_time_scale::interval(qint64 milliseconds)
{
    const double scaled = std::round(double(milliseconds) * factor.load());
    // Clamped before the cast, since converting an out-of-range double to int is undefined.
    return int(std::clamp(scaled, 0.0, double(INT_MAX)));
}

} // namespace kvrd::data::sync
