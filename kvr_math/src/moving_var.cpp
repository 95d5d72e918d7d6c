/*
 * Keeps a running mean and sum of squared deviations, and divides the latter by n - 1 for the
 * sample variance.
 */
#include "kvr_math/moving_var.h"

#include "moving_moments.h"

#include <typeinfo>

namespace kvr::math::moving {

var::var(kvr::analog_data* parent, bool hidden) : data(parent, hidden)
{
    set_name(tr("variance"));
}

var::var(double rate) : data(rate)
{
    set_name(tr("variance"));
}

var::~var()
{
    prepare_deleting();
}

double var::get_value() const
{
    const std::size_t n = real_count();
    return n <= 1 ? 0.0 : m_m2 / double(n - 1);
}

void var::add_value(double value)
{
    // When add_step returns false, both values are rebuilt from the whole window.
    if (!add_step(m_mean, m_m2, value, 1.0 / double(real_count())))
        recalculate();
}

void var::remove_value(double value)
{
    const std::size_t n = real_count();
    // The leaving value is still counted here, so n - 1 samples remain; with none left the
    // reciprocal below would divide by zero.
    if (n <= 1) {
        m_mean = 0;
        m_m2 = 0;
        return;
    }
    remove_step(m_mean, m_m2, value, 1.0 / double(n - 1));
}

void var::process(double* first, double* last)
{
    if (typeid(*this) != typeid(var)) {
        data::process(first, last);
        return;
    }
    run_var(first, last, [](double m2, std::size_t n) { return n <= 1 ? 0.0 : m2 / double(n - 1); });
}

void var::recalculate()
{
    double m2 = 0;
    m_mean = detail::central_deviations(*this, [&m2](double d) { m2 += d * d; });
    m_m2 = m2;
}

void var::reset_time()
{
    m_mean = 0;
    m_m2 = 0;
    data::reset_time();
}

} // namespace kvr::math::moving
