/*
 * Gives the reciprocal of the value freq computes, so 50 becomes 0.02, while 0 stays 0 instead of
 * being divided by.
 */
#include "kvr_math/moving_period.h"

#include <typeinfo>

namespace kvr::math::moving {

period::period(kvr::analog_data* parent, bool hidden) : freq(parent, hidden)
{
    set_name(tr("period"));
}

period::period(double rate) : freq(rate)
{
    set_name(tr("period"));
}

period::~period()
{
    prepare_deleting();
}

double period::get_value() const
{
    const double f = freq::get_value();
    return f != 0 ? 1.0 / f : 0.0;
}

void period::process(double* first, double* last)
{
    // Only an exact period takes the run_crossings path.
    if (typeid(*this) != typeid(period)) {
        data::process(first, last);
        return;
    }
    run_crossings(first, last, true);
}

} // namespace kvr::math::moving
