#include "kvr_math/moving_var.h"

#include "moving_moments.h"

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
    const double n = double(real_count());
    const double d = value - m_mean;
    m_mean += d / n;
    m_m2 += (value - m_mean) * d;
    if (m_m2 < 0)
        recalculate();
}

void var::remove_value(double value)
{
    const double n = double(real_count());
    if (n <= 1) {
        m_mean = 0;
        m_m2 = 0;
        return;
    }
    const double d = value - m_mean;
    m_mean -= d / (n - 1);
    m_m2 -= (value - m_mean) * d;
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
