/*
 * Keeps the mean current without rescanning the window: the leaving samples are subtracted from
 * m_sum, the arriving ones added, and calculate() divides by the window's full size.
 */
#include "kvr_math/instant_avg.h"

#include <numeric>

namespace kvr::math::instant {

avg::avg(kvr::analog_data* source, const QJsonObject& config) : value(source, config)
{
    if (name().isEmpty())
        set_name(tr("mean"));
}

avg::~avg()
{
    prepare_deleting();
}

void avg::before_copying_data(iterator first, iterator last)
{
    m_sum -= std::accumulate(first, last, 0.0);
}

void avg::after_copying_data(iterator first, iterator last)
{
    m_sum += std::accumulate(first, last, 0.0);
}

void avg::calculate()
{
    set_value(m_sum / double(window().size()));
}

void avg::set_time()
{
    m_sum = 0;
}

} // namespace kvr::math::instant
