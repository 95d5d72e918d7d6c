#include "kvr_math/moving_peak.h"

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
    return m_queue.empty() ? 0.0 : (window_max() - window_min()) * 0.5;
}

} // namespace kvr::math::moving
