#include "kvr_math/moving_kurt.h"

#include "moving_moments.h"

namespace kvr::math::moving {

kurt::kurt(kvr::analog_data* parent, bool hidden) : var(parent, hidden)
{
    set_name(tr("kurtosis"));
}

kurt::kurt(double rate) : var(rate)
{
    set_name(tr("kurtosis"));
}

kurt::~kurt()
{
    prepare_deleting();
}

double kurt::get_value() const
{
    const double n = double(real_count());
    if (n < 4 || m_m2 <= 0)
        return 0.0;
    return ((n + 1) * n * m_m4 / (m_m2 * m_m2) - 3 * (n - 1)) * (n - 1) / ((n - 2) * (n - 3));
}

void kurt::add_value(double value)
{
    const double n = double(real_count());
    if (n == 1) {
        m_mean = value;
        m_m2 = 0;
        m_m3 = 0;
        m_m4 = 0;
        return;
    }
    const double d = value - m_mean;
    const double dn = d / n;
    const double dn2 = dn * dn;
    const double t = d * dn * (n - 1);
    m_mean += dn;
    m_m4 += t * dn2 * (n * n - 3 * n + 3) + 6 * dn2 * m_m2 - 4 * dn * m_m3;
    m_m3 += t * dn * (n - 2) - 3 * dn * m_m2;
    m_m2 += t;
    if (m_m2 < 0 || m_m4 < 0)
        recalculate();
}

void kurt::remove_value(double value)
{
    const double n = double(real_count());
    if (n <= 1) {
        m_mean = 0;
        m_m2 = 0;
        m_m3 = 0;
        m_m4 = 0;
        return;
    }
    if (n == 2) {
        m_mean = 2 * m_mean - value;
        m_m2 = 0;
        m_m3 = 0;
        m_m4 = 0;
        return;
    }
    const double d = value - m_mean;
    const double dn = d / (n - 1);
    const double dn2 = dn * dn;
    const double t = d * dn * n;
    m_m2 -= t;
    m_m3 -= (n - 2) * t * dn - 3 * dn * m_m2;
    m_mean -= dn;
    m_m4 -= t * dn2 * (n * n - 3 * n + 3) + 6 * dn2 * m_m2 - 4 * dn * m_m3;
}

void kurt::recalculate()
{
    double m2 = 0;
    double m3 = 0;
    double m4 = 0;
    m_mean = detail::central_deviations(*this, [&](double d) {
        const double d2 = d * d;
        m2 += d2;
        m3 += d2 * d;
        m4 += d2 * d2;
    });
    m_m2 = m2;
    m_m3 = m3;
    m_m4 = m4;
}

void kurt::reset_time()
{
    m_m3 = 0;
    m_m4 = 0;
    var::reset_time();
}

} // namespace kvr::math::moving
