/*
 * Turns the window's maximum and minimum into their difference, sample by sample or over a block.
 */
#include "kvr_math/moving_peak_to_peak.h"

#include <typeinfo>

namespace kvr::math::moving {

peak_to_peak::peak_to_peak(kvr::analog_data* parent, bool hidden) : max(parent, hidden)
{
    set_name(tr("peak to peak"));
    // The flag goes up before size_extremes() runs, as max's constructor has already finished by
    // then.
    m_uses_low = true;
    size_extremes();
}

peak_to_peak::peak_to_peak(double rate) : max(rate)
{
    set_name(tr("peak to peak"));
    m_uses_low = true;
    size_extremes();
}

peak_to_peak::~peak_to_peak()
{
    prepare_deleting();
}

double peak_to_peak::get_value() const
{
    return real_count() == 0 ? 0.0 : window_max() - window_min();
}

void peak_to_peak::remove_value(double value)
{
    range_remove(value);
}

void peak_to_peak::add_value(double value)
{
    range_add(value);
}

void peak_to_peak::process(double* first, double* last)
{
    // For a derived type hi - lo could differ from its own get_value(), so data::process takes the
    // block.
    if (typeid(*this) != typeid(peak_to_peak)) {
        data::process(first, last);
        return;
    }
    run_range(first, last, [](double hi, double lo) { return hi - lo; });
}

} // namespace kvr::math::moving
