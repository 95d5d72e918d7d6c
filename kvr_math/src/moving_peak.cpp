/*
 * Halves the spread between the window's maximum and minimum, with the window handling inherited
 * from peak_to_peak.
 */
#include "kvr_math/moving_peak.h"

#include <typeinfo>

namespace kvr::math::moving {

peak::peak(kvr::analog_data* parent, bool hidden) : peak_to_peak(parent, hidden)
{
    set_name(tr("peak"));
}

peak::peak(double rate) : peak_to_peak(rate)
{
    set_name(tr("peak"));
}

peak::~peak()
{
    prepare_deleting();
}

double peak::get_value() const
{
    return real_count() == 0 ? 0.0 : (window_max() - window_min()) * 0.5;
}

void peak::process(double* first, double* last)
{
    // A derived type could define its value differently, so the fixed formula below serves exact
    // peak objects only.
    if (typeid(*this) != typeid(peak)) {
        data::process(first, last);
        return;
    }
    run_range(first, last, [](double hi, double lo) { return (hi - lo) * 0.5; });
}

} // namespace kvr::math::moving
