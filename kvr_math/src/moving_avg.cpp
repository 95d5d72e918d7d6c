/*
 * Gives the mean of a sliding window by adding each new sample to a sum and subtracting the one
 * that leaves.
 */
#include "kvr_math/moving_avg.h"

#include <typeinfo>

namespace kvr::math::moving {

avg::avg(kvr::analog_data* parent, bool hidden) : data(parent, hidden)
{
    set_name(tr("mean"));
}

avg::avg(double rate) : data(rate)
{
    set_name(tr("mean"));
}

avg::~avg()
{
    prepare_deleting();
}

double avg::get_value() const
{
    const std::size_t n = real_count();
    return n == 0 ? 0.0 : m_sum / double(n);
}

void avg::remove_value(double value)
{
    m_sum -= value;
}

void avg::add_value(double value)
{
    m_sum += value;
}

void avg::process(double* first, double* last)
{
    // The fast path inlines the sum, so a derived class, which may override add_value() or
    // remove_value(), goes through the general one.
    if (typeid(*this) != typeid(avg)) {
        data::process(first, last);
        return;
    }
    double sum = m_sum;
    run(
        first, last, [&sum](double x) { sum -= x; }, [&sum](double x) { sum += x; },
        [&] { return sum / double(real_count()); });
    m_sum = sum;
}

void avg::reset_time()
{
    m_sum = 0;
    data::reset_time();
}

} // namespace kvr::math::moving
