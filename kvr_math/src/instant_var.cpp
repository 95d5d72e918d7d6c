/*
 * Keeps the sample variance of the window from running sums of the samples and their squares,
 * adjusted as ring slots are overwritten.
 */
#include "kvr_math/instant_var.h"

namespace kvr::math::instant {

var::var(kvr::analog_data* source, const QJsonObject& config) : value(source, config)
{
    if (name().isEmpty())
        set_name(tr("var"));
}

var::~var()
{
    prepare_deleting();
}

void var::before_copying_data(iterator first, iterator last)
{
    for (; first != last; ++first) {
        m_s1 -= *first;
        m_s2 -= *first * *first;
    }
}

void var::after_copying_data(iterator first, iterator last)
{
    for (; first != last; ++first) {
        m_s1 += *first;
        m_s2 += *first * *first;
    }
}

void var::calculate()
{
    const double n = double(window().size());
    if (n <= 1) {
        set_value(0);
        return;
    }
    const double m = m_s1 / n;
    // For 1, 2, 3 the sums are 6 and 14, so 14/3 - 4 = 2/3, times 3/2, gives 1.
    set_value((m_s2 / n - m * m) * n / (n - 1));
}

void var::set_time()
{
    m_s1 = 0;
    m_s2 = 0;
}

} // namespace kvr::math::instant
