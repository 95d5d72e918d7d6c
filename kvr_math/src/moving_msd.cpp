#include "kvr_math/moving_msd.h"

#include <cmath>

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

} // namespace kvr::math::moving
