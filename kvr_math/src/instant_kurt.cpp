/*
 * Computes a bias-corrected excess kurtosis from running sums of the first four powers, so a block
 * costs only its own length. Leaving samples must be subtracted exactly as they were added.
 */
#include "kvr_math/instant_kurt.h"

namespace kvr::math::instant {

kurt::kurt(kvr::analog_data* source, const QJsonObject& config) : value(source, config)
{
    if (name().isEmpty())
        set_name(tr("kurtosis"));
}

kurt::~kurt()
{
    prepare_deleting();
}

void kurt::before_copying_data(iterator first, iterator last)
{
    for (; first != last; ++first) {
        const double x = *first;
        const double x2 = x * x;
        m_s1 -= x;
        m_s2 -= x2;
        m_s3 -= x2 * x;
        m_s4 -= x2 * x2;
    }
}

void kurt::after_copying_data(iterator first, iterator last)
{
    for (; first != last; ++first) {
        const double x = *first;
        const double x2 = x * x;
        m_s1 += x;
        m_s2 += x2;
        m_s3 += x2 * x;
        m_s4 += x2 * x2;
    }
}

void kurt::calculate()
{
    const double n = double(window().size());
    // The final correction divides by (n - 2) * (n - 3), which needs at least four samples.
    if (n <= 3) {
        set_value(0);
        return;
    }
    const double m = m_s1 / n;
    const double e = m_s2 / n;
    const double t = m_s3 / n;
    const double q = m_s4 / n;
    const double m2 = m * m;
    const double central2 = e - m2;
    // The numerator is the fourth central moment expanded in raw moments. For -1, -1, 1, 1, g is 1
    // + 1.2 - 3 = -0.8 and the result -0.8 * 15 / 2 = -6.
    const double g = (q - 4 * m * t + 6 * e * m2 - 3 * m2 * m2) / (central2 * central2) + (6 / (n + 1) - 3);
    set_value(g * (n * n - 1) / ((n - 2) * (n - 3)));
}

void kurt::set_time()
{
    m_s1 = 0;
    m_s2 = 0;
    m_s3 = 0;
    m_s4 = 0;
}

} // namespace kvr::math::instant
