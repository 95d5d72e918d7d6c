#pragma once

#include "kvr_math/moving_data.h"

namespace kvr::math::moving::detail {

// The two-pass pass over the ring of the moment statistics: calls visit(d)
// for each sample's deviation d from the mean and returns the mean, 0 for an
// empty ring. Both passes work on the samples shifted by the oldest one, which
// keeps a large constant component from cancelling the deviations.
template <class Visit>
double central_deviations(const data& ring, Visit visit)
{
    const int n = int(ring.real_count());
    if (n == 0)
        return 0.0;
    const double s = ring.value_at(0);
    double shift = 0;
    for (int i = 0; i < n; ++i)
        shift += ring.value_at(i) - s;
    const double offset = shift / n;
    for (int i = 0; i < n; ++i)
        visit(ring.value_at(i) - s - offset);
    return s + offset;
}

} // namespace kvr::math::moving::detail
