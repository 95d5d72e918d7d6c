/*
 * Uses the published value itself as the running total, adjusting it as samples leave and arrive,
 * which leaves calculate() nothing to do.
 */
#include "kvr_math/instant_sum.h"

#include <numeric>

namespace kvr::math::instant {

sum::sum(kvr::analog_data* source, const QJsonObject& config) : value(source, config)
{
    if (name().isEmpty())
        set_name(tr("sum"));
}

sum::~sum()
{
    prepare_deleting();
}

void sum::before_copying_data(iterator first, iterator last)
{
    set_value(get_value() - std::accumulate(first, last, 0.0));
}

void sum::after_copying_data(iterator first, iterator last)
{
    set_value(get_value() + std::accumulate(first, last, 0.0));
}

void sum::calculate() {}

void sum::starting()
{
    // Recounting from the window gives the later adjustments a correct base.
    set_value(std::accumulate(window().begin(), window().end(), 0.0));
}

} // namespace kvr::math::instant
