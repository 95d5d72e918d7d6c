#include "kvr_math/moving_var.h"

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
    const int n = int(real_count());
    if (n == 0) {
        m_mean = 0;
        m_m2 = 0;
        return;
    }
    const double s = value_at(0);
    double shift = 0;
    for (int i = 0; i < n; ++i)
        shift += value_at(i) - s;
    const double offset = shift / n;
    double m2 = 0;
    for (int i = 0; i < n; ++i) {
        const double d = value_at(i) - s - offset;
        m2 += d * d;
    }
    m_mean = s + offset;
    m_m2 = m2;
}

void var::reset_time()
{
    m_mean = 0;
    m_m2 = 0;
    data::reset_time();
}

} // namespace kvr::math::moving
