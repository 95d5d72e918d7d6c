#include "kvr_math/moving_max.h"

#include <limits>

namespace kvr::math::moving {

max::max(kvr::analog_data* parent, bool hidden)
    : data(parent, hidden), m_extremum(-std::numeric_limits<double>::infinity())
{
    set_name(tr("max"));
}

max::max(double rate) : data(rate), m_extremum(-std::numeric_limits<double>::infinity())
{
    set_name(tr("max"));
}

max::~max()
{
    prepare_deleting();
}

void max::push_max(window_deque<indexed_sample>& queue, quint64 index, double value)
{
    while (!queue.empty() && value >= queue.back().value)
        queue.pop_back();
    queue.push_back({index, value});
}

void max::push_min(window_deque<indexed_sample>& queue, quint64 index, double value)
{
    while (!queue.empty() && value <= queue.back().value)
        queue.pop_back();
    queue.push_back({index, value});
}

void max::pop_leaving(window_deque<indexed_sample>& queue) const
{
    // Called only with a full ring, so the counter is at least the window.
    if (!queue.empty() && queue.front().index <= sample_counter() - quint64(values_size()))
        queue.pop_front();
}

double max::get_value() const
{
    return m_queue.empty() ? 0.0 : m_queue.front().value;
}

void max::remove_value(double value)
{
    Q_UNUSED(value);
    pop_leaving(m_queue);
}

void max::add_value(double value)
{
    push_max(m_queue, sample_counter(), value);
    if (value > m_extremum) {
        m_extremum = value;
        emit new_extremum(value);
    }
}

void max::reset_time()
{
    m_queue.clear();
    m_extremum = -std::numeric_limits<double>::infinity();
    data::reset_time();
    m_queue.trim(std::size_t(values_size()));
}

} // namespace kvr::math::moving
