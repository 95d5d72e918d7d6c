#include "kvr_math/moving_peak_to_peak.h"

namespace kvr::math::moving {

peak_to_peak::peak_to_peak(kvr::analog_data* parent, bool hidden) : max(parent, hidden)
{
    set_name(tr("peak to peak"));
}

peak_to_peak::peak_to_peak(double rate) : max(rate)
{
    set_name(tr("peak to peak"));
}

peak_to_peak::~peak_to_peak()
{
    prepare_deleting();
}

double peak_to_peak::get_value() const
{
    return m_queue.empty() ? 0.0 : window_max() - window_min();
}

void peak_to_peak::remove_value(double value)
{
    pop_leaving(m_min_queue);
    max::remove_value(value);
}

void peak_to_peak::add_value(double value)
{
    push_min(m_min_queue, sample_counter(), value);
    max::add_value(value);
}

void peak_to_peak::reset_time()
{
    m_min_queue.clear();
    max::reset_time();
    m_min_queue.trim(std::size_t(values_size()));
}

} // namespace kvr::math::moving
