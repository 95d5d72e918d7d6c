#include "kvr_math/moving_offset.h"

#include <typeinfo>

namespace kvr::math::moving {

offset::offset(kvr::analog_data* parent, bool hidden) : peak_to_peak(parent, hidden)
{
    set_name(tr("offset"));
}

offset::offset(double rate) : peak_to_peak(rate)
{
    set_name(tr("offset"));
}

offset::~offset()
{
    prepare_deleting();
}

double offset::get_value() const
{
    return real_count() == 0 ? 0.0 : (window_max() + window_min()) * 0.5;
}

void offset::process(double* first, double* last)
{
    if (typeid(*this) != typeid(offset)) {
        data::process(first, last);
        return;
    }
    run_range(first, last, [](double hi, double lo) { return (hi + lo) * 0.5; });
}

} // namespace kvr::math::moving
