/*
 * Reduces a range of spectrum lines to a single figure, with rms and max handed straight to
 * mathFunctions.
 */
#include "kvr_math/spec_meas.h"

#include "kvr_math/mathFunctions.h"

#include <algorithm>

namespace kvr::math {

double spec_meas::rms(const const_iterator& first, const const_iterator& last)
{
    return mathFunctions::rms(first, last);
}

double spec_meas::max(const const_iterator& first, const const_iterator& last)
{
    return mathFunctions::max(first, last);
}

double spec_meas::freq_max(const const_iterator& first, const const_iterator& last, double resolution)
{
    if (last - first < 2)
        return 0.0;
    // The first of equal peaks wins; a peak at index 3 with resolution 2.5 gives 7.5.
    return resolution * double(std::max_element(first, last) - first);
}

} // namespace kvr::math
