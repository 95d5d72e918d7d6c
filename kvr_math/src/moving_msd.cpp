/*
 * Gives the standard deviation of the moving window as the square root of the variance kept by the
 * base class, both per sample and in the block loop.
 */
#include "kvr_math/moving_msd.h"

#include <cmath>
#include <typeinfo>

namespace kvr::math::moving {

msd::msd(kvr::analog_data* parent, bool hidden) : var(parent, hidden)
{
    set_name(tr("msd"));
}

msd::msd(double rate) : var(rate)
{
    set_name(tr("msd"));
}

msd::~msd()
{
    prepare_deleting();
}

double msd::get_value() const
{
    return std::sqrt(var::get_value());
}

void msd::process(double* first, double* last)
{
    if (typeid(*this) != typeid(msd)) {
        data::process(first, last);
        return;
    }
    // Samples 2, 4, 6 have m2 = 8, so the result is sqrt(8 / 2) = 2; one sample gives 0.
    run_var(first, last,
            [](double m2, std::size_t n) { return std::sqrt(n <= 1 ? 0.0 : m2 / double(n - 1)); });
}

} // namespace kvr::math::moving
