#include "kvr_math/moving_min.h"

#include <limits>

namespace kvr::math::moving {

min::min(kvr::analog_data* parent, bool hidden) : max(parent, hidden)
{
    m_extremum = std::numeric_limits<double>::infinity();
    set_name(tr("min"));
}

min::min(double rate) : max(rate)
{
    m_extremum = std::numeric_limits<double>::infinity();
    set_name(tr("min"));
}

min::~min()
{
    prepare_deleting();
}

void min::add_value(double value)
{
    push_min(m_queue, sample_counter(), value);
    if (value < m_extremum) {
        m_extremum = value;
        emit new_extremum(value);
    }
}

void min::reset_time()
{
    max::reset_time();
    m_extremum = std::numeric_limits<double>::infinity();
}

} // namespace kvr::math::moving
